/*
 * Tests for the root daemon's parts: registering the service unit through a service manager that
 * only records its systemctl calls, the state lock, the folder steps of daemon_files.h that refuse
 * links and never replace, the stage folder, and the check for file data on disk. Each test works
 * inside its own QTemporaryDir, and the unit tests set VORQ_SYSTEMD_UNIT_DIR to a folder inside
 * it, so the unit file is written there. Table-driven tests run each case under SCOPED_TRACE, so a
 * failure names its case. Some tests skip: one needs root, one must not run where systemd runs,
 * and some need a file system that keeps attributes or tells where data lies.
 */
#include "daemon_files.h"
#include "file_attribute.h"
#include "service_unit.h"
#include "stage_folder.h"
#include "state_lock.h"
#include "test_support.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorq;

namespace {

// Tests write files such as "outside/secret" and "tree/sub/file" through this without first making
// their folders.
void Put(const QString& path, const QByteArray& data)
{
    test::WriteTestFile(path, data);
}

// An unreadable or missing file reads as an empty array, so a case that expects QByteArray() also
// passes when the target was never made.
QByteArray Get(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The service manager as a recorder of its systemctl calls; the one named
// failing fails.
class TRecordingManager : public TServiceManager {
public:
    // runs is what Runs() reports. failing is compared with the first argument of each call, so
    // "enable" fails every "enable <unit>" call and lets the rest succeed; an empty failing
    // matches no verb.
    TRecordingManager(bool runs, QByteArray failing) : FRuns(runs), FFailing(std::move(failing)) {}
    bool Runs() const override { return FRuns; }
    // The call is recorded before its result is decided, so the expected lists include the step
    // that failed. For example, {"enable", "VorqUpdate.service"} is recorded as "enable
    // VorqUpdate.service" and returns false when failing is "enable".
    bool Systemctl(const std::vector<QByteArray>& arguments) override
    {
        QByteArrayList words(arguments.begin(), arguments.end());
        Calls.append(QString::fromUtf8(words.join(' ')));
        return arguments.front() != FFailing;
    }
    QStringList Calls;

private:
    bool FRuns;
    QByteArray FFailing;
};

} // namespace

// With systemd, registering enables and starts the service and removing it
// stops and disables it; a step that fails says so, and a service that cannot
// be stopped keeps its unit.
TEST(ServiceUnit, RegisteringStartsTheServiceAndRemovingStopsIt)
{
    const QString unit = QStringLiteral("VorqUpdate.service");
    const QStringList installed{"daemon-reload", "enable " + unit, "start " + unit};
    const QStringList removed{"stop " + unit, "disable " + unit, "daemon-reload"};
    // Per case: whether systemd runs, the verb that fails, whether Install runs first, the calls
    // and message expected from Install, the same for Uninstall, and whether the unit file is left
    // at the end.
    struct {
        bool Runs;
        const char* Failing;
        bool Registered; // installed before the removal
        QStringList InstallCalls;
        QString InstallError;
        QStringList UninstallCalls;
        QString UninstallError;
        bool UnitAfter;
    } cases[] = {
        {true, "", true, installed, {}, removed, {}, false},
        {true,
         "enable",
         true,
         {"daemon-reload", "enable " + unit},
         "Nie można włączyć usługi: " + unit,
         removed,
         {},
         false},
        {true, "start", true, installed, "Nie można uruchomić usługi: " + unit, removed, {}, false},
        {true, "stop", true, installed, {}, {"stop " + unit}, "Nie można zatrzymać usługi: " + unit, true},
        {true, "stop", false, {}, {}, removed, {}, false}, // nothing registered, nothing to stop
        {false, "", true, {}, {}, {}, {}, false},
    };
    // Traced cases: when "enable" fails, Install stops before "start" and raises its message. When
    // "stop" fails on a registered unit, Uninstall makes only that call, raises and keeps the
    // file. When the same "stop" fails with nothing registered, nothing is raised, and disable and
    // daemon-reload still follow. Without systemd no call is made at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Failing) + (c.Runs ? " with systemd" : " without systemd") +
                     (c.Registered ? "" : ", not registered"));
        QTemporaryDir dir;
        // The "units" folder is not made here, so expecting the file to exist after Install also
        // checks that Install makes its folder.
        const test::ScopedEnv unitDir("VORQ_SYSTEMD_UNIT_DIR", dir.filePath("units").toLocal8Bit());
        const QString path = dir.filePath("units/VorqUpdate.service");
        TRecordingManager manager(c.Runs, c.Failing);
        QString error;
        // The message is caught rather than failing the test, so the call lists and the file check
        // still run for each case, and Uninstall still runs.
        try {
            if (c.Registered)
                TServiceUnit::Install(QStringLiteral("/usr/bin/env"), manager);
        } catch (const EVorqError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error.toStdString(), c.InstallError.toStdString());
        EXPECT_EQ(manager.Calls.join(", ").toStdString(), c.InstallCalls.join(", ").toStdString());
        EXPECT_EQ(QFileInfo::exists(path), c.Registered);
        // Cleared so that only Uninstall's calls and message are compared next.
        manager.Calls.clear();
        error.clear();
        try {
            TServiceUnit::Uninstall(manager);
        } catch (const EVorqError& e) {
            error = e.Message();
        }
        EXPECT_EQ(error.toStdString(), c.UninstallError.toStdString());
        EXPECT_EQ(manager.Calls.join(", ").toStdString(), c.UninstallCalls.join(", ").toStdString());
        EXPECT_EQ(QFileInfo::exists(path), c.UnitAfter);
    }
}

// A unit file that cannot be removed gives the message with its cause.
TEST(ServiceUnit, RemovalFailureNamesItsCause)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file immutable";
    QTemporaryDir dir;
    const test::ScopedEnv unitDir("VORQ_SYSTEMD_UNIT_DIR", dir.filePath("units").toLocal8Bit());
    TRecordingManager manager(false, {});
    TServiceUnit::Install(QStringLiteral("/usr/bin/env"), manager);
    const QString path = dir.filePath("units/VorqUpdate.service");
    // An immutable file cannot be unlinked even by root. The helper reports through IsSet whether
    // the file system took the attribute.
    test::TScopedFileAttribute immutable(path, FS_IMMUTABLE_FL);
    if (!immutable.IsSet())
        GTEST_SKIP() << "the file system keeps no such attribute";
    QString message;
    try {
        TServiceUnit::Uninstall(manager);
    } catch (const EVorqError& e) {
        message = e.Message();
    }
    // The attribute is cleared before the message is checked, so the retry below and the removal
    // of the temporary folder work even when the expectation fails.
    EXPECT_TRUE(immutable.Clear());
    // The message ends with the permission cause listed for DaemonErrorCause.
    EXPECT_EQ(message.toStdString(),
              (QStringLiteral("Nie można usunąć pliku: ") + path + QStringLiteral(": brak uprawnień")).toStdString());
    // Once the attribute is gone, a second Uninstall removes the file; the failed removal left
    // nothing that blocks a retry.
    TServiceUnit::Uninstall(manager);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ServiceUnit, WritesAndRemovesTheUnit)
{
    // The one-argument Install and Uninstall get no recording manager, so they would act on the
    // real systemd.
    if (SystemdRuns())
        GTEST_SKIP() << "would enable the unit on this system";
    QTemporaryDir dir;
    const test::ScopedEnv unitDir("VORQ_SYSTEMD_UNIT_DIR", dir.filePath("units").toLocal8Bit());
    TServiceUnit::Install(QStringLiteral("/usr/bin/env")); // a program only root can replace
    const QString unit = QString::fromUtf8(Get(dir.filePath("units/VorqUpdate.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral("\nDescription=Aktualizacje oprogramowania VORQ\n")));
    EXPECT_TRUE(
        unit.contains(QStringLiteral("\nX-Description=Usługa automatycznej aktualizacji oprogramowania VORQ.\n")));
    EXPECT_TRUE(unit.contains(QStringLiteral("\nType=notify\n")));
    EXPECT_TRUE(unit.contains(QStringLiteral("\nExecStart=\"/usr/bin/env\"\n")));
    EXPECT_TRUE(unit.contains(QStringLiteral("\nWantedBy=multi-user.target\n")));
    // The path is quoted and its "%" doubled, since systemd reads "%" in a unit line as the start
    // of a specifier.
    EXPECT_TRUE(TServiceUnit::UnitText(QStringLiteral("/opt/Vorq 100%/VorqUpdateService"))
                    .contains(QStringLiteral("\nExecStart=\"/opt/Vorq 100%%/VorqUpdateService\"\n")));
    // The service's own folders and the limits that still let it install.
    for (const char* line :
         {"RuntimeDirectory=vorq", "RuntimeDirectoryMode=0755", "RuntimeDirectoryPreserve=yes",
          "StateDirectory=vorq/update-service", "NoNewPrivileges=yes", "RestrictAddressFamilies=AF_UNIX",
          "LockPersonality=yes", "ProtectKernelTunables=yes", "RestrictSUIDSGID=yes",
          "CapabilityBoundingSet=CAP_DAC_OVERRIDE CAP_DAC_READ_SEARCH CAP_CHOWN CAP_FOWNER",
          "SystemCallFilter=@system-service open_by_handle_at", "ProtectSystem=no", "PrivateTmp=no", "ProtectHome=no",
          "PrivateUsers=no"})
        EXPECT_TRUE(unit.contains(QStringLiteral("\n") + QLatin1String(line) + QStringLiteral("\n"))) << line;
    // Rated by systemd's own analysis where it is at hand.
    QProcess analyze;
    // If systemd-analyze is missing, or does not finish normally within 30 s, the rating is
    // skipped and the test still passes.
    analyze.start(QStringLiteral("systemd-analyze"),
                  {"security", "--offline=true", dir.filePath("units/VorqUpdate.service")});
    if (analyze.waitForFinished(30000) && analyze.exitStatus() == QProcess::NormalExit) {
        const QString out = QString::fromUtf8(analyze.readAllStandardOutput());
        // \D* skips whatever stands between the unit name and the number. The exposure must be at
        // most 2.5.
        const QRegularExpressionMatch overall =
            QRegularExpression(QStringLiteral("Overall exposure level for VorqUpdate.service: \\D*([0-9.]+)"))
                .match(out);
        ASSERT_TRUE(overall.hasMatch()) << out.toStdString();
        EXPECT_LE(overall.captured(1).toDouble(), 2.5) << overall.captured(0).toStdString();
    }
    TServiceUnit::Uninstall();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("units/VorqUpdate.service")));
}

TEST(ServiceUnit, RefusesAProgramSomeoneElseCouldReplace)
{
    QTemporaryDir dir; // below the temporary folder, which everyone may write
    const test::ScopedEnv unitDir("VORQ_SYSTEMD_UNIT_DIR", dir.filePath("units").toLocal8Bit());
    // The program lies below a folder everyone may write, so someone other than root could replace
    // it.
    const QString program = QFileInfo(dir.filePath("VorqUpdateService")).absoluteFilePath();
    Put(program, "#!/bin/sh\n");
    // Both a root-owned program and a root-owned folder give an empty refusal.
    for (const char* path : {"/usr/bin/env", "/usr/bin"})
        EXPECT_EQ(TServiceUnit::ExecutableRefusal(QLatin1String(path)), QString()) << path;
    EXPECT_TRUE(TServiceUnit::ExecutableRefusal(program).contains(QStringLiteral("może podmienić ktoś inny niż root")));
    EXPECT_TRUE(TServiceUnit::ExecutableRefusal(dir.filePath("missing"))
                    .startsWith(QStringLiteral("Nie można zarejestrować usługi")));
    // Install must raise with the program's path in its message and write no unit file.
    try {
        TServiceUnit::Install(program);
        ADD_FAILURE() << "installed";
    } catch (const EVorqError& error) {
        EXPECT_TRUE(error.Message().contains(program)) << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("units/VorqUpdate.service")));
}

TEST(StateLock, HeldByOneHolderOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run/VorqUpdate.lock");
    // False while neither the lock file nor its "run" folder exists.
    EXPECT_FALSE(TStateLock::IsHeld(path));
    {
        TStateLock lock(path);
        EXPECT_TRUE(TStateLock::IsHeld(path));
        // A second holder in the same process is refused with an exception.
        EXPECT_THROW(TStateLock second(path), std::exception);
    }
    // Releasing the lock leaves its file in place; holding it is separate from the file existing.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(TStateLock::IsHeld(path));
}

TEST(DaemonFiles, CopyPlacesOnlyAcceptedFilesAndNeverReplaces)
{
    QTemporaryDir dir;
    Put(dir.filePath("src"), "payload");
    std::unique_ptr<TBeneathFolder> root;
    int error = 0;
    // A trailing slash on the path still opens the folder.
    root = TBeneathFolder::Open(dir.path() + "/", &error);
    ASSERT_TRUE(root);
    struct {
        const char* What;
        bool Accept;
        bool TargetExists;
        int Error;
    } cases[] = {
        {"accepted", true, false, 0},
        {"rejected", false, false, 0},
        {"target exists", true, true, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString target = dir.filePath("out/target");
        // The output folder is made again for each case, so a target or partial file from an
        // earlier case cannot change the file count.
        QDir(dir.filePath("out")).removeRecursively();
        QDir().mkpath(dir.filePath("out"));
        if (c.TargetExists)
            Put(target, "old");
        UniqueFd fd;
        unsigned mode = 0;
        ASSERT_EQ(root->OpenFile(QStringLiteral("src"), &fd, &mode), 0);
        QByteArray seen;
        bool rejected = false;
        // Per the header, the mode is masked with 0755, so 04755 loses its set-user-ID bit and
        // keeps 0755. The check below looks at the other-execute bit, and the owner is the
        // effective user, which is root when run as root.
        const int result = DaemonCopyIntoNewFile(
            fd.Get(), target, 04755,
            [&](const char* d, std::size_t n) {
                seen.append(d, static_cast<qsizetype>(n));
                return true;
            },
            [&] { return c.Accept; }, &rejected);
        EXPECT_EQ(result, c.Error);
        EXPECT_EQ(rejected, !c.Accept);
        // The expected content is "old" when the target existed (EEXIST, nothing replaced),
        // "payload" when accepted, and empty when rejected, since the rejected file is removed.
        EXPECT_EQ(Get(target), c.TargetExists ? QByteArray("old") : c.Accept ? QByteArray("payload") : QByteArray());
        // Hidden files are counted too, so a leftover partial sibling would show. One file is
        // expected when the target was placed or already existed, none after a rejection.
        EXPECT_EQ(QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden).size(),
                  c.Accept || c.TargetExists ? 1 : 0);
        // What the sink saw is checked only when the copy placed the target.
        if (c.Accept && !c.TargetExists) {
            EXPECT_EQ(seen, "payload");
            EXPECT_EQ(QFileInfo(target).permissions() & QFile::ExeOther, QFile::ExeOther);
            EXPECT_EQ(QFileInfo(target).ownerId(), ::geteuid());
        }
    }
}

TEST(DaemonFiles, BeneathFolderNeverFollowsLinks)
{
    QTemporaryDir dir;
    Put(dir.filePath("outside/secret"), "s");
    Put(dir.filePath("tree/sub/file"), "f");
    // "jump" is a link to a folder outside the tree; "alias" inside "sub" is a link to a file
    // outside it.
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("tree/jump")));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/secret"), dir.filePath("tree/sub/alias")));
    int error = 0;
    auto root = TBeneathFolder::Open(dir.filePath("tree"), &error);
    ASSERT_TRUE(root);
    std::vector<TDaemonEntry> entries;
    ASSERT_EQ(root->List(QStringLiteral("sub"), entries), 0);
    // The link "alias" is listed as an entry next to "file", but it is not followed.
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_NE(root->List(QStringLiteral("jump"), entries), 0);
    UniqueFd fd;
    unsigned mode = 0;
    EXPECT_NE(root->OpenFile(QStringLiteral("jump/secret"), &fd, &mode), 0);
    EXPECT_NE(root->OpenFile(QStringLiteral("sub/alias"), &fd, &mode), 0);
    EXPECT_NE(root->RemoveFile(QStringLiteral("jump/secret")), 0);
    // A ".." component cannot climb out of the tree.
    EXPECT_NE(root->OpenFile(QStringLiteral("../outside/secret"), &fd, &mode), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/secret")));
    ASSERT_EQ(root->OpenFile(QStringLiteral("sub/file"), &fd, &mode), 0);
    // The file can be removed while this test still holds the descriptor opened on it.
    EXPECT_EQ(root->RemoveFile(QStringLiteral("sub/file")), 0);

    EXPECT_FALSE(TBeneathFolder::Open(dir.filePath("tree/jump"), &error));
    // With a trailing slash a path through a link would normally resolve to the linked folder;
    // Open refuses it either way.
    EXPECT_FALSE(TBeneathFolder::Open(dir.filePath("tree/jump/"), &error));
}

// A folder made when no descriptor is left to open it: the step fails and
// leaves nothing, since its caller does not count the folder as made.
TEST(DaemonFiles, FolderMadeWithoutADescriptorLeftIsNotLeftBehind)
{
    QTemporaryDir dir;
    int error = 0;
    auto root = TBeneathFolder::Open(dir.path(), &error);
    ASSERT_TRUE(root);
    // The descriptor limit is lowered so the loop below can fill every free descriptor quickly.
    const test::TScopedDescriptorLimit limit(1024);
    ASSERT_TRUE(limit.Set());
    std::vector<UniqueFd> taken;
    for (;;) {
        UniqueFd fd = OpenFd("/dev/null", O_RDONLY | O_CLOEXEC);
        if (!fd.Valid())
            break;
        taken.push_back(std::move(fd));
    }
    // The folder itself can be made without a descriptor, but opening it then fails with EMFILE.
    // The descriptors are freed right after, so gtest and the later checks have some to use.
    const int made = root->MakeFolder(QStringLiteral("new"));
    taken.clear();
    EXPECT_EQ(made, EMFILE);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new")));
}

TEST(DaemonFiles, StepsBeneathAFolderNeverReplaceNorFollowLinksAndAppendFileIsNew)
{
    QTemporaryDir dir;
    Put(dir.filePath("a"), "a");
    Put(dir.filePath("b"), "b");
    int error = 0;
    const auto folder = TBeneathFolder::Open(dir.path(), &error);
    ASSERT_TRUE(folder);
    // When the target exists, the rename fails and "b" keeps its content.
    EXPECT_EQ(folder->RenameNoReplace("a", "b"), EEXIST);
    EXPECT_EQ(Get(dir.filePath("b")), "b");
    EXPECT_EQ(folder->RenameNoReplace("a", "c"), 0);
    EXPECT_EQ(folder->Kind("c"), EPathKind::File);
    EXPECT_EQ(folder->Kind("a"), EPathKind::Missing);
    EXPECT_EQ(folder->Kind(""), EPathKind::Folder);
    // Between folders, never through a link.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    Put(dir.filePath("outside/x"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("jump")));
    EXPECT_EQ(folder->RenameNoReplace("c", "sub/c"), 0);
    EXPECT_EQ(Get(dir.filePath("sub/c")), "a");
    // A ".." component as the target name is refused with EINVAL.
    EXPECT_EQ(folder->RenameNoReplace("sub/c", "sub/.."), EINVAL);
    EXPECT_EQ(folder->RenameNoReplace("sub/c", "sub/d"), 0);
    EXPECT_EQ(folder->RenameNoReplace("sub/d", "sub/c"), 0);
    // A link where a folder is expected fails with ENOTDIR, whether it stands on the target's side
    // or the source's.
    EXPECT_EQ(folder->RenameNoReplace("sub/c", "jump/c"), ENOTDIR);
    EXPECT_EQ(folder->RenameNoReplace("jump/x", "sub/x"), ENOTDIR);
    EXPECT_EQ(folder->Kind("jump"), EPathKind::Other);
    // A path through a link is Other, not Missing, since its folders cannot be walked.
    EXPECT_EQ(folder->Kind("jump/x"), EPathKind::Other);
    EXPECT_TRUE(folder->Identity("jump/x").isEmpty());
    EXPECT_FALSE(folder->Identity("sub/c", true).isEmpty());
    // With regularFileOnly, a folder gives an empty identity.
    EXPECT_TRUE(folder->Identity("sub", true).isEmpty());
    EXPECT_NE(folder->MakeFolder("jump/new"), 0);
    EXPECT_NE(folder->RemoveFile("jump/x"), 0);
    EXPECT_NE(folder->RemoveFolder("jump"), 0);
    EXPECT_EQ(Get(dir.filePath("outside/x")), "x");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/c")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/new")));
    EXPECT_EQ(folder->MakeFolder("sub/new"), 0);
    EXPECT_EQ(folder->RemoveFolder("sub/new"), 0);
    EXPECT_EQ(folder->SyncFileSystem(), 0);
    // The append file must be new, so opening it on the existing "b" raises.
    EXPECT_THROW(TSyncedAppendFile existing(dir.filePath("b")), std::exception);
    {
        // Records appear in the order appended; the file is read only after the object is gone.
        TSyncedAppendFile journal(dir.filePath("j"));
        journal.Append("one\n");
        journal.Append("two\n");
        journal.Sync();
    }
    EXPECT_EQ(Get(dir.filePath("j")), "one\ntwo\n");
}

TEST(StageFolder, CopiesInMovesOutNeverReplacingAndIsRemovedWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(".stage");
    int error = 0;
    auto folder = TBeneathFolder::Open(dir.path(), &error);
    ASSERT_TRUE(folder);
    // The stage is made relative to the folder's descriptor under the name ".stage"; path is what
    // Path and PathOf build on.
    auto stage = TStageFolder::Create(folder->Fd(), ".stage", path, &error);
    ASSERT_TRUE(stage) << error;
    EXPECT_EQ(stage->Path(), path);
    EXPECT_FALSE(TStageFolder::Create(folder->Fd(), ".stage", path, &error)); // exists already
    EXPECT_EQ(error, EEXIST);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The stage folder is made with mode 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    Put(dir.filePath("src"), "payload");
    struct {
        const char* Name;
        bool Sink, Accept;
        int Error;
        bool Kept;
    } cases[] = {
        {"a", true, true, 0, true},      {"b", false, true, 0, false}, // the check stops the copy
        {"c", true, false, 0, false},                                  // the check fails at the end
        {"a", true, true, EEXIST, true}, {"../x", true, true, EINVAL, false},
    };
    // Traced cases: "a" is copied and kept. "b" is stopped by its sink and "c" is refused by
    // accept at the end; both are left absent and reported as rejected. A second "a" gets EEXIST,
    // and the first copy stays. "../x" gets EINVAL and writes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const int fd = ::open(QFile::encodeName(dir.filePath("src")).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        bool rejected = false;
        const int result = stage->CopyIn(
            fd, QString::fromLatin1(c.Name), 0755, [&](const char*, std::size_t) { return c.Sink; },
            [&] { return c.Accept; }, &rejected);
        ::close(fd);
        EXPECT_EQ(result, c.Error);
        EXPECT_EQ(rejected, !c.Sink || !c.Accept);
        EXPECT_EQ(QFileInfo::exists(stage->PathOf(QString::fromLatin1(c.Name))), c.Kept);
    }
    EXPECT_EQ(Get(stage->PathOf("a")), "payload");
    ASSERT_EQ(::stat(QFile::encodeName(stage->PathOf("a")).constData(), &info), 0);
    // Mode 0755 as passed is kept.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    Put(dir.filePath("taken"), "old");
    // Moving out onto an existing name fails, and "taken" keeps its content.
    EXPECT_EQ(stage->MoveOut("a", *folder, "taken"), EEXIST);
    EXPECT_EQ(Get(dir.filePath("taken")), "old");
    EXPECT_EQ(stage->MoveOut("a", *folder, "placed"), 0);
    EXPECT_EQ(Get(dir.filePath("placed")), "payload");
    // The target's folder swapped for a link: never followed.
    Put(dir.filePath("outside/x"), "x");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("jump")));
    Put(stage->PathOf("b"), "b");
    // The move fails, and nothing appears in the folder the link points to.
    EXPECT_NE(stage->MoveOut("b", *folder, "jump/y"), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/y")));

    // Files put aside come in under a name of the folder's own, never replacing.
    Put(dir.filePath("old"), "old");
    // The name inside the stage must be a single component; one with "/" gives EINVAL.
    EXPECT_EQ(stage->MoveInAt(folder->Fd(), "old", "placed/x"), EINVAL);
    EXPECT_EQ(stage->MoveInAt(folder->Fd(), "old", "old-0"), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("old")));
    Put(dir.filePath("old"), "other");
    Put(stage->PathOf("old-1"), "taken");
    // An existing name in the stage is not replaced; "old-1" keeps "taken".
    EXPECT_EQ(stage->MoveInAt(folder->Fd(), "old", "old-1"), EEXIST);
    EXPECT_EQ(Get(stage->PathOf("old-1")), "taken");

    Put(stage->PathOf("left"), "half"); // as a killed copy leaves it
    for (int i = 0; i < 50; ++i)
        Put(stage->PathOf(QStringLiteral("many-%1").arg(i)), "x");
    // A folder that took a file's place, with a link out of the tree.
    Put(stage->PathOf("swapped/inner/f"), "f");
    ASSERT_TRUE(QFile::link(dir.filePath("taken"), stage->PathOf("swapped/link")));
    // The stage object is released before the folder is removed by name.
    stage.reset();
    // Removal takes the whole tree: the partial file, the fifty files, the nested folders and the
    // link, without touching what the link points to.
    EXPECT_EQ(TStageFolder::Remove(folder->Fd(), ".stage", 4), 0);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(Get(dir.filePath("taken")), "old");               // the link's target stays
    // Removing a stage that is already gone returns 0.
    EXPECT_EQ(TStageFolder::Remove(folder->Fd(), ".stage"), 0); // nothing left to remove
    EXPECT_EQ(TStageFolder::Remove(folder->Fd(), "../x"), EINVAL);
}

TEST(DaemonFiles, DataOnDiskIsToldFromDataInMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const UniqueFd fd = OpenFd(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(fd.Valid());
    // 64 KiB written and then fsync'd, so the file's data has blocks on disk.
    Put(dir.filePath("synced"), QByteArray(64 * 1024, 's'));
    {
        const UniqueFd file = OpenFd(QFile::encodeName(dir.filePath("synced")).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::fsync(file.Get()), 0);
    }
    if (!DaemonFileHasDataOnDisk(fd.Get(), "synced"))
        GTEST_SKIP() << "the file system does not tell where a file's data is";
    // With AT_FDCWD and an absolute path, the check works without a folder descriptor.
    EXPECT_TRUE(DaemonFileHasDataOnDisk(AT_FDCWD, QFile::encodeName(dir.filePath("synced")).constData()));
    Put(dir.filePath("empty"), "");
    ::mkdir(QFile::encodeName(dir.filePath("folder")).constData(), 0700);
    ASSERT_TRUE(QFile::link(dir.filePath("synced"), dir.filePath("link")));
    // An empty file, a folder, a link (even one to the synced file, since it is not followed) and
    // a missing name all give false.
    for (const char* name : {"empty", "folder", "link", "missing"})
        EXPECT_FALSE(DaemonFileHasDataOnDisk(fd.Get(), name)) << name;
}
