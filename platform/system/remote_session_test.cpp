/*
 * Checks EnvironmentShowsRemoteSession against a table of single variables, with the local host
 * name fixed. Each case puts one variable into an otherwise empty environment, so the result
 * reflects that variable alone. LogindSessionIsRemote is compared with the plain-text record
 * logind keeps under /run/systemd/sessions.
 */
#include "remote_session.h"

#include <QFile>

#include <gtest/gtest.h>
#include <systemd/sd-login.h>

#include <cstdlib>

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
        // A fresh environment for each case keeps earlier variables from affecting the result.
        QProcessEnvironment env;
        env.insert(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
        EXPECT_EQ(EnvironmentShowsRemoteSession(env, QStringLiteral("stacja")), c.remote) << c.name << "=" << c.value;
    }
    // An empty environment has no DISPLAY and no SSH or XRDP variable, so the early return gives
    // false.
    EXPECT_FALSE(EnvironmentShowsRemoteSession(QProcessEnvironment(), QStringLiteral("stacja")));
}

// What logind's own record of the caller's session says ("REMOTE=1"); false without a session.
bool SessionRecordSaysRemote()
{
    char* session = nullptr;
    if (sd_pid_get_session(0, &session) < 0 || session == nullptr)
        return false;
    QFile record(QStringLiteral("/run/systemd/sessions/") + QString::fromLocal8Bit(session));
    std::free(session);
    if (!record.open(QIODevice::ReadOnly))
        return false;
    // Whole lines are compared, so "REMOTE=1" must stand alone on its line; a missing or
    // unreadable record counts as local.
    return record.readAll().split('\n').contains("REMOTE=1");
}

TEST(RemoteSessionTest, LogindFlagIsTheSessionRecords)
{
    // Both sides look up the session with the same call for pid 0, and both give false when there
    // is none.
    EXPECT_EQ(LogindSessionIsRemote(), SessionRecordSaysRemote());
}

} // namespace
} // namespace vorq
