/*
 * Tests RegistryHive on real files in temporary folders: where the machine hive lives, how keys
 * and values land in the ini text, and that lookups ignore case and outer backslashes. It also
 * checks that long values read back whole and that a failed write names the value.
 */
#include "registry_hive.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using vorq::EVorqError;
using vorq::RegistryHive;

namespace {

using vorq::test::ScopedEnv;

TEST(RegistryHive, LocalMachineFileFollowsTheEnvironment)
{
    {
        // With the variable unset the default folder is used.
        ScopedEnv unset("VORQ_REGISTRY_DIR");
        EXPECT_EQ(RegistryHive::LocalMachineFile(), "/etc/vorq/registry/HKLM.ini");
    }
    ScopedEnv set("VORQ_REGISTRY_DIR", "/srv/reg");
    EXPECT_EQ(RegistryHive::LocalMachineFile(), "/srv/reg/HKLM.ini");
}

TEST(RegistryHive, KeysAreSectionsValuesAreKeys)
{
    QTemporaryDir dir;
    // The hive sits in a "registry" subfolder that does not exist yet, so the first WriteString
    // must create it.
    ScopedEnv folder("VORQ_REGISTRY_DIR", QFile::encodeName(dir.filePath("registry")));
    RegistryHive hive = RegistryHive::LocalMachine();
    EXPECT_FALSE(hive.KeyExists("Software\\VORQ\\OrdanaViewer"));
    hive.WriteString("Software\\VORQ\\OrdanaViewer", "UpdateURL", "http://127.0.0.1/a.7z");
    // This key differs in case and outer backslashes yet lands in the same section, whose header
    // keeps the first spelling.
    hive.WriteString("\\software\\vorq\\ordanaviewer\\", "MainAppExe", "/opt/ordana/ordaview");
    QFile f(dir.filePath("registry/HKLM.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              "[Software\\VORQ\\OrdanaViewer]\nUpdateURL=http://127.0.0.1/a.7z\n"
              "MainAppExe=/opt/ordana/ordaview\n");
    EXPECT_TRUE(hive.KeyExists("SOFTWARE\\VORQ\\ORDANAVIEWER"));
    // Writing a key makes no sections for its parent paths.
    EXPECT_FALSE(hive.KeyExists("Software\\VORQ"));
    EXPECT_EQ(hive.ValueNames("Software\\VORQ\\OrdanaViewer"), (QStringList{"UpdateURL", "MainAppExe"}));
    EXPECT_EQ(hive.ReadString("Software\\VORQ\\OrdanaViewer", "updateurl"), "http://127.0.0.1/a.7z");
    // An empty value still exists, and ReadString returns it rather than the default.
    hive.WriteString("Software\\VORQ\\OrdanaViewer", "UpdateURL", "");
    EXPECT_TRUE(hive.ValueExists("Software\\VORQ\\OrdanaViewer", "UpdateURL"));
    EXPECT_EQ(hive.ReadString("Software\\VORQ\\OrdanaViewer", "UpdateURL", "def"), "");
    hive.DeleteValue("Software\\VORQ\\OrdanaViewer", "UpdateURL");
    EXPECT_FALSE(hive.ValueExists("Software\\VORQ\\OrdanaViewer", "UpdateURL"));
    hive.DeleteKey("Software\\VORQ\\OrdanaViewer");
    EXPECT_FALSE(hive.KeyExists("Software\\VORQ\\OrdanaViewer"));
}

TEST(RegistryHive, LongValuesAreNotCapped)
{
    QTemporaryDir dir;
    RegistryHive hive(dir.filePath("HKLM.ini"));
    // A value of 5000 characters must read back whole.
    const QString value(5000, u'a');
    hive.WriteString("K", "V", value);
    EXPECT_EQ(hive.ReadString("K", "V"), value);
}

TEST(RegistryHive, FailedWriteNamesTheValue)
{
    QTemporaryDir dir;
    // A regular file stands where the hive's folder should be, so creating the folder and writing
    // both fail.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RegistryHive hive(dir.filePath("file/HKLM.ini"));
    try {
        hive.WriteString("Software\\VORQ\\X", "UpdateURL", "u");
        FAIL();
    } catch (const EVorqError& e) {
        EXPECT_EQ(e.Message(), "Failed to set data for 'UpdateURL'");
    }
}

} // namespace
