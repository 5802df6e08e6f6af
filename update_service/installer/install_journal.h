#pragma once
// The on-disk record of a running install, so that an install cut short by a
// crash or a kill is rolled back when the service next starts. It takes three
// durable writes: the start (naming the stage folder), the plan (before the
// program folder is touched) and the commit point.

#include "update_file_ops.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorq {

class TSyncedAppendFile;

// One file of the plan: its target and, when the target exists, the backup
// it becomes and its identity (device and inode); for a new file, the
// identity it will have (that of its staged copy, which is renamed).
struct TPlannedFile {
    QString Target;
    QString Backup;
    QString Identity; // empty: no old version
    QString Placed;   // a new file's identity once in place
};

// A record file of the state folder that an install replaces at its commit
// point (the release installed), with what it held before.
struct TPlannedRecord {
    QString File; // empty: none
    QByteArray Bytes;
    std::optional<QByteArray> Previous; // nothing: the file did not exist
};

class TInstallJournal {
public:
    // Starts the record of an install into destination in stateFolder.
    TInstallJournal(const QString& stateFolder, const QString& destination);
    // Removes the record: the install ended (done or rolled back).
    ~TInstallJournal();
    TInstallJournal(const TInstallJournal&) = delete;
    TInstallJournal& operator=(const TInstallJournal&) = delete;

    // The name of this install's stage folder inside the destination.
    const QString& StageName() const { return FStageName; }

    // Raise EVorqError. The plan (the files, the folders to create in list
    // order, the record to write) is on disk when NotePlan returns; so is the
    // commit point (every file in place and on disk, the record written) when
    // NoteCommitted does.
    void NotePlan(const QString& stageFolder, const std::vector<TPlannedFile>& files,
                  const std::vector<QString>& folders, const TPlannedRecord& record);
    void NoteCommitted();
    // Leaves the record for the next start (a rollback that did not finish).
    void KeepForRecovery() { FKeep = true; }

    // Finishes every record left in stateFolder from its plan and what is on
    // disk: an install not committed has its backups renamed back over the
    // targets, its new files and then its created folders (deepest first)
    // removed and the record file put back as it was; a committed one has
    // its remaining backups deleted and the record file written; the stage
    // folder goes in both cases. A backup or new file counts only when it is
    // still the file the plan names (a leftover of an earlier install under
    // the same name is left alone); a folder only when it is empty. Returns the number of records handled; a record
    // that cannot be finished stays for next time.
    static int RecoverAll(const QString& stateFolder, IUpdateFileOps& ops);

    // env VORQ_SERVICE_STATE_DIR, else /var/lib/vorq/update-service.
    static QString DefaultStateFolder();

private:
    static QByteArray Record(const QString& kind, const QString& a, const QString& b = QString(),
                             const QString& c = QString(), const QString& d = QString());

    QString FPath;
    QString FStageName;
    std::unique_ptr<TSyncedAppendFile> FFile;
    bool FKeep = false;
};

} // namespace vorq
