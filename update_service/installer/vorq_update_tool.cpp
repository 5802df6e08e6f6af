#include "vorq_update_tool.h"

#include "vorq_error.h"

#include <algorithm>
#include <exception>


namespace vorq {

namespace {

QString WithSeparator(const QString& folder)
{
    QString result = folder;
    while (result.endsWith(QLatin1Char('/')) && result.size() > 1)
        result.chop(1);
    return result + QLatin1Char('/');
}

const QString BackupSuffix = QStringLiteral(".bak");

QString MessageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EVorqError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QString();
    }
}

// Files whose journal notes go to disk with one sync.
constexpr qsizetype JournalBatch = 256;

} // namespace

TVorqUpdateTool::TVorqUpdateTool(IUpdateFileOps& ops, const TUpdateManifest& manifest, TInstallJournal* journal)
    : FOps(ops), FManifest(manifest), FJournal(journal)
{
}

void TVorqUpdateTool::Update(const QString& ASourceDir, const QString& ADestinationDir, IUpdateFileOps& ops,
                             const TUpdateManifest& manifest, TInstallJournal* journal)
{
    TVorqUpdateTool tool(ops, manifest, journal);
    tool.PerformUpdate(ASourceDir, ADestinationDir);
}

void TVorqUpdateTool::PerformUpdate(const QString& ASourceDir, const QString& ADestinationDir)
{
    FTempFolder = WithSeparator(ASourceDir);
    FProgramFiles = WithSeparator(ADestinationDir);
    FExtractedFiles.clear();
    FFolderEntries.clear();
    FFileTargets.clear();
    FBackups.clear();
    try {
        ListSourceEntries();
        CheckAgainstManifest();
        InstallEntries();
        if (FJournal) {
            FOps.SyncFolder(FProgramFiles);
            FJournal->NoteCommitted();
        }
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        try {
            RestoreBackups();
        } catch (const EVorqError& rollback) {
            if (FJournal)
                FJournal->KeepForRecovery();
            // Both errors count: what failed, and that the old files are not all back.
            throw EVorqError(MessageOf(first) + QStringLiteral(". Wycofanie zmian nie powiodło się: ") + rollback.Message());
        } catch (...) {
            if (FJournal)
                FJournal->KeepForRecovery();
            throw;
        }
        throw;
    }
    // Every file is in place: from here on the install stands.
    DeleteBackups();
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
    std::size_t files = 0, folders = 0;
    for (const QString& entry : FExtractedFiles) {
        if (IsFolderEntry(entry)) {
            ++folders;
            if (!FManifest.HasFolder(Relative(entry)))
                throw EVorqError(QStringLiteral("Folder nie zgadza się z podpisem aktualizacji: ") + entry);
            continue;
        }
        ++files;
        FFileTargets.insert(DestinationPath(entry));
        if (!FManifest.FindFile(Relative(entry)))
            throw EVorqError(QStringLiteral("Plik nie zgadza się z podpisem aktualizacji: ") + entry);
    }
    if (files != FManifest.Files.size() || folders != FManifest.Folders.size())
        throw EVorqError(QStringLiteral("Pliki aktualizacji nie zgadzają się z podpisem: ") + FTempFolder);
}

void TVorqUpdateTool::InstallEntries()
{
    qsizetype noted = 0; // entries below this index are in the journal
    for (qsizetype i = 0; i < FExtractedFiles.size(); ++i) {
        const QString& entry = FExtractedFiles[i];
        const QString target = DestinationPath(entry);
        if (IsFolderEntry(entry)) {
            if (FOps.Kind(target) != EPathKind::Folder)
                FOps.CreateFolder(target);
            continue;
        }
        if (i >= noted) {
            noted = std::min(FExtractedFiles.size(), i + JournalBatch);
            NoteBatch(i, noted);
        }
        ReplaceFile(entry, target);
    }
}

// Notes the backups and new files of the entries [from, to) before any of
// them is touched, so that one sync covers them all.
void TVorqUpdateTool::NoteBatch(qsizetype from, qsizetype to)
{
    if (!FJournal)
        return;
    for (qsizetype i = from; i < to; ++i) {
        const QString& entry = FExtractedFiles[i];
        if (IsFolderEntry(entry))
            continue;
        const QString target = DestinationPath(entry);
        if (FOps.Kind(target) == EPathKind::File)
            FJournal->NoteBackup(target, BackupPath(target), FOps.Identity(target));
        FJournal->NoteNewFile(target);
    }
    FJournal->Sync();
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

void TVorqUpdateTool::ReplaceFile(const QString& source, const QString& target)
{
    const QString backup = BackupPath(target);
    if (backup == target + BackupSuffix && FOps.Kind(backup) == EPathKind::File)
        FOps.DeleteFile(backup); // left by an earlier install
    if (FOps.Kind(target) == EPathKind::File) {
        FOps.RenameFile(target, backup);
        FBackups[target] = backup;
    }
    const TManifestFile* expected = FManifest.FindFile(Relative(source));
    if (!expected)
        throw EVorqError(QStringLiteral("Plik nie zgadza się z podpisem aktualizacji: ") + source);
    FOps.MoveFile(Relative(source), source, target, *expected);
}

void TVorqUpdateTool::DeleteBackups()
{
    for (const QString& entry : FExtractedFiles) {
        auto backup = FBackups.find(DestinationPath(entry));
        if (backup == FBackups.end())
            continue;
        try {
            FOps.DeleteFile(backup->second);
        } catch (const EVorqError&) {
            // the backup stays beside the new file
        }
    }
}

void TVorqUpdateTool::RestoreBackups()
{
    for (const QString& entry : FExtractedFiles) {
        const QString target = DestinationPath(entry);
        auto backup = FBackups.find(target);
        if (backup == FBackups.end() || FOps.Kind(backup->second) != EPathKind::File)
            continue;
        if (FOps.Kind(target) != EPathKind::Missing)
            FOps.DeleteFile(target);
        FOps.RenameFile(backup->second, target);
    }
}

} // namespace vorq
