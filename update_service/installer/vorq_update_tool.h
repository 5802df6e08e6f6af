#pragma once
// Installs an unpacked update folder into a program folder. Every file is
// first read and checked into a stage folder inside the program folder, so a
// refused update leaves the program folder as it was; then missing folders
// are created, each replaced file is kept as "<name>.bak" and the staged
// file renamed into its place; once every file is on disk the record file
// (the release installed) is written. A failure renames the backups back and
// removes the new files, the created folders and the record written. Once
// the install stands the backups leave the program folder; deleting them,
// which waits for the disk, may come after the caller has answered.

#include "install_journal.h"
#include "update_file_ops.h"
#include "update_manifest.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace vorq {

class TVorqUpdateTool {
public:
    // ops carries out every file step; each file installed must match
    // manifest; journal (may be null) records the install for crash recovery.
    TVorqUpdateTool(IUpdateFileOps& ops, const TUpdateManifest& manifest, TInstallJournal* journal);
    ~TVorqUpdateTool();
    TVorqUpdateTool(const TVorqUpdateTool&) = delete;
    TVorqUpdateTool& operator=(const TVorqUpdateTool&) = delete;

    // Creates a tool, runs PerformUpdate and frees it; the error passes on.
    static void Update(const QString& ASourceDir, const QString& ADestinationDir, IUpdateFileOps& ops,
                       const TUpdateManifest& manifest, TInstallJournal* journal);

    // The record file the install writes as its last step before it stands.
    void SetRecord(TPlannedRecord record) { FRecord = std::move(record); }

    // Install, then CleanUp.
    void PerformUpdate(const QString& ASourceDir, const QString& ADestinationDir);
    // Raises when the install did not stand (the program folder is then as
    // before), or when it stands but a backup could not be taken out of the
    // program folder (the next start tries again). On return every new file
    // is in place and on disk and no backup is left in the program folder:
    // the replaced files may wait in the stage folder.
    void Install(const QString& ASourceDir, const QString& ADestinationDir);
    // Removes the stage folder with the replaced files in it; what cannot be
    // deleted is logged and left to the journal's recovery. The destructor
    // runs it when an install stands and it has not run.
    void CleanUp();

    const QStringList& ExtractedFiles() const { return FExtractedFiles; }

private:
    // A file entry on its way: the stage file it is read into and the plan.
    struct TFileStep {
        QString Entry;
        QString StageName;
        const TManifestFile* Expected = nullptr;
        TPlannedFile Plan;
        QString Staged; // identity of the staged copy, which the move keeps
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
    void RollBack();
    void RollBackFile(const TFileStep& step, std::map<QString, bool>& inPlace);
    void RemoveStage();
    void RemoveSources();
    bool IsFolderEntry(const QString& entry) const;

    IUpdateFileOps& FOps;
    const TUpdateManifest& FManifest;
    TInstallJournal* FJournal;
    QString FTempFolder;
    QString FProgramFiles;
    QString FStageFolder; // empty until created
    QStringList FExtractedFiles;
    QSet<QString> FFolderEntries;         // the entries that are folders
    QSet<QString> FFileTargets;           // targets of the file entries
    std::vector<TFileStep> FFiles;        // the file entries in list order
    std::map<QString, QString> FBackups;  // target -> backup made by this run
    std::vector<QString> FNewFolders;     // folders to create, parents first
    std::vector<QString> FCreatedFolders; // those this run created
    QSet<QString> FPlaced;                // targets this run moved a file to
    TPlannedRecord FRecord;
    bool FRecordTouched = false;
    bool FCleanUpPending = false;
};

} // namespace vorq
