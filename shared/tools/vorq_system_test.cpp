/*
 * Checks a fresh environment's defaults, and that the look-and-feel hook is called only once it is
 * assigned.
 */
#include "vorq_system.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace vorq;

namespace {

TEST(Environment, ExistsFromLibraryStartWithItsDefaults)
{
    ASSERT_NE(VorqEnvironment, nullptr);
    const TVorqEnvironment fresh;
    EXPECT_EQ(fresh.ColorDisableInput, 0xFF00000Fu);
    EXPECT_EQ(fresh.ColorDisableInputFont, 0xFF00000Du);
    // 12639424 is 0x00C0DCC0 in decimal.
    EXPECT_EQ(fresh.ColorGridTitleSel, 12639424u);
    EXPECT_EQ(fresh.ConfIniFileName, "STAINI.INI");
    EXPECT_TRUE(fresh.SystemDir.endsWith('/'));
    // The test program lies in the program's folder, so its own file must be found there.
    EXPECT_TRUE(QFileInfo::exists(fresh.SystemDir + "vorq_shared_tools_test"));
    EXPECT_EQ(fresh.TempDir, fresh.SystemDir);
    EXPECT_FALSE(fresh.InsertState);
    // The program's base name ends the settings folder path.
    EXPECT_TRUE(fresh.UserSettingsDir.endsWith("/VORQ/vorq_shared_tools_test/"));
    EXPECT_FALSE(fresh.OnUstawLookFeel);
    EXPECT_FALSE(fresh.OnGetFormStorage);
}

TEST(Environment, LookAndFeelHook)
{
    TVorqEnvironment env;
    QObject form;
    env.UstawLookFeel(&form); // unassigned: nothing happens
    QObject* seen = nullptr;
    env.OnUstawLookFeel = [&](QObject* sender) { seen = sender; };
    env.UstawLookFeel(&form);
    EXPECT_EQ(seen, &form);
}

} // namespace
