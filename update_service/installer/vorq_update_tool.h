#pragma once
// Installs an unpacked update folder into a program folder. Every file is
// first read and checked into a stage folder inside the program folder, so a
// refused update leaves the program folder as it was; then missing folders
// are created, each replaced file is kept as "<name>.bak" and the staged
// file renamed into its place; a failure renames the backups back.

#include "install_journal.h"
#include "update_file_ops.h"
#include "update_manifest.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace vorq {

class TVorqUpdateTool {
public:
    // ops carries out every file step; each file installed must match
    // manifest; journal (may be null) records the install for crash recovery.
    TVorqUpdateTool(IUpdateFileOps& ops, const TUpdateManifest& manifest, TInstallJournal* journal);

    // Creates a tool, runs PerformUpdate and frees it; the error passes on.
    static void Update(const QString& ASourceDir, const QString& ADestinationDir, IUpdateFileOps& ops,
                       const TUpdateManifest& manifest, TInstallJournal* journal);

    void PerformUpdate(const QString& ASourceDir, const QString& ADestinationDir);

    const QStringList& ExtractedFiles() const { return FExtractedFiles; }

private:
    // A file entry on its way: the stage file it is read into and the plan.
    struct TFileStep {
        QString Entry;
        QString StageName;
        const TManifestFile* Expected = nullptr;
        TPlannedFile Plan;
    };

    void ListSourceEntries();
    void ScanFolder(const QString& folder);
    void CheckAgainstManifest();
    void PlanFiles();
    void StageFiles();
    void NotePlan();
    void InstallEntries();
    void ReplaceFile(const TFileStep& step);
    QString DestinationPath(const QString& entry) const;
    QString Relative(const QString& entry) const;
    QString BackupPath(const QString& target) const;
    void DeleteBackups();
    void RestoreBackups();
    void RemoveStage();
    void RemoveSources();
    bool IsFolderEntry(const QString& entry) const;
    // Runs work(i) for i in [0, count) on up to threads threads; every
    // failure is kept and the one of the lowest i raised (work past a
    // failure is skipped when stopOnFailure).
    static void RunOnPool(std::size_t count, int threads, bool stopOnFailure,
                          const std::function<void(std::size_t)>& work);

    IUpdateFileOps& FOps;
    const TUpdateManifest& FManifest;
    TInstallJournal* FJournal;
    QString FTempFolder;
    QString FProgramFiles;
    QString FStageFolder;                    // empty until created
    QStringList FExtractedFiles;
    QSet<QString> FFolderEntries;            // the entries that are folders
    QSet<QString> FFileTargets;              // targets of the file entries
    std::vector<TFileStep> FFiles;           // the file entries in list order
    std::map<QString, QString> FBackups;     // target -> backup made by this run
};

} // namespace vorq
