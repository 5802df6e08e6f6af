#pragma once
// The on-disk record of a running install, so that an install cut short by a
// crash or a kill is rolled back when the service next starts.

#include "update_file_ops.h"

#include <QString>

#include <memory>

namespace vorq {

class TSyncedAppendFile;

class TInstallJournal {
public:
    // Starts the record of an install into destination in stateFolder.
    TInstallJournal(const QString& stateFolder, const QString& destination);
    // Removes the record: the install ended (done or rolled back).
    ~TInstallJournal();
    TInstallJournal(const TInstallJournal&) = delete;
    TInstallJournal& operator=(const TInstallJournal&) = delete;

    // Notes reach the file at once (a killed process loses none) and the disk
    // at the next Sync; NoteCommitted syncs. Raise EVorqError.
    // Before target (whose identity is given) is renamed to backup:
    void NoteBackup(const QString& target, const QString& backup, const QString& identity);
    void NoteNewFile(const QString& target); // before target is written
    void NoteCommitted();                    // every file is in place and on disk
    void Sync();
    // Leaves the record for the next start (a rollback that did not finish).
    void KeepForRecovery() { FKeep = true; }

    // Finishes every record left in stateFolder: an install not committed has
    // its backups renamed back over the targets and partial files removed; a
    // committed one has its remaining backups deleted. A backup counts only when
    // it is still the file that was renamed (a leftover of an earlier install
    // under the same name is left alone). Returns the number of
    // records handled; a record that cannot be finished stays for next time.
    static int RecoverAll(const QString& stateFolder, IUpdateFileOps& ops);

    // env VORQ_SERVICE_STATE_DIR, else /var/lib/vorq/update-service.
    static QString DefaultStateFolder();

private:
    void Write(const QString& kind, const QString& a, const QString& b = QString(), const QString& c = QString());

    QString FPath;
    std::unique_ptr<TSyncedAppendFile> FFile;
    bool FKeep = false;
};

} // namespace vorq
