#pragma once
// Installs an unpacked update folder into a program folder: missing folders
// are created, each replaced file is kept as "<name>.bak" until every file is
// in place, and a failure renames the backups back.

#include "install_journal.h"
#include "update_file_ops.h"
#include "update_manifest.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <map>

namespace vorq {

class TVorqUpdateTool {
public:
    // ops carries out every file step; each file installed must match
    // manifest; journal (may be null) records the steps for crash recovery.
    TVorqUpdateTool(IUpdateFileOps& ops, const TUpdateManifest& manifest, TInstallJournal* journal);

    // Creates a tool, runs PerformUpdate and frees it; the error passes on.
    static void Update(const QString& ASourceDir, const QString& ADestinationDir, IUpdateFileOps& ops,
                       const TUpdateManifest& manifest, TInstallJournal* journal);

    void PerformUpdate(const QString& ASourceDir, const QString& ADestinationDir);

    const QStringList& ExtractedFiles() const { return FExtractedFiles; }

private:
    void ListSourceEntries();
    void ScanFolder(const QString& folder);
    void CheckAgainstManifest();
    void InstallEntries();
    void NoteBatch(qsizetype from, qsizetype to);
    void ReplaceFile(const QString& source, const QString& target);
    QString DestinationPath(const QString& entry) const;
    QString Relative(const QString& entry) const;
    QString BackupPath(const QString& target) const;
    void DeleteBackups();
    void RestoreBackups();
    bool IsFolderEntry(const QString& entry) const;

    IUpdateFileOps& FOps;
    const TUpdateManifest& FManifest;
    TInstallJournal* FJournal;
    QString FTempFolder;
    QString FProgramFiles;
    QStringList FExtractedFiles;
    QSet<QString> FFolderEntries;            // the entries that are folders
    QSet<QString> FFileTargets;              // targets of the file entries
    std::map<QString, QString> FBackups;     // target -> backup made by this run
};

} // namespace vorq
