/*
 * Tests the machine facts on files written into a temporary folder, laid out like /etc/machine-id
 * and /sys/class/net, plus light checks on this machine's real values.
 */
#include "machine_facts.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorq {
namespace {

void Put(const QString& path, const QByteArray& data)
{
    test::WriteTestFile(path, data);
}

TEST(MachineFactsTest, MachineIdSerial)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("machine-id"));
    struct Case {
        QByteArray content;
        const char* serial;
    } cases[] = {
        {"0a1b2c3d4e5f60718293a4b5c6d7e8f9\n", "0A1B2C3D"},
        {"ABCDEF01\n", "ABCDEF01"},
        {"0a1b2c3\n", ""},
        {"0a1b2g3d4e5f6071\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Put(file, c.content);
        EXPECT_EQ(MachineIdSerial(file), QString::fromLatin1(c.serial)) << c.content.constData();
    }
    EXPECT_EQ(MachineIdSerial(dir.filePath(QStringLiteral("none"))), QString());
    // The real file may be missing, so either empty or eight digits is accepted.
    const QString real = MachineIdSerial();
    EXPECT_TRUE(real.isEmpty() || real.size() == 8);
}

TEST(MachineFactsTest, FirstAdapterByName)
{
    QTemporaryDir dir;
    const QString net = dir.path();
    // In name order the folders are a-tun, eth1, lo and wlan0. a-tun is skipped because its
    // address is empty, so eth1 wins, with its colons removed and its letters in upper case.
    Put(net + "/lo/type", "772\n");
    Put(net + "/lo/address", "00:00:00:00:00:00\n");
    Put(net + "/wlan0/type", "1\n");
    Put(net + "/wlan0/address", "aa:bb:cc:dd:ee:ff\n");
    Put(net + "/eth1/type", "1\n");
    Put(net + "/eth1/address", "52:54:00:12:34:56\n");
    Put(net + "/a-tun/type", "65534\n");
    Put(net + "/a-tun/address", "\n");
    EXPECT_EQ(FirstAdapterHardwareAddress(net), QStringLiteral("525400123456"));
    EXPECT_EQ(FirstAdapterHardwareAddress(dir.filePath(QStringLiteral("missing"))), QString());
}

TEST(MachineFactsTest, ShortHostNameHasNoDot)
{
    EXPECT_FALSE(ShortHostName().contains(QLatin1Char('.')));
}

} // namespace
} // namespace vorq
