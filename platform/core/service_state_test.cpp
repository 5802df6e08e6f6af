/*
 * Checks QueryServiceState against a lock file in a temporary folder, checks the default lock path
 * with VORQ_SERVICE_LOCK unset, and runs a table of systemd unit states through
 * ServiceStateFromUnit.
 */
#include "service_state.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using vorq::test::ScopedEnv;

TEST(ServiceState, LockFileTellsTheState)
{
    QTemporaryDir dir;
    const QString lock = dir.filePath("VorqUpdate.lock");
    ScopedEnv lockPath("VORQ_SERVICE_LOCK", QFile::encodeName(lock));
    // The lock file does not exist yet, so opening it fails and the state is 0.
    EXPECT_EQ(vorq::QueryServiceState("", "VorqUpdate"), 0); // no lock file: no service

    int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vorq::QueryServiceState("", "VorqUpdate"), vorq::SERVICE_STOPPED);

    // The test's own descriptor holds an exclusive lock. The probe opens a separate description,
    // so its shared lock fails and the state reads as running.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0); // as the running service holds it
    EXPECT_EQ(vorq::QueryServiceState("", "VorqUpdate"), vorq::SERVICE_RUNNING);
    EXPECT_EQ(vorq::QueryServiceState("", "vorqupdate"), vorq::SERVICE_RUNNING);
    // Another host, or a service other than the locked one, gives 0 without any probe.
    EXPECT_EQ(vorq::QueryServiceState("far-away-host", "VorqUpdate"), 0);
    EXPECT_EQ(vorq::QueryServiceState("", "NoSuchService"), 0);

    ::close(fd);
    // Closing the only holding descriptor releases the lock.
    EXPECT_EQ(vorq::QueryServiceState("", "VorqUpdate"), vorq::SERVICE_STOPPED);
}

TEST(ServiceState, DefaultLockPath)
{
    ScopedEnv unset("VORQ_SERVICE_LOCK");
    EXPECT_EQ(vorq::ServiceStateLockPath(), "/run/vorq/VorqUpdate.lock");
}

TEST(ServiceState, UnitStatesMapToCodes)
{
    struct Case {
        const char *load, *active, *freezer;
        int code;
    } cases[] = {
        {"not-found", "inactive", "running", 0}, {"masked", "inactive", "running", 0},
        {"loaded", "inactive", "running", 1},    {"loaded", "failed", "running", 1},
        {"loaded", "activating", "running", 2},  {"loaded", "deactivating", "running", 3},
        {"loaded", "active", "running", 4},      {"loaded", "reloading", "", 4},
        {"loaded", "active", "thawing", 5},      {"loaded", "active", "freezing", 6},
        {"loaded", "active", "frozen", 7},       {"loaded", "maintenance", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vorq::ServiceStateFromUnit(c.load, c.active, c.freezer), c.code) << c.load << " " << c.active;
}

} // namespace
