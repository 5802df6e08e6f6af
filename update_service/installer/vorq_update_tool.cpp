#include "vorq_update_tool.h"

#include "folder_separator.h"
#include "installer_log.h"
#include "parallel_work.h"
#include "vorq_error.h"

#include <QUuid>

#include <algorithm>

#include <exception>
#include <memory>
#include <system_error>

namespace vorq {

namespace {

const QString BackupSuffix = QStringLiteral(".bak");

// Never empty: a failure without a text of its own is named as unknown.
QString MessageOf(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const EVorqError& e) {
        text = e.Message();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {}
    return text.isEmpty() ? QStringLiteral("Nieznany błąd instalacji") : text;
}

} // namespace

TVorqUpdateTool::TVorqUpdateTool(IUpdateFileOps& ops, const TUpdateManifest& manifest, TInstallJournal* journal)
    : FOps(ops), FManifest(manifest), FJournal(journal)
{}

TVorqUpdateTool::~TVorqUpdateTool()
{
    if (FCleanUpPending)
        CleanUp();
}

void TVorqUpdateTool::Update(const QString& ASourceDir, const QString& ADestinationDir, IUpdateFileOps& ops,
                             const TUpdateManifest& manifest, TInstallJournal* journal)
{
    TVorqUpdateTool tool(ops, manifest, journal);
    tool.PerformUpdate(ASourceDir, ADestinationDir);
}

void TVorqUpdateTool::PerformUpdate(const QString& ASourceDir, const QString& ADestinationDir)
{
    Install(ASourceDir, ADestinationDir);
    CleanUp();
}

void TVorqUpdateTool::Install(const QString& ASourceDir, const QString& ADestinationDir)
{
    FTempFolder = WithTrailingSeparator(ASourceDir);
    FProgramFiles = WithTrailingSeparator(ADestinationDir);
    FStageFolder.clear();
    FExtractedFiles.clear();
    FFolderEntries.clear();
    FFileTargets.clear();
    FFiles.clear();
    FBackups.clear();
    FNewFolders.clear();
    FCreatedFolders.clear();
    FPlaced.clear();
    FRecordTouched = false;
    FCleanUpPending = false;
    try {
        ListSourceEntries();
        CheckAgainstManifest();
        FOps.OpenDestination(FProgramFiles);
        PlanFiles();
        StageFiles();
        {
            // Every file is read in and checked: what the update folder held
            // goes while the files are moved in, and before the sync, so that
            // its data never has to reach the disk.
            std::unique_ptr<TWorkOnThread> removal;
            try {
                removal = std::make_unique<TWorkOnThread>([this] { RemoveSources(); });
            } catch (const std::system_error& error) {
                qCWarning(lcInstaller) << "update folder emptied before the files are moved in, no thread for it:"
                                       << error.what() << "errno" << error.code().value();
                RemoveSources(); // first the removal, then the rest
            }
            NotePlan();
            InstallEntries();
        }
        FOps.SyncFolder(FProgramFiles);
        if (!FRecord.File.isEmpty()) {
            FRecordTouched = true;
            FOps.WriteRecord(FRecord.File, FRecord.Bytes);
        }
        // Nothing outside: every folder used still lies where it was found.
        FOps.CheckFoldersInPlace();
        if (FJournal)
            FJournal->NoteCommitted();
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        FOps.HoldNoFolders(); // the rollback's steps never wait for a descriptor the install holds
        try {
            RollBack();
        } catch (const EVorqError& rollback) {
            if (FJournal)
                FJournal->KeepForRecovery();
            // Both errors count: what failed, and that the old files are not all back.
            throw EVorqError(MessageOf(first) + QStringLiteral(". Wycofanie zmian nie powiodło się: ") +
                             rollback.Message());
        } catch (...) {
            if (FJournal)
                FJournal->KeepForRecovery();
            throw;
        }
        try {
            RemoveStage();
        } catch (const EVorqError& error) {
            qCWarning(lcInstaller) << "stage folder left for the next start:" << error.Message();
            if (FJournal)
                FJournal->KeepForRecovery(); // the next start removes it
        }
        throw;
    }
    // Every file is in place and on disk: from here on the install stands.
    FCleanUpPending = true;
    DeleteBackups();
}

void TVorqUpdateTool::CleanUp()
{
    FCleanUpPending = false;
    try {
        RemoveStage();
    } catch (...) {
        qCWarning(lcInstaller) << "stage folder left for the next start:" << MessageOf(std::current_exception());
        if (FJournal)
            FJournal->KeepForRecovery(); // the next start removes it
    }
}

QString TVorqUpdateTool::Relative(const QString& entry) const
{
    return entry.mid(FTempFolder.size());
}

QString TVorqUpdateTool::DestinationPath(const QString& entry) const
{
    return FProgramFiles + Relative(entry);
}

bool TVorqUpdateTool::IsFolderEntry(const QString& entry) const
{
    return FFolderEntries.contains(entry);
}

void TVorqUpdateTool::ListSourceEntries()
{
    FOps.OpenSource(FTempFolder);
    ScanFolder(FTempFolder);
}

void TVorqUpdateTool::ScanFolder(const QString& folder)
{
    const QString relative = Relative(folder);
    for (const TDaemonEntry& item : FOps.ListSource(relative)) {
        const QString entry = folder + item.Name;
        if (item.Kind == EPathKind::Folder) {
            FExtractedFiles.append(entry);
            FFolderEntries.insert(entry);
            ScanFolder(entry + QLatin1Char('/'));
        } else if (item.Kind == EPathKind::File) {
            FExtractedFiles.append(entry);
        } else {
            throw EVorqError(QStringLiteral("Niedozwolony rodzaj pliku w aktualizacji: ") + entry);
        }
    }
}

void TVorqUpdateTool::CheckAgainstManifest()
{
    std::size_t folders = 0;
    for (const QString& entry : FExtractedFiles) {
        if (IsFolderEntry(entry)) {
            ++folders;
            if (!FManifest.HasFolder(Relative(entry)))
                throw EVorqError(QStringLiteral("Folder nie zgadza się z podpisem aktualizacji: ") + entry);
            continue;
        }
        FFileTargets.insert(DestinationPath(entry));
        const TManifestFile* expected = FManifest.FindFile(Relative(entry));
        if (!expected)
            throw EVorqError(QStringLiteral("Plik nie zgadza się z podpisem aktualizacji: ") + entry);
        TFileStep step;
        step.Entry = entry;
        step.StageName = QString::number(FFiles.size());
        step.Expected = expected;
        FFiles.push_back(std::move(step));
    }
    if (FFiles.size() != FManifest.Files.size() || folders != FManifest.Folders.size())
        throw EVorqError(QStringLiteral("Pliki aktualizacji nie zgadzają się z podpisem: ") + FTempFolder);
}

// Which folders are missing, what each file's target and backup will be;
// nothing is touched yet.
void TVorqUpdateTool::PlanFiles()
{
    FOps.NoteFolder(FProgramFiles);
    for (const QString& entry : FExtractedFiles) {
        if (!IsFolderEntry(entry))
            continue;
        const QString target = DestinationPath(entry);
        if (FOps.Kind(target) == EPathKind::Folder)
            FOps.NoteFolder(target);
        else
            FNewFolders.push_back(target);
    }
    for (TFileStep& step : FFiles) {
        step.Plan.Target = DestinationPath(step.Entry);
        step.Plan.Backup = BackupPath(step.Plan.Target);
        step.Plan.Identity = FOps.FileIdentity(step.Plan.Target);
    }
}

// Reads and checks every file into the stage folder, several at once; the
// program folder holds nothing new but the stage folder until all passed.
void TVorqUpdateTool::StageFiles()
{
    if (FFiles.empty())
        return;
    const QString stage = FProgramFiles +
        (FJournal ? FJournal->StageName()
                  : QStringLiteral(".vorq-stage-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    FOps.CreateStage(stage);
    FStageFolder = stage;
    RunInParallel(FFiles.size(), FOps.StagingThreads(), true, [this, &stage](std::size_t i) {
        TFileStep& step = FFiles[i];
        FOps.StageFile(Relative(step.Entry), step.Entry, step.StageName, step.Plan.Target, *step.Expected);
        step.Staged = FOps.Identity(stage + QLatin1Char('/') + step.StageName);
        if (step.Plan.Identity.isEmpty()) // a rename keeps it: what recovery may remove
            step.Plan.Placed = step.Staged;
    });
}

void TVorqUpdateTool::NotePlan()
{
    if (FJournal && (!FFiles.empty() || !FNewFolders.empty() || !FRecord.File.isEmpty())) {
        std::vector<TPlannedFile> plan;
        plan.reserve(FFiles.size());
        for (const TFileStep& step : FFiles)
            plan.push_back(step.Plan);
        FJournal->NotePlan(FStageFolder, plan, FNewFolders, FRecord);
    }
}

void TVorqUpdateTool::InstallEntries()
{
    for (const QString& folder : FNewFolders) {
        FOps.CreateFolder(folder);
        FCreatedFolders.push_back(folder);
        FOps.NoteFolder(folder);
    }
    for (const TFileStep& step : FFiles)
        ReplaceFile(step);
}

QString TVorqUpdateTool::BackupPath(const QString& target) const
{
    // A backup never takes the name of a file this install brings.
    const QString plain = target + BackupSuffix;
    if (!FFileTargets.contains(plain))
        return plain;
    for (int n = 1;; ++n) {
        const QString candidate = plain + QLatin1Char('.') + QString::number(n);
        if (!FFileTargets.contains(candidate) && FOps.Kind(candidate) == EPathKind::Missing)
            return candidate;
    }
}

void TVorqUpdateTool::ReplaceFile(const TFileStep& step)
{
    const QString& target = step.Plan.Target;
    const QString& backup = step.Plan.Backup;
    if (backup == target + BackupSuffix && FOps.Kind(backup) == EPathKind::File)
        FOps.DeleteFile(backup);         // left by an earlier install
    if (!step.Plan.Identity.isEmpty()) { // the program folder is locked: the plan holds
        FOps.RenameFile(target, backup);
        FBackups[target] = backup;
    }
    FOps.MoveStaged(step.StageName, step.Entry, target);
    FPlaced.insert(target);
}

void TVorqUpdateTool::DeleteBackups()
{
    std::vector<QString> backups;
    for (const TFileStep& step : FFiles) {
        const auto backup = FBackups.find(step.Plan.Target);
        if (backup != FBackups.end())
            backups.push_back(backup->second);
    }
    try {
        RunInParallel(backups.size(), FOps.RemovalThreads(), false, [&](std::size_t i) { FOps.Discard(backups[i]); });
    } catch (const EVorqError& error) {
        // The new files stand, but a backup is left: the reply says so, and
        // the next start tries again.
        qCWarning(lcInstaller) << "backup left in the program folder:" << error.Message();
        if (FJournal)
            FJournal->KeepForRecovery();
        throw;
    }
}

// Old files back under their names, then the new files and the folders this
// run created (deepest first) gone, then the record as it was.
void TVorqUpdateTool::RollBack()
{
    std::map<QString, bool> inPlace; // folder -> still where it was found
    for (const TFileStep& step : FFiles)
        RollBackFile(step, inPlace);
    for (auto folder = FCreatedFolders.rbegin(); folder != FCreatedFolders.rend(); ++folder) {
        if (!FOps.FolderInPlace(*folder)) { // moved away: emptied above, its name is no longer known
            qCWarning(lcInstaller) << "folder created by the install moved away, left:" << *folder;
            continue;
        }
        FOps.RemoveFolder(*folder);
    }
    if (FRecordTouched)
        FOps.WriteRecord(FRecord.File, FRecord.Previous);
}

void TVorqUpdateTool::RollBackFile(const TFileStep& step, std::map<QString, bool>& inPlace)
{
    const QString& target = step.Plan.Target;
    const auto backup = FBackups.find(target);
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    auto known = inPlace.find(folder);
    if (known == inPlace.end())
        known = inPlace.emplace(folder, FOps.FolderInPlace(folder)).first;
    if (!known->second) { // undone where the folder lies now
        if (FPlaced.contains(target) || backup != FBackups.end())
            FOps.UndoInMovedFolder(target, FPlaced.contains(target) ? step.Staged : QString(),
                                   backup != FBackups.end() ? backup->second : QString(), step.Plan.Identity);
        return;
    }
    if (backup == FBackups.end()) {
        if (FPlaced.contains(target))
            FOps.DeleteFile(target);
        return;
    }
    if (FOps.Kind(backup->second) != EPathKind::File)
        return;
    if (FOps.Kind(target) != EPathKind::Missing)
        FOps.DeleteFile(target);
    FOps.RenameFile(backup->second, target);
}

void TVorqUpdateTool::RemoveStage()
{
    if (FStageFolder.isEmpty())
        return;
    if (!FOps.RemoveStage(FStageFolder))
        qCWarning(lcInstaller) << "a folder not of this install stands at the stage folder's name, left in place:"
                               << FStageFolder;
    FStageFolder.clear();
}

// The source keeps its folders.
void TVorqUpdateTool::RemoveSources()
{
    try {
        RunInParallel(FFiles.size(), FOps.RemovalThreads(), false,
                      [this](std::size_t i) { FOps.RemoveSource(Relative(FFiles[i].Entry)); });
    } catch (...) {
        // what stays in the update folder is the caller's to delete
        qCWarning(lcInstaller) << "file left in the update folder:" << MessageOf(std::current_exception());
    }
}

} // namespace vorq
