#include "remote_session.h"

#include <gtest/gtest.h>

namespace vorq {
namespace {

TEST(RemoteSessionTest, EnvironmentSigns)
{
    struct Case {
        const char* name;
        const char* value;
        bool remote;
    } cases[] = {
        {"SSH_CONNECTION", "10.0.0.5 50022 10.0.0.1 22", true},
        {"SSH_CLIENT", "10.0.0.5 50022 22", true},
        {"XRDP_SESSION", "1", true},
        {"SSH_CONNECTION", "", false},
        {"DISPLAY", ":0", false},
        {"DISPLAY", ":1.0", false},
        {"DISPLAY", "unix:0", false},
        {"DISPLAY", "localhost:10.0", false},
        {"DISPLAY", "127.0.0.1:0", false},
        {"DISPLAY", "[::1]:0", false},
        {"DISPLAY", "stacja:0", false},
        {"DISPLAY", "STACJA.firma.pl:0", false},
        {"DISPLAY", "/tmp/launch-abc/org.xquartz:0", false},
        {"DISPLAY", "serwer.firma.pl:0", true},
        {"DISPLAY", "10.1.2.3:0.0", true},
        {"DISPLAY", "inny::0", true},
        {"DISPLAY", "wayland-0", false},
        {"WAYLAND_DISPLAY", "wayland-0", false},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        EXPECT_EQ(EnvironmentShowsRemoteSession(env, QStringLiteral("stacja")), c.remote) << c.name << "=" << c.value;
    }
    EXPECT_FALSE(EnvironmentShowsRemoteSession(QProcessEnvironment(), QStringLiteral("stacja")));
}

TEST(RemoteSessionTest, LogindAnswersWithoutFailing)
{
    // Outside a logind session the flag is off; inside one it is what logind says.
    (void)LogindSessionIsRemote();
    SUCCEED();
}

} // namespace
} // namespace vorq
