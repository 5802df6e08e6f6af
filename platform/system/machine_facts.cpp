/*
 * Reads facts that identify this computer from system files: part of the machine id, the short
 * host name, and the first non-loopback adapter's hardware address from sysfs. A missing or
 * malformed file gives an empty string instead of an error.
 */
#include "machine_facts.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace vorq {
namespace {

// The value a sysfs "type" file holds for a loopback adapter.
constexpr int ArphrdLoopback = 772;

QByteArray ReadSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 4096 bytes and drops the trailing newline.
    return file.read(4096).trimmed();
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

QString MachineIdSerial(const QString& machineIdFile)
{
    const QByteArray id = ReadSmallFile(machineIdFile);
    // For example, "0a1b2c3\n" trims to 7 bytes and gives an empty serial.
    if (id.size() < 8)
        return {};
    for (int i = 0; i < 8; ++i)
        if (!IsHexDigit(id.at(i)))
            return {};
    return QString::fromLatin1(id.left(8)).toUpper();
}

QString ShortHostName()
{
    const QString name = QSysInfo::machineHostName();
    // When there is no dot, indexOf gives -1 and left(-1) returns the whole name.
    return name.left(name.indexOf(QLatin1Char('.')));
}

QString FirstAdapterHardwareAddress(const QString& netClassFolder)
{
    QStringList adapters = QDir(netClassFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    // Sorted so the choice does not depend on the order the directory lists its entries in.
    adapters.sort();
    for (const QString& adapter : adapters) {
        const QString folder = netClassFolder + QLatin1Char('/') + adapter;
        bool ok = false;
        const int type = ReadSmallFile(folder + QStringLiteral("/type")).toInt(&ok);
        // An unreadable or non-numeric type does not skip the adapter; only a readable loopback
        // type does.
        if (ok && type == ArphrdLoopback)
            continue;
        QString address = QString::fromLatin1(ReadSmallFile(folder + QStringLiteral("/address")));
        address.remove(QLatin1Char(':'));
        // Adapters with no address, such as tunnels, are skipped.
        if (address.isEmpty())
            continue;
        return address.toUpper();
    }
    return {};
}

} // namespace vorq
