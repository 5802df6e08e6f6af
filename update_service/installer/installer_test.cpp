/*
 * Tests the installer end to end on temporary folders. TVorqUpdateTool moves an unpacked update
 * into a program folder through TInjectingOps, which wraps TSystemFileOps and numbers each
 * mutating step, so one chosen step can fail, throw another exception, or act as a kill point. A
 * dry run learns the order and number of steps. Tests then replay the install failing or killed at
 * every step, compare snapshots with the old or new tree, and run TInstallJournal::RecoverAll when
 * the process counts as killed. Further cases cover manifest checks, modes, messages, swapped
 * links, full disks, descriptor limits and locks.
 */
#include "daemon_files.h"
#include "file_attribute.h"
#include "install_file_steps.h"
#include "install_locks.h"
#include "stage_folder.h"
#include "tree_files.h"
#include "unique_fd.h"
#include "vorq_error.h"
#include "vorq_update_tool.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vorq;

namespace {

using namespace vorq::test;

// Models a killed process. Once Dead is set, every later call throws it too, so neither rollback
// nor clean-up can run after the kill point.
struct TCrash {};

// The real operations, with one chosen mutating step made to fail (or to
// "crash": after it, as in a killed process, no step of any kind happens).
class TInjectingOps : public IUpdateFileOps {
public:
    int FailAt = -1;      // number of the mutating step that fails
    int FailAlsoAt = -1;  // a second step that fails (in the rollback)
    bool Crash = false;   // crash instead of failing
    bool Foreign = false; // fail with an exception of another kind
    // The number of mutating steps started so far; after a dry run it is the total, and indices
    // into Log match it.
    int Steps = 0;
    // Names of the mutating steps in order, such as "rename <path>"; tests pick steps by these
    // prefixes.
    std::vector<QString> Log;

    void OpenSource(const QString& folder) override { FReal.OpenSource(folder); }
    void OpenDestination(const QString& folder) override { FReal.OpenDestination(folder); }
    std::vector<TDaemonEntry> ListSource(const QString& relative) override
    {
        // Fails the listing before any file is touched, as an unreadable source folder would.
        if (FailList)
            throw EVorqError(QStringLiteral("Nie można odczytać folderu: ") + relative);
        return FReal.ListSource(relative);
    }
    EPathKind Kind(const QString& path) override
    {
        // Even reads throw once dead, so nothing after the kill point can inspect the disk.
        Alive();
        return FReal.Kind(path);
    }
    QString Identity(const QString& path) override
    {
        Alive();
        return FReal.Identity(path);
    }
    void SyncFolder(const QString& folder) override
    {
        Alive();
        if (SyncToDisk)
            FReal.SyncFolder(folder);
    }
    void CreateFolder(const QString& folder) override
    {
        Step("create " + folder, QStringLiteral("Nie można utworzyć folderu: ") + folder,
             [&] { FReal.CreateFolder(folder); });
    }
    void RenameFile(const QString& from, const QString& to) override
    {
        Step("rename " + from, QStringLiteral("Nie można zmienić nazwy pliku: \"") + from + "\" na \"" + to + "\"",
             [&] { FReal.RenameFile(from, to); });
    }
    void DeleteFile(const QString& file) override
    {
        Step("delete " + file, QStringLiteral("Nie można usunąć pliku: ") + file, [&] { FReal.DeleteFile(file); });
    }
    void Discard(const QString& file) override
    {
        Step("delete " + file, QStringLiteral("Nie można usunąć pliku: ") + file, [&] { FReal.Discard(file); });
    }
    void RemoveFolder(const QString& folder) override
    {
        Step("rmdir " + folder, QStringLiteral("Nie można usunąć folderu: ") + folder,
             [&] { FReal.RemoveFolder(folder); });
    }
    void WriteRecord(const QString& file, const std::optional<QByteArray>& bytes) override
    {
        Step("record " + file, QStringLiteral("Nie można zapisać pliku: ") + file,
             [&] { FReal.WriteRecord(file, bytes); });
    }
    void CreateStage(const QString& folder) override
    {
        // With StageSteps off, creating the stage folder is not counted. That is why the older
        // tests see exactly twenty steps: copies, renames, moves and deletions.
        if (StageSteps)
            Step("stage folder", QStringLiteral("Nie można zapisać plików w folderze: ") + folder,
                 [&] { FReal.CreateStage(folder); });
        else
            FReal.CreateStage((Alive(), folder));
        // Set only when creation returned; a kill right after creating the folder leaves it unset.
        FStage = folder;
    }
    bool RemoveStage(const QString& folder) override
    {
        // BeforeStep runs here even when StageSteps is off, so the removal can be intercepted in
        // every test.
        if (BeforeStep)
            BeforeStep("remove stage folder");
        bool removed = true;
        if (StageSteps)
            Step("remove stage folder", QStringLiteral("Nie można usunąć folderu: ") + folder,
                 [&] { removed = FReal.RemoveStage(folder); });
        else
            removed = FReal.RemoveStage((Alive(), folder));
        return removed;
    }
    void StageFile(const QString& relative, const QString& source, const QString& name, const QString& target,
                   const TManifestFile& expected) override
    {
        // A kill at a copy leaves the copied file and a second, partial "half" file in the stage
        // folder, as a process killed while copying the next file would. Recovery must remove
        // both.
        if (Crash && Steps == FailAt) {
            FReal.StageFile(relative, source, name, target, expected); // killed right after a copy
            Put(FStage + "/half", "half");                             // and during the next
            Dead = true;
            throw TCrash{};
        }
        Step("stage " + source, MoveFailedMessage(source, target),
             [&] { FReal.StageFile(relative, source, name, target, expected); });
    }
    void MoveStaged(const QString& name, const QString& source, const QString& target) override
    {
        Step("move " + source, MoveFailedMessage(source, target), [&] { FReal.MoveStaged(name, source, target); });
    }
    void RemoveSource(const QString& relative) override
    {
        Alive();
        FReal.RemoveSource(relative);
    }

    void HoldNoFolders() override { FReal.HoldNoFolders(); }
    void NoteFolder(const QString& folder) override { FReal.NoteFolder(folder); }
    bool FolderInPlace(const QString& folder) override { return FReal.FolderInPlace(folder); }
    void CheckFoldersInPlace() override
    {
        Alive();
        FReal.CheckFoldersInPlace();
    }
    void UndoInMovedFolder(const QString& target, const QString& placed, const QString& backup,
                           const QString& old) override
    {
        Alive();
        FReal.UndoInMovedFolder(target, placed, backup, old);
    }

    bool FailList = false;
    bool StageSteps = false; // creating and removing the stage folder count as steps
    // Off: the sync of the program folder's file system is left out. A killed
    // process keeps what it wrote in the page cache, and on a busy machine
    // that sync waits for every other writer's data.
    bool SyncToDisk = true;
    // Runs before each mutating step is carried out: another user's change at an exact step.
    std::function<void(const QString& what)> BeforeStep;
    TSystemFileOps& Real() { return FReal; }
    const QString& Stage() const { return FStage; }
    // As if the process were killed now.
    void Kill() { Dead = true; }

private:
    // Fails before the step, or crashes right after it took effect.
    template <class F> void Step(const QString& what, const QString& message, F&& step)
    {
        Alive();
        Log.push_back(what);
        // FailAlsoAt is checked first and always throws EVorqError, whatever Crash or Foreign say.
        // Tests point it at a step of the rollback that follows the first failure.
        if (Steps == FailAlsoAt) {
            ++Steps;
            throw EVorqError(message);
        }
        // The counter advances even for the failing step, so step numbers always match the dry
        // run's Log indices.
        const bool hit = Steps++ == FailAt;
        if (hit && Foreign)
            throw std::runtime_error("foreign failure");
        if (hit && !Crash)
            throw EVorqError(message);
        // BeforeStep runs only when the step will be carried out, right before it, and it may
        // throw itself. By then Steps already counts this step.
        if (BeforeStep)
            BeforeStep(what);
        step();
        // The step took effect. Marking the object dead makes every later call throw, as after a
        // kill.
        if (hit) {
            Dead = true;
            throw TCrash{};
        }
    }
    void Alive() const
    {
        if (Dead)
            throw TCrash{};
    }
    std::atomic<bool> Dead{false}; // read by the source removal beside the other steps
    QString FStage;
    TSystemFileOps FReal;
};

class Installer : public ::testing::Test {
protected:
    // Source and Dest are created here; State is left for TInstallJournal to create.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Source = FDir.filePath("upd");
        Dest = FDir.filePath("prog");
        State = FDir.filePath("state");
        QDir().mkpath(Source);
        QDir().mkpath(Dest);
    }

    // Five files that all replace older versions, one level down as well.
    void FiveFileTree()
    {
        // Source gets "new a.dll" and the like, Dest "old a.dll", so each of the five targets has
        // an old version to back up.
        for (const char* name : {"a.dll", "b.dll", "c.dll", "sub/d.dll", "sub/e.txt"}) {
            Put(Source + "/" + name, QByteArray("new ") + name);
            Put(Dest + "/" + name, QByteArray("old ") + name);
        }
    }

    TUpdateManifest Manifest() const
    {
        TUpdateManifest m;
        m.App = QStringLiteral("App");
        // The manifest is scanned from the source as it is at this moment, so files a test adds
        // afterwards are unsigned.
        m.Files = ScanManifestTree(Source, &m.Folders);
        return m;
    }

    void Install(IUpdateFileOps& ops, const TUpdateManifest& manifest)
    {
        // The journal lives only for this install: its destructor deletes the record unless
        // KeepForRecovery was called.
        TInstallJournal journal(State, Dest);
        TVorqUpdateTool::Update(Source, Dest, ops, manifest, &journal);
    }

    QTemporaryDir FDir;
    QString Source, Dest, State;
};

} // namespace

TEST_F(Installer, ReplacesFilesAndLeavesOnlySourceFolders)
{
    FiveFileTree();
    // The expected tree below has no a.dll.bak, so the file already at that name does not outlast
    // the install.
    Put(Dest + "/a.dll.bak", "leftover");
    Put(Source + "/new/.hidden", "h");
    const TUpdateManifest manifest = Manifest();
    TSystemFileOps ops;
    Install(ops, manifest);
    const TSnapshot after = Snapshot(Dest);
    const TSnapshot expected = {
        {"a.dll", "new a.dll"}, {"b.dll", "new b.dll"}, {"c.dll", "new c.dll"},         {"new", "/"},
        {"new/.hidden", "h"},   {"sub", "/"},           {"sub/d.dll", "new sub/d.dll"}, {"sub/e.txt", "new sub/e.txt"}};
    EXPECT_EQ(after, expected);
    // Only folders remain in the source: files are moved, not copied, and the hidden one is
    // treated like any other.
    EXPECT_EQ(Snapshot(Source), (TSnapshot{{"new", "/"}, {"sub", "/"}}));
    EXPECT_TRUE(QDir(State).entryList(QDir::Files).isEmpty()); // journal gone
}

TEST_F(Installer, EmptySourceChangesNothing)
{
    Put(Dest + "/a.dll", "old");
    const TSnapshot before = Snapshot(Dest);
    TSystemFileOps ops;
    Install(ops, Manifest());
    // With no files the manifest is empty, and the program folder keeps every byte.
    EXPECT_EQ(Snapshot(Dest), before);
}

TEST_F(Installer, FailureAtEveryStepLeavesFolderAsBefore)
{
    FiveFileTree();
    Put(Dest + "/unrelated.txt", "keep");
    const TSnapshot sourceBefore = Snapshot(Source), destBefore = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();

    TInjectingOps dryRun;
    Install(dryRun, manifest);
    const int steps = dryRun.Steps;
    const std::vector<QString> log = dryRun.Log;
    ASSERT_EQ(steps, 20); // five copies into the stage, five renames, five moves, five backup deletions

    // Both trees are restored on each pass, so every failure point starts from the same state.
    for (int failAt = 0; failAt < steps; ++failAt) {
        SCOPED_TRACE(log[failAt].toStdString());
        RestoreTree(Source, sourceBefore);
        RestoreTree(Dest, destBefore);
        TInjectingOps ops;
        ops.FailAt = failAt;
        if (log[failAt].startsWith("delete ")) {
            // A backup that cannot be deleted after success fails the reply; the install stands.
            try {
                Install(ops, manifest);
                ADD_FAILURE() << "no error";
            } catch (const EVorqError& error) {
                // mid(7) drops the "delete " prefix of the log entry and leaves the backup's path
                // the message names.
                EXPECT_EQ(error.Message(), QStringLiteral("Nie można usunąć pliku: ") + log[failAt].mid(7));
            }
            EXPECT_EQ(Get(Dest + "/a.dll"), "new a.dll");
            continue;
        }
        try {
            Install(ops, manifest);
            ADD_FAILURE() << "no error";
        } catch (const EVorqError& error) {
            // Every refusal message in this installer starts with "Nie ".
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Nie "))) << error.what();
        }
        // Any failure before the deletions must leave the program folder exactly as it was.
        EXPECT_EQ(Snapshot(Dest), destBefore);
    }
}

TEST_F(Installer, ThirdMoveFailsAndNamesTheMove)
{
    FiveFileTree();
    // A backup name already taken, for a file later in the list than the failing move; it must
    // stay as it was.
    Put(Dest + "/sub/e.txt.bak", "leftover of a later entry");
    const TUpdateManifest manifest = Manifest();
    TInjectingOps dryRun;
    {
        TInjectingOps probe;
        Install(probe, manifest); // learn the list order
        dryRun.Log = probe.Log;
    }
    // Put the tree back and fail the third move.
    QDir(Dest).removeRecursively();
    QDir(Source).removeRecursively();
    FiveFileTree();
    Put(Dest + "/sub/e.txt.bak", "leftover of a later entry");
    int moves = 0, failAt = -1;
    // Finds the log index of the third "move " step; the rest of that entry is the source path.
    for (int i = 0; i < static_cast<int>(dryRun.Log.size()); ++i)
        if (dryRun.Log[i].startsWith("move ") && ++moves == 3)
            failAt = i;
    const QString third = dryRun.Log[failAt].mid(5);
    const TSnapshot before = Snapshot(Dest);
    TInjectingOps ops;
    ops.FailAt = failAt;
    try {
        Install(ops, manifest);
        FAIL() << "no error";
    } catch (const EVorqError& error) {
        // The target is Dest plus the path below Source. For example, Source + "/c.dll" maps to
        // Dest + "/c.dll".
        EXPECT_EQ(error.Message(), MoveFailedMessage(third, Dest + "/" + third.mid(Source.size() + 1)));
    }
    EXPECT_EQ(Snapshot(Dest), before);
}

TEST_F(Installer, FailureOfAnotherKindRollsBackToo)
{
    FiveFileTree();
    const TSnapshot before = Snapshot(Dest);
    TInjectingOps ops;
    // With StageSteps off, steps 0 to 4 stage the files and then renames and moves alternate, so
    // step 10 is the move of the third file.
    ops.FailAt = 10; // the third file's move
    ops.Foreign = true;
    EXPECT_THROW(Install(ops, Manifest()), std::runtime_error);
    EXPECT_EQ(Snapshot(Dest), before);
    // No journal stays, so a runtime_error is rolled back at once like an EVorqError and not left
    // for recovery.
    EXPECT_TRUE(QDir(State).entryList(QDir::Files).isEmpty());
}

TEST_F(Installer, FileAndItsBakNameInOneArchive)
{
    Put(Source + "/x", "new x");
    Put(Source + "/x.bak", "new x.bak");
    Put(Dest + "/x", "old x");
    Put(Dest + "/x.bak", "old x.bak");
    const TSnapshot before = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    {
        TInjectingOps failing; // fail the last move
        // Step 5 is the sixth step, the move of x.bak; the rename of x.bak to its own backup name
        // has already happened.
        failing.FailAt = 5;    // stage x, stage x.bak, rename x, move x, rename x.bak, move x.bak
        EXPECT_THROW(Install(failing, manifest), EVorqError);
        EXPECT_EQ(Snapshot(Dest), before);
    }
    Put(Source + "/x", "new x"); // moved files do not go back to the source
    Put(Source + "/x.bak", "new x.bak");
    TSystemFileOps ops;
    Install(ops, manifest);
    // Both names end with new content, so the backup of x never collides with the update's own
    // x.bak.
    EXPECT_EQ(Snapshot(Dest), (TSnapshot{{"x", "new x"}, {"x.bak", "new x.bak"}}));
}

TEST_F(Installer, RefusesWhatTheManifestDoesNotCover)
{
    FiveFileTree();
    const TSnapshot before = Snapshot(Dest);
    struct {
        const char* What;
        std::function<void(TUpdateManifest&)> Change;
        QString Message;
    } cases[] = {
        {"tampered file", [&](TUpdateManifest& m) { m.Files[1].Sha256 = TSha256::Of("other"); },
         TamperedFileMessage(Source + "/b.dll")},
        {"shorter than signed", [&](TUpdateManifest& m) { m.Files[0].Size += 1; },
         TamperedFileMessage(Source + "/a.dll")},
        {"longer than signed", [&](TUpdateManifest& m) { m.Files[0].Size -= 1; },
         TamperedFileMessage(Source + "/a.dll")},
        {"file not signed", [&](TUpdateManifest& m) { m.Files.erase(m.Files.begin() + 2); },
         TamperedFileMessage(Source + "/c.dll")},
        {"folder not signed", [&](TUpdateManifest& m) { m.Folders.clear(); },
         QStringLiteral("Folder nie zgadza się z podpisem aktualizacji: ") + Source + "/sub"},
        {"signed folder missing", [&](TUpdateManifest& m) { m.Folders.push_back(QStringLiteral("zz")); },
         QStringLiteral("Pliki aktualizacji nie zgadzają się z podpisem: ") + Source + "/"},
        {"signed file missing",
         [&](TUpdateManifest& m) {
             m.Files.push_back({QStringLiteral("zz"), 1, TSha256::Of("z")});
         },
         QStringLiteral("Pliki aktualizacji nie zgadzają się z podpisem: ") + Source + "/"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.What);
        FiveFileTree(); // moved files do not go back to the source
        TUpdateManifest manifest = Manifest();
        c.Change(manifest);
        TSystemFileOps ops;
        try {
            Install(ops, manifest);
            ADD_FAILURE() << "installed";
        } catch (const EVorqError& error) {
            EXPECT_EQ(error.Message(), c.Message);
        }
        // Each refused case leaves the program folder exactly as it was.
        EXPECT_EQ(Snapshot(Dest), before);
    }
}

TEST_F(Installer, RefusedUpdateTouchesNoProgramFile)
{
    FiveFileTree();
    const TSnapshot sourceBefore = Snapshot(Source), destBefore = Snapshot(Dest);
    int error = 0;
    const auto program = TBeneathFolder::Open(Dest, &error);
    ASSERT_TRUE(program);
    std::map<QString, QString> identities;
    // Records each path's identity before the install. Equal identities afterwards show that no
    // file was renamed to a backup and back.
    for (const auto& [path, bytes] : destBefore)
        identities[path] = program->Identity(path);
    TUpdateManifest manifest = Manifest();
    // Tampering with the last file in the list shows that every file is checked while staging,
    // before the first rename.
    manifest.Files.back().Sha256 = TSha256::Of("other"); // the last file of the list
    TSystemFileOps ops;
    EXPECT_THROW(Install(ops, manifest), EVorqError);
    EXPECT_EQ(Snapshot(Dest), destBefore); // the stage folder gone too
    for (const auto& [path, identity] : identities)
        EXPECT_EQ(program->Identity(path), identity) << path.toStdString(); // never renamed
    EXPECT_EQ(Snapshot(Source), sourceBefore);
    EXPECT_TRUE(QDir(State).entryList(QDir::Files).isEmpty());
}

TEST_F(Installer, ManyFilesAreReadInSideBySide)
{
    TSnapshot expected;
    for (int i = 0; i < 300; ++i) {
        // Example: i = 150 gives d3/f150 (150 % 7 = 3), with "150" repeated 1 + 5550 % 5000 = 551
        // times.
        const QString name = QStringLiteral("d%1/f%2").arg(i % 7).arg(i);
        const QByteArray bytes = QByteArray::number(i).repeated(1 + i * 37 % 5000);
        Put(Source + "/" + name, bytes);
        // Odd i have an old version, so half the targets are replaced and half are new.
        if (i % 2)
            Put(Dest + "/" + name, "old");
        expected[name] = bytes;
        expected[name.section('/', 0, 0)] = "/";
    }
    const TSnapshot sourceBefore = Snapshot(Source), destBefore = Snapshot(Dest);
    {
        TUpdateManifest manifest = Manifest();
        auto tampered = std::find_if(manifest.Files.begin(), manifest.Files.end(),
                                     [](const TManifestFile& f) { return f.Path == "d3/f150"; });
        ASSERT_NE(tampered, manifest.Files.end());
        tampered->Size += 1;
        TSystemFileOps ops;
        // The staging runs on at least one thread here, so the files are read in side by side.
        ASSERT_GT(ops.StagingThreads(), 0);
        try {
            Install(ops, manifest);
            ADD_FAILURE() << "installed";
        } catch (const EVorqError& error) {
            EXPECT_EQ(error.Message(), TamperedFileMessage(Source + "/d3/f150"));
        }
        EXPECT_EQ(Snapshot(Dest), destBefore);
    }
    {
        // A target in the way of one move among many: every backup made goes back.
        QDir().mkpath(Dest + "/d4/f200");
        const TSnapshot blocked = Snapshot(Dest);
        TSystemFileOps ops;
        try {
            Install(ops, Manifest());
            ADD_FAILURE() << "installed";
        } catch (const EVorqError& error) {
            // i = 200 is even, so d4/f200 had no old version. Its move meets the folder made there
            // and fails with EEXIST.
            EXPECT_EQ(error.Message(), MoveFailedMessage(Source + "/d4/f200", Dest + "/d4/f200", EEXIST));
        }
        TSnapshot after = Snapshot(Dest);
        for (auto it = after.begin(); it != after.end();) // new files without an old version stay
            it = blocked.count(it->first) ? std::next(it) : after.erase(it);
        EXPECT_EQ(after, blocked);
        QDir(Dest + "/d4/f200").removeRecursively();
        RestoreTree(Source, sourceBefore);
    }
    TSystemFileOps ops;
    Install(ops, Manifest());
    EXPECT_EQ(Snapshot(Dest), expected);
    TSnapshot foldersOnly;
    for (const auto& [path, bytes] : sourceBefore)
        if (bytes == "/")
            foldersOnly[path] = bytes;
    // Only the folders are left in the source after the successful install.
    EXPECT_EQ(Snapshot(Source), foldersOnly);
}

TEST_F(Installer, EmptyFolderNotSignedIsNeverCreated)
{
    FiveFileTree();
    const TUpdateManifest manifest = Manifest();
    const TSnapshot before = Snapshot(Dest);
    // plugins is made after the manifest was scanned, so the manifest does not list it.
    QDir().mkpath(Source + "/plugins");
    TSystemFileOps ops;
    try {
        Install(ops, manifest);
        ADD_FAILURE() << "installed";
    } catch (const EVorqError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Folder nie zgadza się z podpisem aktualizacji: ") + Source + "/plugins");
    }
    EXPECT_EQ(Snapshot(Dest), before);

    // Signed, the empty folder is created.
    Install(ops, Manifest());
    // Snapshot marks a folder with the value "/".
    EXPECT_EQ(Snapshot(Dest)["plugins"], "/");
}

TEST_F(Installer, InstalledFilesAndFoldersGetFixedModes)
{
    struct {
        const char* Name;
        mode_t Source;
        mode_t Installed;
    } cases[] = {
        {"private", 0600, 0644},  {"owner-run", 0700, 0755}, {"group-run", 0610, 0755},
        {"set-uid", 04755, 0755}, {"nobody", 0000, 0644},
    };
    for (const auto& c : cases) {
        if (c.Source == 0 && ::geteuid() != 0)
            continue; // only root reads a file of mode 0000
        Put(Source + "/new/" + c.Name, c.Name);
        ASSERT_EQ(::chmod(QFile::encodeName(Source + "/new/" + c.Name).constData(), c.Source), 0);
    }
    // The folder is 0700 in the source yet must come out as 0755 in the program folder.
    ASSERT_EQ(::chmod(QFile::encodeName(Source + "/new").constData(), 0700), 0);
    const TUpdateManifest manifest = Manifest();
    // A umask of 077 during the install shows that installed modes do not depend on it: 0755 and
    // 0644 still come out.
    const mode_t umask = ::umask(077);
    TSystemFileOps ops;
    Install(ops, manifest);
    ::umask(umask);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Dest + "/new").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    for (const auto& c : cases) {
        if (c.Source == 0 && ::geteuid() != 0)
            continue;
        ASSERT_EQ(::stat(QFile::encodeName(Dest + "/new/" + c.Name).constData(), &info), 0) << c.Name;
        EXPECT_EQ(info.st_mode & 07777, c.Installed) << c.Name;
    }
}

TEST_F(Installer, FailedRollbackKeepsTheFirstError)
{
    FiveFileTree();
    const TUpdateManifest manifest = Manifest();
    TInjectingOps probe;
    Install(probe, manifest);
    const int firstMove = static_cast<int>(
        std::find_if(probe.Log.begin(), probe.Log.end(), [](const QString& step) { return step.startsWith("move "); }) -
        probe.Log.begin());
    ASSERT_TRUE(probe.Log.at(firstMove - 1).startsWith("rename ")); // ..., rename a, move a, ...
    RestoreTree(Source, {});
    QDir(Dest).removeRecursively();
    FiveFileTree();
    TInjectingOps ops;
    // FailAt and FailAlsoAt are consecutive step numbers, so the rollback's first step fails right
    // after the failed move.
    ops.FailAt = firstMove;         // the first move
    ops.FailAlsoAt = firstMove + 1; // renaming its backup back
    const QString source = probe.Log[firstMove].mid(5);
    const QString target = Dest + "/" + source.mid(Source.size() + 1);
    try {
        Install(ops, manifest);
        ADD_FAILURE() << "no error";
    } catch (const EVorqError& error) {
        // The reply keeps the first error in front and appends the rollback's failure after it.
        EXPECT_EQ(error.Message(),
                  MoveFailedMessage(source, target) +
                      QStringLiteral(". Wycofanie zmian nie powiodło się: Nie można zmienić nazwy pliku: \"") + target +
                      ".bak\" na \"" + target + "\"");
    }
    EXPECT_EQ(Get(target + ".bak"), "old " + source.mid(Source.size() + 1).toUtf8()); // stays for recovery
}

// A first failure without a text of its own is still named beside the
// rollback's failure.
TEST_F(Installer, FirstFailureWithoutATextIsNamed)
{
    FiveFileTree();
    const TUpdateManifest manifest = Manifest();
    TInjectingOps ops;
    bool failed = false;
    ops.BeforeStep = [&](const QString& what) {
        if (what.startsWith("move ") && !failed) {
            failed = true;
            // Steps already counts this move, so FailAlsoAt hits the step after it, the first step
            // of the rollback.
            ops.FailAlsoAt = ops.Steps; // the rollback's first step
            throw EVorqError(QString());
        }
    };
    QString message;
    try {
        Install(ops, manifest);
    } catch (const EVorqError& error) {
        message = error.Message();
    }
    // An empty first message is replaced by the generic text that opens the reply.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nieznany błąd instalacji. Wycofanie zmian nie powiodło się: ")))
        << message.toStdString();
}

TEST(FileRoutines, MoveFailureNamesTheCause)
{
    const QString a = QStringLiteral("/u/a"), b = QStringLiteral("/p/a");
    const QString base = QStringLiteral("Nie udało się przenieść pliku z \"/u/a\" do \"/p/a\"");
    struct {
        int Error;
        QString Message;
    } cases[] = {
        {0, base},
        {EIO, base},
        {ENOSPC, base + QStringLiteral(": brak miejsca na dysku")},
        {EDQUOT, base + QStringLiteral(": brak miejsca na dysku")},
        {EACCES, base + QStringLiteral(": brak uprawnień")},
        {EPERM, base + QStringLiteral(": brak uprawnień")},
        {EROFS, base + QStringLiteral(": system plików tylko do odczytu")},
    };
    // EIO has no cause text; ENOSPC and EDQUOT share one, as do EACCES and EPERM.
    for (const auto& c : cases)
        EXPECT_EQ(MoveFailedMessage(a, b, c.Error), c.Message) << c.Error;
}

TEST(FileRoutines, SourceOwnerCheckFailsClosed)
{
    struct {
        std::optional<unsigned> Owner, Requester;
        bool Accepted;
    } cases[] = {
        {1000u, 1000u, true},         {1000u, 1001u, false},
        {0u, 1000u, false},           {1000u, 0u, true}, // root may use any folder
        {std::nullopt, 1000u, false},                    // the owner could not be read
        {std::nullopt, 0u, false},    {1000u, std::nullopt, false},
    };
    // Any unknown owner or requester refuses. A requester of 0 accepts any owner, but a root-owned
    // folder is refused to anyone else.
    for (const auto& c : cases)
        EXPECT_EQ(IsSourceOwnerAccepted(c.Owner, c.Requester), c.Accepted)
            << c.Owner.value_or(-1) << " " << c.Requester.value_or(-1);
}

TEST_F(Installer, RefusesLinksAndOtherKindsAndUnreadableSource)
{
    FiveFileTree();
    const TSnapshot before = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    // A link in the source, even to a readable file, refuses the whole install.
    ASSERT_TRUE(QFile::link("/etc/passwd", Source + "/sub/passwd"));
    TSystemFileOps ops;
    EXPECT_THROW(Install(ops, manifest), EVorqError);
    QFile::remove(Source + "/sub/passwd");

    TInjectingOps unreadable;
    unreadable.FailList = true;
    EXPECT_THROW(Install(unreadable, manifest), EVorqError);

    // The source folder itself a link.
    ASSERT_TRUE(QFile::link(Source, FDir.filePath("linked")));
    TSystemFileOps linkOps;
    // The journal is made directly here, because Update is given the linked path and not Source.
    TInstallJournal journal(State, Dest);
    try {
        TVorqUpdateTool::Update(FDir.filePath("linked"), Dest, linkOps, manifest, &journal);
        ADD_FAILURE() << "installed";
    } catch (const EVorqError& error) { // with its cause
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Nie można odczytać folderu: ") + FDir.filePath("linked") +
                      "/: folder na ścieżce zastąpiono innym plikiem");
    }
    EXPECT_EQ(Snapshot(Dest), before);
}

TEST_F(Installer, SourceFolderMustBelongToTheRequester)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give the folder away";
    FiveFileTree();
    const TSnapshot before = Snapshot(Dest), sourceBefore = Snapshot(Source);
    const TUpdateManifest manifest = Manifest();
    // ops act for uid 1000 while Source still belongs to root.
    TSystemFileOps someone(1000u);
    try {
        Install(someone, manifest);
        ADD_FAILURE() << "installed from a folder of another user";
    } catch (const EVorqError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Odmowa instalacji: folder aktualizacji \"") + Source + "/" +
                      QStringLiteral("\" należy do innego użytkownika"));
    }
    EXPECT_EQ(Snapshot(Dest), before);
    EXPECT_EQ(Snapshot(Source), sourceBefore);

    // Once the folder belongs to uid 1000, the same install goes through.
    ASSERT_EQ(::chown(QFile::encodeName(Source).constData(), 1000, 1000), 0);
    TSystemFileOps owner(1000u);
    Install(owner, manifest);
    EXPECT_EQ(Get(Dest + "/a.dll"), "new a.dll");
}

TEST_F(Installer, CrashAtEveryStepIsRolledBackByRecovery)
{
    FiveFileTree();
    const TSnapshot sourceBefore = Snapshot(Source), destBefore = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    for (int crashAt = 0; crashAt < 15; ++crashAt) { // every copy into the stage, rename and move
        SCOPED_TRACE(crashAt);
        RestoreTree(Source, sourceBefore);
        RestoreTree(Dest, destBefore);
        {
            TInjectingOps ops;
            ops.FailAt = crashAt;
            ops.Crash = true;
            TInstallJournal journal(State, Dest);
            try {
                TVorqUpdateTool::Update(Source, Dest, ops, manifest, &journal);
                ADD_FAILURE() << "no crash";
            } catch (const TCrash&) {
                journal.KeepForRecovery(); // the process died here
            }
        }
        // A kill leaves the program folder changed, if only by the stage folder; only recovery
        // brings it back.
        EXPECT_NE(Snapshot(Dest), destBefore);
        TSystemFileOps ops;
        // Exactly one journal is replayed and then removed.
        EXPECT_EQ(TInstallJournal::RecoverAll(State, ops), 1);
        EXPECT_EQ(Snapshot(Dest), destBefore);
        EXPECT_TRUE(QDir(State).entryList(QDir::Files).isEmpty());
    }
}

// Every step of an install that replaces files, adds files and creates
// folders two levels deep, then writes its record: killed right after the
// step (and recovered at the next start) or failing at it, the program folder
// is the old tree with the old record or the new tree with the new one.
TEST_F(Installer, EveryKillPointAndEveryFailureLeavesTheOldOrTheNewTreeWithItsRecord)
{
    FiveFileTree();
    Put(Dest + "/keep.txt", "keep");
    Put(Source + "/fresh.dll", "new fresh");
    Put(Source + "/deep/er/x.dat", "new x");
    QDir().mkpath(Source + "/deep/empty");
    const QString record = State + "/installed-test";
    Put(record, "old record");
    const TSnapshot sourceBefore = Snapshot(Source), oldTree = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    // Previous is set, so a rollback writes "old record" back and does not delete the file.
    const TPlannedRecord planned{record, "new record", QByteArray("old record")};
    auto install = [&](TInjectingOps& ops) {
        ops.StageSteps = true;
        ops.SyncToDisk = false; // each kill point models a killed process, not a power cut
        TInstallJournal journal(State, Dest);
        TVorqUpdateTool tool(ops, manifest, &journal);
        tool.SetRecord(planned);
        try {
            tool.PerformUpdate(Source, Dest);
        } catch (const TCrash&) {
            journal.KeepForRecovery(); // the process died here
            throw;
        }
    };
    auto journals = [&] { return QDir(State).entryList({"*.journal"}, QDir::Files); };

    TInjectingOps dryRun;
    install(dryRun);
    const TSnapshot newTree = Snapshot(Dest);
    ASSERT_EQ(Get(record), "new record");
    ASSERT_TRUE(newTree.count("deep/er/x.dat") && newTree.count("deep/empty") && newTree.count("fresh.dll"));
    const std::vector<QString> log = dryRun.Log;
    // The log index of the record write. A kill right after it, before the commit line, still
    // rolls back, while any later step leaves the new tree.
    const auto recordStep = std::find(log.begin(), log.end(), "record " + record) - log.begin();
    // Checks that the dry run used each kind of step, so the loop below covers them all.
    for (const char* kind : {"stage folder", "create ", "stage ", "rename ", "move ", "delete ", "remove stage folder"})
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& step) { return step.startsWith(kind); }))
            << kind;
    ASSERT_LT(recordStep, static_cast<long>(log.size()));

    for (const bool crash : {true, false}) {
        for (int at = 0; at < dryRun.Steps; ++at) {
            SCOPED_TRACE((crash ? "killed after " : "failing ") + log[at].toStdString());
            RestoreTree(Source, sourceBefore);
            RestoreTree(Dest, oldTree);
            Put(record, "old record");
            TInjectingOps ops;
            ops.FailAt = at;
            ops.Crash = crash;
            // A backup that cannot be deleted stays beside its new file until
            // the next start, and the reply says so.
            const bool backupStays = log[at].startsWith("delete ") && log[at].endsWith(".bak");
            try {
                install(ops);
                EXPECT_FALSE(backupStays && !crash) << "no error for the backup left";
            } catch (const TCrash&) {
            } catch (const EVorqError&) {
                EXPECT_TRUE(at <= recordStep || backupStays) << "an error after the install stood";
            }
            // Example: a failure or kill at the record step itself gives the old tree; one at the
            // next step gives the new tree.
            const bool stands = at > recordStep;
            if (!crash && !backupStays) { // as the reply finds it
                EXPECT_EQ(WithoutStageFolder(Snapshot(Dest)), stands ? newTree : oldTree);
                EXPECT_EQ(Get(record), stands ? "new record" : "old record");
            }
            TSystemFileOps real;
            // Recovery runs every time. After a failure it must find nothing left to change; after
            // a kill it finishes or undoes the install.
            TInstallJournal::RecoverAll(State, real);
            EXPECT_EQ(Snapshot(Dest), stands ? newTree : oldTree);
            EXPECT_EQ(Get(record), stands ? "new record" : "old record");
            EXPECT_TRUE(journals().isEmpty());
        }
    }
}

TEST_F(Installer, CrashWhileDeletingBackupsKeepsTheNewFiles)
{
    FiveFileTree();
    const TUpdateManifest manifest = Manifest();
    {
        TInjectingOps ops;
        // Step 17 lies after the commit, so recovery deletes the remaining backups instead of
        // restoring them.
        ops.FailAt = 17; // the third backup deletion
        ops.Crash = true;
        TInstallJournal journal(State, Dest);
        try {
            TVorqUpdateTool::Update(Source, Dest, ops, manifest, &journal);
        } catch (const TCrash&) {
            journal.KeepForRecovery();
        }
    }
    TSystemFileOps ops;
    EXPECT_EQ(TInstallJournal::RecoverAll(State, ops), 1);
    // The expected tree has no backup left and no stage folder.
    EXPECT_EQ(Snapshot(Dest),
              (TSnapshot{{"a.dll", "new a.dll"},
                         {"b.dll", "new b.dll"},
                         {"c.dll", "new c.dll"},
                         {"sub", "/"},
                         {"sub/d.dll", "new sub/d.dll"},
                         {"sub/e.txt", "new sub/e.txt"}}));
}

TEST_F(Installer, ReplacedFilesLeaveBeforeTheirDeletionWhichRecoveryFinishes)
{
    const TSnapshot installed = {{"a.dll", "new a.dll"},         {"b.dll", "new b.dll"},
                                 {"c.dll", "new c.dll"},         {"sub", "/"},
                                 {"sub/d.dll", "new sub/d.dll"}, {"sub/e.txt", "new sub/e.txt"}};
    // Collects the files inside the stage folder, keyed by their path below it; section('/', 1)
    // drops the stage folder's name.
    auto stageOf = [&](const TSnapshot& snapshot) {
        TSnapshot inStage;
        for (const auto& [path, bytes] : snapshot)
            if (InStageFolder(path) && path.contains('/'))
                inStage[path.section('/', 1)] = bytes;
        return inStage;
    };
    for (const bool crashBeforeCleanUp : {false, true}) {
        SCOPED_TRACE(crashBeforeCleanUp ? "killed before the deletion" : "deleted");
        QDir(Dest).removeRecursively();
        QDir(Source).removeRecursively();
        FiveFileTree();
        ::sync(); // old files and sources on disk: deleting them waits for the disk, so they are put aside
        const TUpdateManifest manifest = Manifest();
        {
            TInjectingOps ops;
            TInstallJournal journal(State, Dest);
            TVorqUpdateTool tool(ops, manifest, &journal);
            tool.Install(Source, Dest);
            const TSnapshot after = Snapshot(Dest);
            // WithoutStageFolder hides the stage folder, which still holds the set-aside files
            // until CleanUp.
            EXPECT_EQ(WithoutStageFolder(after), installed); // no backup left
            EXPECT_EQ(Snapshot(Source), (TSnapshot{{"sub", "/"}}));
            const TSnapshot aside = stageOf(after);
            if (aside.empty())
                GTEST_SKIP() << "the file system does not tell where a file's data is";
            std::multiset<QByteArray> contents;
            for (const auto& [name, bytes] : aside)
                contents.insert(bytes);
            std::multiset<QByteArray> expected;
            for (const char* name : {"a.dll", "b.dll", "c.dll", "sub/d.dll", "sub/e.txt"}) {
                expected.insert(QByteArray("old ") + name);
                expected.insert(QByteArray("new ") + name); // the source files
            }
            // Both the old versions and the moved source files sit in the stage folder: ten files
            // for five names.
            EXPECT_EQ(contents, expected);
            if (crashBeforeCleanUp) {
                // Marking the ops dead and keeping the journal skips CleanUp, as a kill would.
                // Recovery must empty the stage folder instead.
                ops.Kill();
                journal.KeepForRecovery();
                continue;
            }
            tool.CleanUp();
            EXPECT_EQ(Snapshot(Dest), installed);
        }
    }
    TSystemFileOps ops;
    // One journal is left, the killed run's; the other run's journal was removed by its
    // destructor.
    EXPECT_EQ(TInstallJournal::RecoverAll(State, ops), 1);
    EXPECT_EQ(Snapshot(Dest), installed);
}

TEST(FileRoutines, FailuresCarryTheirMessages)
{
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    Put(a, "a");
    Put(b, "b");
    int error = 0;
    const auto folder = TBeneathFolder::Open(dir.path(), &error);
    ASSERT_TRUE(folder);
    const auto sys = TBeneathFolder::Open("/sys", &error);
    ASSERT_TRUE(sys);
    auto at = [&](const QString& relative) { return TBeneathPath{folder.get(), relative, dir.filePath(relative)}; };
    auto message = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const EVorqError& error) {
            return error.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { RenameFileOrFail(at("a"), at("b")); }),
              QStringLiteral("Nie można zmienić nazwy pliku: \"") + a + "\" na \"" + b + "\"");
    EXPECT_EQ(Get(b), "b"); // never replaced
    EXPECT_EQ(message([&] { DeleteFileOrFail(at("none")); }),
              QStringLiteral("Nie można usunąć pliku: ") + dir.filePath("none"));
    // x does not exist, and only one folder level is made, so x/y fails.
    EXPECT_EQ(message([&] { CreateFolderOrFail(at("x/y")); }),
              QStringLiteral("Nie można utworzyć folderu: ") + dir.filePath("x/y"));
    // The cause follows, as for a move; sysfs refuses new folders to root and users alike.
    EXPECT_EQ(message([&] {
                  CreateFolderOrFail(TBeneathPath{sys.get(), "vorq-test", "/sys/vorq-test"});
              }),
              QStringLiteral("Nie można utworzyć folderu: /sys/vorq-test: brak uprawnień"));
    // The hidden stage folder is never named: the program folder is.
    EXPECT_EQ(message([&] { CreateStageFolderOrFail(at(".vorq-stage-1")); }), QString());
    // The first call made the stage folder (no message); the second finds it already there, and
    // its message names only the program folder.
    EXPECT_EQ(message([&] { CreateStageFolderOrFail(at(".vorq-stage-1")); }),
              QStringLiteral("Nie można zapisać plików w folderze: ") + dir.path());
    EXPECT_EQ(message([&] {
                  // A null root fails before anything is opened, so no cause follows the message.
                  MoveFileOrFail(TMoveSource{nullptr, "a", a, nullptr}, b);
              }),
              QStringLiteral("Nie udało się przenieść pliku z \"") + a + "\" do \"" + b + "\"");
}

// A rename or deletion refused by an immutable or append-only file names its
// cause, as the other steps do.
TEST(FileRoutines, StepsRefusedByAFileAttributeNameTheCause)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting the attributes needs root";
    QTemporaryDir dir;
    int error = 0;
    const auto folder = TBeneathFolder::Open(dir.path(), &error);
    ASSERT_TRUE(folder);
    // An immutable or append-only file cannot be renamed or unlinked, even by root; both must give
    // the permission cause.
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        const QString file = dir.filePath("locked");
        Put(file, "old");
        test::TScopedFileAttribute attribute(file, flag);
        if (!attribute.IsSet())
            GTEST_SKIP() << "the file system keeps no such attribute";
        QString message;
        try {
            RenameFileOrFail(TBeneathPath{folder.get(), "locked", file},
                             TBeneathPath{folder.get(), "locked.bak", file + ".bak"});
        } catch (const EVorqError& e) {
            message = e.Message();
        }
        const auto refusal = [](const std::function<void()>& step) {
            try {
                step();
            } catch (const EVorqError& e) {
                return e.Message();
            }
            return QString();
        };
        const QString deleted = refusal([&] { DeleteFileOrFail(TBeneathPath{folder.get(), "locked", file}); });
        TSystemFileOps ops;
        ops.OpenDestination(dir.path());
        const QString discarded = refusal([&] { ops.Discard(file); });
        // The attribute is cleared before checking, so the file can be removed for the next flag.
        ASSERT_TRUE(attribute.Clear());
        EXPECT_EQ(message,
                  QStringLiteral("Nie można zmienić nazwy pliku: \"") + file + "\" na \"" + file +
                      ".bak\": brak uprawnień")
            << flag;
        EXPECT_EQ(deleted, QStringLiteral("Nie można usunąć pliku: ") + file + ": brak uprawnień") << flag;
        EXPECT_EQ(discarded, QStringLiteral("Nie można usunąć pliku: ") + file + ": brak uprawnień") << flag;
        ASSERT_TRUE(QFile::remove(file));
    }
}

// A state folder with no room left: the journal's message says so, and the
// journal that could not be written is gone at once.
TEST(InstallJournal, FullStateFolderNamesTheCauseAndLeavesNoJournal)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    QTemporaryDir dir;
    const QString state = dir.filePath("state");
    QDir().mkpath(state);
    // A 16 KiB owner-only tmpfs mounted on the state folder, so it can be filled quickly.
    if (::mount("tmpfs", QFile::encodeName(state).constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        GTEST_SKIP() << "no tmpfs may be mounted here: " << std::strerror(errno);
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(state).constData(), MNT_DETACH); });
    {
        QFile filler(state + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes 4 KiB blocks until a write or flush fails, leaving no room for the journal's
        // first line.
        while (filler.write(block) == block.size() && filler.flush()) {}
    }
    QString message;
    try {
        TInstallJournal journal(state, dir.filePath("prog"));
    } catch (const EVorqError& e) {
        message = e.Message();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Nie można zapisać pliku: .*/install-[^/]*\\.journal: brak "
                                                  "miejsca na dysku$"))
                    .match(message)
                    .hasMatch())
        << message.toStdString();
    EXPECT_EQ(QDir(state).entryList({QStringLiteral("install-*")}, QDir::Files), QStringList());
}

namespace {

// Another user's move inside a program folder she owns: path goes aside and
// a link to target takes its place.
void SwapForLink(const QString& path, const QString& target)
{
    // The folder's contents stay reachable at path + "-away".
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(path + "-away").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

TSnapshot Without(TSnapshot snapshot, const QString& prefix)
{
    // Drops every entry whose path starts with prefix. For example, "new" removes "new", "new/f0"
    // and also "new-away".
    std::erase_if(snapshot, [&](const auto& entry) { return entry.first.startsWith(prefix); });
    return snapshot;
}

} // namespace

// The folder an install created becomes a link to a folder of root's whose
// files have the same names once some files are in: the next move fails, the
// rollback never deletes through the link, and the files placed before the
// swap go with it from where the folder lies now.
TEST_F(Installer, CreatedFolderSwappedForALinkIsNeverFollowedByTheRollback)
{
    FiveFileTree();
    const QString outside = FDir.filePath("root-owned");
    // Six new files under new/, and six files of the same names in the outside folder.
    for (int i = 0; i < 6; ++i) {
        Put(Source + QStringLiteral("/new/f%1").arg(i), "new");
        Put(outside + QStringLiteral("/f%1").arg(i), "root's");
    }
    const TSnapshot outsideBefore = Snapshot(outside), destBefore = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    const bool root = ::geteuid() == 0; // reaching the moved folder by its handle needs root
    TInjectingOps ops;
    int moves = 0;
    // Before the fourth move into new/, new is moved aside and replaced by a link to outside; that
    // move must not go through the link.
    ops.BeforeStep = [&](const QString& what) {
        if (what.startsWith("move " + Source + "/new/") && ++moves == 4)
            SwapForLink(Dest + "/new", outside);
    };
    TInstallJournal journal(State, Dest);
    try {
        TVorqUpdateTool::Update(Source, Dest, ops, manifest, &journal);
        ADD_FAILURE() << "installed";
    } catch (const EVorqError& error) {
        EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Nie udało się przenieść pliku z \"") + Source + "/new/"))
            << error.what();
        if (root) {
            EXPECT_FALSE(error.Message().contains(QStringLiteral("Wycofanie zmian nie powiodło się"))) << error.what();
        }
    }
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    TSystemFileOps recovery;
    EXPECT_EQ(TInstallJournal::RecoverAll(State, recovery), 1);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    // Without(…, "new") also drops new-away, which holds what is left of the moved folder.
    EXPECT_EQ(Without(Snapshot(Dest), "new"), destBefore);
    if (root) {
        EXPECT_EQ(Snapshot(Dest + "/new-away"), TSnapshot()); // the files placed before the swap went
    }
}

// An update with a file changed after signing fails while staging; as the
// stage folder is removed, the program folder (hers) becomes a link to a
// folder of root's that holds a folder of the stage folder's name.
TEST_F(Installer, ProgramFolderSwappedForALinkWhileTheStageFolderIsRemoved)
{
    FiveFileTree();
    const TSnapshot destBefore = Snapshot(Dest);
    TUpdateManifest manifest = Manifest();
    manifest.Files.back().Sha256 = TSha256::Of("other");
    const QString tampered = Source + "/" + manifest.Files.back().Path;
    const QString outside = FDir.filePath("root-owned");
    TSnapshot outsideBefore;
    TInjectingOps ops;
    bool swapped = false;
    ops.BeforeStep = [&](const QString& what) {
        if (what != "remove stage folder" || swapped)
            return;
        swapped = true;
        // Builds outside so that following the link would find a folder with the stage folder's
        // name holding etc/passwd.
        Put(outside + "/" + QFileInfo(ops.Stage()).fileName() + "/etc/passwd", "root's");
        Put(outside + "/a.dll", "root's");
        outsideBefore = Snapshot(outside);
        // The program folder itself becomes a link to outside, just before the stage folder is
        // removed.
        SwapForLink(Dest, outside);
    };
    try {
        Install(ops, manifest);
        ADD_FAILURE() << "installed";
    } catch (const EVorqError& error) {
        EXPECT_EQ(error.Message(), TamperedFileMessage(tampered));
    }
    ASSERT_TRUE(swapped);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    // The real program folder, now at Dest-away, is as before, with its stage folder removed.
    EXPECT_EQ(Snapshot(Dest + "-away"), destBefore); // its stage folder gone
}

// The same failed update; the user renames the stage folder away and puts a
// folder of root's that she cannot delete in its place, and inside the stage
// folder swaps a folder for a link once its removal has begun. What took the
// stage folder's name stays; the stage folder is emptied through its own
// descriptors, the swapped folder failing the removal, never followed.
TEST_F(Installer, StageFolderSwappedDuringItsRemovalLeavesWhatTookItsName)
{
    FiveFileTree();
    TUpdateManifest manifest = Manifest();
    manifest.Files.back().Sha256 = TSha256::Of("other");
    const QString tampered = Source + "/" + manifest.Files.back().Path;
    const QString outside = FDir.filePath("root-owned");
    Put(outside + "/etc/passwd", "root's");
    Put(outside + "/etc/deep/shadow", "root's");
    const TSnapshot outsideBefore = Snapshot(outside);
    for (int i = 0; i < 20; ++i)
        Put(Dest + QStringLiteral("/b/file-%1").arg(i), "another program's");
    const TSnapshot otherBefore = Snapshot(Dest + "/b");
    TInjectingOps ops;
    bool replaced = false, swapped = false;
    ops.BeforeStep = [&](const QString& what) {
        if (what != "remove stage folder" || replaced)
            return;
        replaced = true;
        const QString stage = ops.Stage();
        // The stage folder gets nested files, is renamed to "taken", and another program's folder
        // b takes the stage folder's name.
        Put(stage + "/etc/passwd", "staged");
        Put(stage + "/etc/deep/shadow", "staged");
        ASSERT_EQ(::rename(QFile::encodeName(stage).constData(), QFile::encodeName(Dest + "/taken").constData()), 0);
        ASSERT_EQ(::rename(QFile::encodeName(Dest + "/b").constData(), QFile::encodeName(stage).constData()), 0);
    };
    // Runs while the renamed stage folder is being emptied: just before "deep" is opened, it is
    // swapped for a link to outside.
    ops.Real().BeforeStageFolderOpened = [&](int, const char* name) {
        if (!swapped && std::strcmp(name, "deep") == 0) {
            swapped = true;
            SwapForLink(Dest + "/taken/etc/deep", outside);
        }
    };
    try {
        Install(ops, manifest);
        ADD_FAILURE() << "installed";
    } catch (const EVorqError& error) {
        EXPECT_EQ(error.Message(), TamperedFileMessage(tampered)); // the removal's failure is logged
    }
    ASSERT_TRUE(replaced);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(Snapshot(outside), outsideBefore);
    // The folder that took the stage folder's name keeps all of b's files.
    EXPECT_EQ(Snapshot(ops.Stage()), otherBefore);
    EXPECT_FALSE(QFileInfo::exists(Dest + "/taken/etc/passwd")); // the stage folder's own files went
}

// The state folder fills up as the install writes its record: the record
// stays as it was, so the rollback has nothing to put back and the reply
// says only what failed.
TEST_F(Installer, FullStateFolderAtTheRecordRollsBackWithoutARollbackFailure)
{
    FiveFileTree();
    const QString record = State + "/installed-test";
    Put(record, "old record");
    const TSnapshot destBefore = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; with the signal
    // ignored, the write fails instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    bool full = false;
    TInjectingOps ops;
    ops.BeforeStep = [&](const QString& what) {
        if (what == "record " + record && !full) {
            full = true; // no file grows beyond 4 bytes from here on
            struct rlimit small = saved;
            // Only the soft limit is lowered, so setrlimit can put the saved limit back.
            small.rlim_cur = 4;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
    };
    {
        TInstallJournal journal(State, Dest);
        TVorqUpdateTool tool(ops, manifest, &journal);
        tool.SetRecord(TPlannedRecord{record, "new record", QByteArray("old record")});
        QString message;
        try {
            tool.PerformUpdate(Source, Dest);
        } catch (const EVorqError& error) {
            message = error.Message();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The message carries no cause text. Because the record was never changed, the rollback
        // has nothing to fail on.
        EXPECT_EQ(message, QStringLiteral("Nie można zapisać pliku: ") + record);
    }
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(full);
    EXPECT_EQ(Get(record), "old record");
    EXPECT_EQ(Snapshot(Dest), destBefore);
    EXPECT_EQ(QDir(State).entryList({"*.journal"}, QDir::Files), QStringList()); // nothing left to recover
}

TEST(InstallLocks, OverlappingFoldersWaitOthersDoNot)
{
    std::atomic<bool> nestedIn{false}, otherIn{false};
    std::thread nested, other;
    {
        TInstallLock lock(QStringLiteral("/opt/app"));
        nested = std::thread([&] {
            // Lies inside /opt/app, so it waits until the outer lock is released.
            TInstallLock inner(QStringLiteral("/opt/app/sub/"));
            nestedIn = true;
        });
        other = std::thread([&] {
            // Shares the letters of /opt/app but not the separator, so it does not overlap and
            // gets in at once.
            TInstallLock unrelated(QStringLiteral("/opt/application"));
            otherIn = true;
        });
        other.join();
        EXPECT_TRUE(otherIn.load());
        // Gives the nested thread time in which it would have taken the lock had it not waited.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(nestedIn.load());
    }
    nested.join();
    EXPECT_TRUE(nestedIn.load());
}

TEST(InstallLocks, DoubledSeparatorsNameTheSameFolder)
{
    const struct {
        const char *A, *B;
        bool Overlap;
    } cases[] = {
        {"/opt/app", "/opt/app", true},
        {"/opt/app//", "/opt/app/sub", true},
        {"/opt//app", "/opt/app/", true},
        {"/opt/app/", "/opt/app//sub//", true},
        {"/opt/app//", "/opt/application", false},
        {"/opt//app", "/opt/apple/", false},
    };
    for (const auto& c : cases) {
        // Each pair is checked in both orders, since overlap must not depend on which folder is
        // locked first.
        EXPECT_EQ(InstallFoldersOverlap(QString::fromLatin1(c.A), QString::fromLatin1(c.B)), c.Overlap)
            << c.A << " " << c.B;
        EXPECT_EQ(InstallFoldersOverlap(QString::fromLatin1(c.B), QString::fromLatin1(c.A)), c.Overlap)
            << c.B << " " << c.A;
    }
}

namespace {

// A tree of folders "d<i>/sub", each with a file: new and replaced files,
// and folders that exist and folders to create.
void PutLargeTree(const QString& source, const QString& dest, int topFolders)
{
    // Each i adds two folders, d<i> and d<i>/sub, so 300 gives 600 folders. Odd i also have an old
    // file to replace.
    for (int i = 0; i < topFolders; ++i) {
        const QString name = QStringLiteral("d%1/sub/f").arg(i);
        Put(source + "/" + name, "new " + name.toUtf8());
        if (i % 2)
            Put(dest + "/" + name, "old");
    }
}

} // namespace

TEST_F(Installer, ConcurrentInstallsOfLargeTreesShareTheDescriptors)
{
    constexpr int Installs = 3;
    std::vector<QString> sources, dests;
    for (int n = 0; n < Installs; ++n) {
        sources.push_back(FDir.filePath(QStringLiteral("upd%1").arg(n)));
        dests.push_back(FDir.filePath(QStringLiteral("prog%1").arg(n)));
        QDir().mkpath(dests.back());
        PutLargeTree(sources.back(), dests.back(), 300); // 600 folders
    }
    std::vector<TUpdateManifest> manifests(Installs);
    std::vector<TSnapshot> expected(Installs);
    for (int n = 0; n < Installs; ++n) {
        manifests[n].Files = ScanManifestTree(sources[n], &manifests[n].Folders);
        expected[n] = Snapshot(sources[n]);
    }
    // Three installs of 600 folders each run under a limit of 1024 descriptors, fewer than their
    // folders together.
    const TScopedDescriptorLimit limit(1024);
    ASSERT_TRUE(limit.Set());
    std::vector<QString> failures(Installs);
    {
        std::vector<std::thread> installs;
        for (int n = 0; n < Installs; ++n)
            installs.emplace_back([&, n] {
                try {
                    TSystemFileOps ops;
                    // Each thread writes its own journal; UUID names keep them apart in the one
                    // state folder.
                    TInstallJournal journal(State, dests[n]);
                    TVorqUpdateTool::Update(sources[n], dests[n], ops, manifests[n], &journal);
                } catch (const EVorqError& error) {
                    failures[n] = error.Message();
                }
            });
        for (std::thread& install : installs)
            install.join();
    }
    for (int n = 0; n < Installs; ++n) {
        EXPECT_EQ(failures[n], QString()) << n;
        EXPECT_EQ(Snapshot(dests[n]), expected[n]) << n;
    }
    // Every install removed its journal.
    EXPECT_EQ(QDir(State).entryList({"*.journal"}, QDir::Files), QStringList());
}

TEST_F(Installer, NoDescriptorLeftFailsCleanlyAndNamesTheCause)
{
    PutLargeTree(Source, Dest, 300);
    const TSnapshot before = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    const TScopedDescriptorLimit limit(1024);
    ASSERT_TRUE(limit.Set());
    std::vector<UniqueFd> taken; // every descriptor left, from the making of d100/sub on
    // UBSan checks an object's type by probing its memory through a pipe, which
    // it cannot make with no descriptor left: its cache learns the error's type
    // before.
    (void)EVorqError(QString()).Message();
    TInjectingOps ops;
    ops.BeforeStep = [&](const QString& what) {
        // When d100/sub is about to be made, every remaining descriptor is taken, so that step
        // fails for lack of descriptors.
        if (what == "create " + Dest + "/d100/sub")
            for (;;) {
                UniqueFd fd = OpenFd("/dev/null", O_RDONLY | O_CLOEXEC);
                if (!fd.Valid())
                    break;
                taken.push_back(std::move(fd));
            }
    };
    QString message;
    try {
        Install(ops, manifest);
    } catch (const EVorqError& error) {
        message = error.Message();
    }
    const std::size_t held = taken.size();
    // The descriptors are released before the checks, so the snapshots below can open folders
    // again.
    taken.clear();
    ASSERT_GT(held, 0u);
    EXPECT_EQ(message,
              QStringLiteral("Nie można utworzyć folderu: ") + Dest +
                  QStringLiteral("/d100/sub: zbyt wiele otwartych plików"));
    EXPECT_EQ(Snapshot(Dest), before);
    // The rollback finished, so no journal is left for recovery.
    EXPECT_EQ(QDir(State).entryList({"*.journal"}, QDir::Files), QStringList());
}

// The owner turns a subfolder into a link once the install stands: its
// backups cannot be reached, and the reply is no success.
TEST_F(Installer, BackupThatCannotBeTakenOutFailsTheReply)
{
    FiveFileTree();
    const TUpdateManifest manifest = Manifest();
    TInjectingOps ops;
    bool swapped = false;
    ops.BeforeStep = [&](const QString& what) {
        // Before the first backup deletion in sub, sub is moved to sub.moved and a link takes its
        // name.
        if (what.startsWith("delete " + Dest + "/sub/") && !swapped) {
            swapped = true;
            ASSERT_TRUE(QDir().rename(Dest + "/sub", Dest + "/sub.moved"));
            ASSERT_TRUE(QFile::link(Dest + "/sub.moved", Dest + "/sub"));
        }
    };
    QString message;
    try {
        Install(ops, manifest);
    } catch (const EVorqError& error) {
        message = error.Message();
    }
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nie można usunąć pliku: ") + Dest + "/sub/") &&
                message.endsWith(QStringLiteral(".bak: folder na ścieżce zastąpiono innym plikiem")))
        << message.toStdString();
    EXPECT_EQ(Get(Dest + "/a.dll"), "new a.dll");
    // The new file, reached through the moved folder, shows that the install stood although the
    // reply failed.
    EXPECT_EQ(Get(Dest + "/sub.moved/d.dll"), "new sub/d.dll");
}

// The owner moves a subfolder out of the tree before the commit, after root
// put files into it: the install rolls back, and what it made in the moved
// folder goes with it.
TEST_F(Installer, SubfolderMovedOutBeforeTheCommitIsRolledBackWhereItLies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "reaching a moved folder by its handle needs root";
    FiveFileTree();
    Put(Source + "/sub/new.dll", "new file");
    Put(Source + "/fresh/x.dll", "new x");
    const QString record = State + "/installed-test";
    Put(record, "old record");
    const TSnapshot before = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    const QString outside = FDir.filePath("outside");
    // sub existed before the install; fresh is created by it.
    for (const QString& moved : {QStringLiteral("sub"), QStringLiteral("fresh")}) {
        SCOPED_TRACE(moved.toStdString());
        RestoreTree(Dest, before);
        QDir(outside).removeRecursively();
        TInjectingOps ops;
        bool done = false;
        ops.BeforeStep = [&](const QString& what) {
            // The folder is moved just before the record write, which comes before the commit
            // point.
            if (what == "record " + record && !done) {
                done = true;
                ASSERT_TRUE(QDir().rename(Dest + "/" + moved, outside));
            }
        };
        QString message;
        {
            TInstallJournal journal(State, Dest);
            TVorqUpdateTool tool(ops, manifest, &journal);
            tool.SetRecord(TPlannedRecord{record, "new record", QByteArray("old record")});
            try {
                tool.PerformUpdate(Source, Dest);
            } catch (const EVorqError& error) {
                message = error.Message();
            }
        }
        EXPECT_EQ(message, QStringLiteral("Folder przeniesiono w trakcie instalacji: ") + Dest + "/" + moved);
        TSnapshot expected;
        for (const auto& [path, bytes] : before)
            if (path != moved && !path.startsWith(moved + "/"))
                expected[path] = bytes;
        EXPECT_EQ(Snapshot(Dest), expected);
        TSnapshot movedBefore;
        for (const auto& [path, bytes] : before)
            if (path.startsWith(moved + "/"))
                movedBefore[path.mid(moved.size() + 1)] = bytes;
        EXPECT_EQ(Snapshot(outside), movedBefore); // the old files, and nothing of root's
        EXPECT_EQ(Get(record), "old record");
        EXPECT_EQ(QDir(State).entryList({"*.journal"}, QDir::Files), QStringList());
        // Refill the source for the next case, since the install moved files out of it.
        RestoreTree(Source, {});
        FiveFileTree();
        Put(Source + "/sub/new.dll", "new file");
        Put(Source + "/fresh/x.dll", "new x");
    }
}

// A program folder others may write (sticky, as a tmpfs is): a folder another
// user made in it before the install gets no file of root's, and one of its
// owner's does.
TEST_F(Installer, NoFileGoesIntoAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs other owners";
    // Two arbitrary uids: the program folder's owner and another user.
    constexpr uid_t Owner = 64101, Other = 64102;
    const auto own = [](const QString& path, uid_t uid, mode_t mode) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    const struct {
        uid_t LibOwner;
        mode_t LibMode;
        const char* Refusal; // nullptr: installed
    } cases[] = {
        {Other, 0755, "\" należy do innego użytkownika"},   {Owner, 0755, nullptr}, {0, 0755, nullptr},
        {Owner, 0777, "\" mogą zmieniać inni użytkownicy"}, {0, 01777, nullptr},
    };
    Put(Source + "/lib/x.so", "root's code");
    const TUpdateManifest manifest = Manifest();
    const TSnapshot sourceBefore = Snapshot(Source);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.LibOwner) + " " + std::to_string(c.LibMode));
        QDir(Dest).removeRecursively();
        QDir().mkpath(Dest + "/lib");
        // The program folder itself is writable by everyone and sticky.
        own(Dest, Owner, 01777);
        own(Dest + "/lib", c.LibOwner, c.LibMode);
        RestoreTree(Source, sourceBefore);
        QString message;
        try {
            TSystemFileOps ops;
            Install(ops, manifest);
        } catch (const EVorqError& error) {
            message = error.Message();
        }
        if (c.Refusal) {
            EXPECT_EQ(message,
                      QStringLiteral("Odmowa instalacji: folder \"") + Dest + "/lib" + QString::fromUtf8(c.Refusal));
            // A refusal leaves only the empty lib folder.
            EXPECT_EQ(Snapshot(Dest), (TSnapshot{{"lib", "/"}}));
        } else {
            EXPECT_EQ(message, QString());
            EXPECT_EQ(Get(Dest + "/lib/x.so"), "root's code");
        }
    }
}

// The owner moves the stage folder named in a journal away and puts a folder
// of hers at its name: the next start rolls back from the plan, leaves her
// folder, and the journal is resolved.
TEST_F(Installer, RecoveryWithAForeignFolderAtTheStageFolderNameResolvesTheJournal)
{
    FiveFileTree();
    const TSnapshot before = Snapshot(Dest);
    const TUpdateManifest manifest = Manifest();
    TInjectingOps probe;
    Install(probe, manifest);
    const int firstMove = static_cast<int>(
        std::find_if(probe.Log.begin(), probe.Log.end(), [](const QString& step) { return step.startsWith("move "); }) -
        probe.Log.begin());
    RestoreTree(Source, {});
    RestoreTree(Dest, before);
    FiveFileTree();
    QString stage;
    {
        TInjectingOps ops;
        // Moves and renames alternate, so firstMove + 2 is the second move. Killed right after it,
        // two files have been moved in.
        ops.FailAt = firstMove + 2; // killed with two files moved in
        ops.Crash = true;
        TInstallJournal journal(State, Dest);
        try {
            TVorqUpdateTool::Update(Source, Dest, ops, manifest, &journal);
            ADD_FAILURE() << "no crash";
        } catch (const TCrash&) {
            journal.KeepForRecovery();
        }
        stage = ops.Stage();
    }
    // The stage folder is moved aside, and a folder of hers with her own file takes its name.
    ASSERT_TRUE(QDir().rename(stage, Dest + "/moved-stage"));
    Put(stage + "/hers.txt", "hers");
    TSystemFileOps ops;
    EXPECT_EQ(TInstallJournal::RecoverAll(State, ops), 1);
    TSnapshot after = Snapshot(Dest);
    EXPECT_EQ(Without(Without(after, "moved-stage"), QFileInfo(stage).fileName()), before);
    EXPECT_EQ(Get(stage + "/hers.txt"), "hers");
    EXPECT_EQ(QDir(State).entryList({"*.journal"}, QDir::Files), QStringList());
    // A second recovery finds no journal to replay.
    EXPECT_EQ(TInstallJournal::RecoverAll(State, ops), 0);
}
