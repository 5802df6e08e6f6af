/*
 * Keeps an append-only JSON-lines journal for each install in the service's state folder, and
 * replays leftover journals at start-up to roll an interrupted install back or finish it. Each
 * line is one compact object with a kind ("install", "folder", "file", "release", "plan",
 * "committed") and up to four string fields a to d; empty fields are left out. The constructor
 * writes the install line. NotePlan writes the folder, file and release lines, closed by a plan
 * line, and NoteCommitted writes the commit line; each syncs before returning. RecoverAll reads
 * each install-*.journal, lets Recover act on plan and committed, and deletes the journal only
 * when Recover did not throw.
 */
#include "install_journal.h"

#include "daemon_files.h"
#include "folder_separator.h"
#include "folders.h"
#include "installer_log.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUuid>

#include <set>
#include <vector>

namespace vorq {

Q_LOGGING_CATEGORY(lcInstaller, "vorq.installer")

namespace {

const QString JournalSuffix = QStringLiteral(".journal");

// The fields of one journal line, empty when the line left a key out. For "file", A is the target,
// B its backup, C the old version's identity and D the new file's identity.
struct TRecord {
    QString Kind, A, B, C, D;
};

std::vector<TRecord> ReadRecords(const QString& path)
{
    QFile file(path);
    std::vector<TRecord> records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    // A line that does not parse as a JSON object gives an empty object and is skipped. A line
    // that parses but lacks a key gives an empty string for it.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue; // a line cut short by the crash
        records.push_back({object.value("k").toString(), object.value("a").toString(), object.value("b").toString(),
                           object.value("c").toString(), object.value("d").toString()});
    }
    return records;
}

bool Has(const std::vector<TRecord>& records, QLatin1String kind)
{
    for (const TRecord& record : records)
        if (record.Kind == kind)
            return true;
    return false;
}

// Lines are handled in journal order, which is the plan's order: folders first, then files, then
// the release line.
void Recover(const std::vector<TRecord>& records, IUpdateFileOps& ops)
{
    // Without the plan's closing record no file of the program folder was touched.
    const bool planned = Has(records, QLatin1String("plan"));
    const bool committed = Has(records, QLatin1String("committed"));
    std::set<QString> stages;
    std::vector<QString> folders;
    const TRecord* release = nullptr;
    for (const TRecord& record : records) {
        if (record.Kind == QLatin1String("install"))
            ops.OpenDestination(record.A); // every step below goes through it
        // The stage folder is named both on the start line and on the plan line; the set removes
        // it only once, however often it appears.
        if (record.Kind == QLatin1String("install") && !record.B.isEmpty())
            stages.insert(record.B);
        if (record.Kind == QLatin1String("plan") && !record.A.isEmpty())
            stages.insert(record.A);
        // Until a plan line exists, a plan torn mid-write is not replayed; only the stage folders
        // are collected.
        if (!planned)
            continue;
        if (record.Kind == QLatin1String("folder"))
            folders.push_back(record.A);
        if (record.Kind == QLatin1String("release"))
            release = &record;
        if (record.Kind != QLatin1String("file"))
            continue;
        if (record.C.isEmpty()) {
            // A new file: only the one this install put there goes.
            if (!committed && !record.D.isEmpty() && ops.Kind(record.A) == EPathKind::File &&
                ops.Identity(record.A) == record.D)
                ops.DeleteFile(record.A);
            continue;
        }
        // A backup counts only while it still has the identity the plan recorded. A file of that
        // name from elsewhere is left alone, and a backup already renamed back or deleted is
        // skipped, so a replay that stopped partway can run again.
        if (ops.Kind(record.B) != EPathKind::File || ops.Identity(record.B) != record.C)
            continue;
        // After the commit a backup is only a leftover, and deleting it finishes the install.
        if (committed) {
            ops.DeleteFile(record.B);
            continue;
        }
        // Before the commit the target may be the new file, or missing if the kill came between
        // the rename to the backup and the move. Anything there is cleared first so that the
        // backup can take its name.
        if (ops.Kind(record.A) != EPathKind::Missing)
            ops.DeleteFile(record.A);
        ops.RenameFile(record.B, record.A);
    }
    // Created folders are removed in reverse plan order, deepest first, and only those still
    // standing as folders.
    if (!committed)
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            if (ops.Kind(*folder) == EPathKind::Folder)
                ops.RemoveFolder(*folder);
    // Committed: the new bytes (B) are written. Not committed: D = "1" marks that a previous file
    // existed, so C is written back. Without D, bytes stays empty and WriteRecord removes the
    // record file.
    if (release) {
        std::optional<QByteArray> bytes;
        if (committed)
            bytes = release->B.toUtf8();
        else if (!release->D.isEmpty())
            bytes = release->C.toUtf8();
        ops.WriteRecord(release->A, bytes);
    }
    for (const QString& stage : stages)
        if (!ops.RemoveStage(stage)) // the stage folder was moved away: the plan did the rollback
            qCWarning(lcInstaller) << "a folder not of the interrupted install stands at its stage folder's name, "
                                      "left in place:"
                                   << stage;
}

} // namespace

QString TInstallJournal::DefaultStateFolder()
{
    return PathFromEnvironment("VORQ_SERVICE_STATE_DIR", QStringLiteral("/var/lib/vorq/update-service"));
}

TInstallJournal::TInstallJournal(const QString& stateFolder, const QString& destination)
{
    if (!QDir().mkpath(stateFolder))
        throw EVorqError(QStringLiteral("Nie można utworzyć folderu: ") + stateFolder);
    // Restricts the state folder to its owner: read, write and search (0700).
    QFile::setPermissions(stateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // One UUID names both the journal and the stage folder, so concurrent installs never share
    // either, and the install line ties the two together.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FPath = stateFolder + QStringLiteral("/install-") + id + JournalSuffix;
    FStageName = QStringLiteral(".vorq-stage-") + id;
    FFile = std::make_unique<TSyncedAppendFile>(FPath);
    try {
        // The stage folder path is on disk before the folder is created, so a kill right after its
        // creation still leads recovery to remove it.
        FFile->Append(Record(QStringLiteral("install"), destination, WithTrailingSeparator(destination) + FStageName));
        FFile->Sync();
    } catch (const EVorqError&) {
        FFile.reset(); // a journal that holds nothing goes at once
        QFile::remove(FPath);
        throw;
    }
}

TInstallJournal::~TInstallJournal()
{
    FFile.reset();
    // FKeep is set only for a process treated as killed. Otherwise a finished or rolled-back
    // install leaves no journal behind.
    if (!FKeep)
        QFile::remove(FPath);
}

QByteArray TInstallJournal::Record(const QString& kind, const QString& a, const QString& b, const QString& c,
                                   const QString& d)
{
    // Example: Record("file", "/p/a", "/p/a.bak") gives {"a":"/p/a","b":"/p/a.bak","k":"file"} and
    // a newline, because QJsonObject orders its keys.
    QJsonObject object{{"k", kind}, {"a", a}};
    if (!b.isEmpty())
        object.insert("b", b);
    if (!c.isEmpty())
        object.insert("c", c);
    if (!d.isEmpty())
        object.insert("d", d);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void TInstallJournal::NotePlan(const QString& stageFolder, const std::vector<TPlannedFile>& files,
                               const std::vector<QString>& folders, const TPlannedRecord& record)
{
    // The whole plan is appended in one write and synced once. The plan line comes last, so a plan
    // cut short has no plan line and is not replayed.
    QByteArray plan;
    for (const QString& folder : folders)
        plan += Record(QStringLiteral("folder"), folder);
    for (const TPlannedFile& file : files)
        plan += Record(QStringLiteral("file"), file.Target, file.Backup, file.Identity, file.Placed);
    // Previous is stored in two fields: its bytes in c, and "1" in d only when it existed. An
    // empty c alone cannot tell an empty file from none.
    if (!record.File.isEmpty())
        plan += Record(QStringLiteral("release"), record.File, QString::fromUtf8(record.Bytes),
                       QString::fromUtf8(record.Previous.value_or(QByteArray())),
                       record.Previous ? QStringLiteral("1") : QString());
    plan += Record(QStringLiteral("plan"), stageFolder);
    FFile->Append(plan);
    FFile->Sync();
}

void TInstallJournal::NoteCommitted()
{
    FFile->Append(Record(QStringLiteral("committed"), QString()));
    FFile->Sync();
}

int TInstallJournal::RecoverAll(const QString& stateFolder, IUpdateFileOps& ops)
{
    // Sorted by name, so journals are replayed in a fixed order.
    const QStringList names =
        QDir(stateFolder).entryList({QStringLiteral("install-*") + JournalSuffix}, QDir::Files, QDir::Name);
    int handled = 0;
    for (const QString& name : names) {
        const QString path = stateFolder + QLatin1Char('/') + name;
        try {
            // A journal is removed only after its whole replay succeeded; if the replay throws,
            // the file stays for the next start.
            Recover(ReadRecords(path), ops);
            QFile::remove(path);
            ++handled;
        } catch (const EVorqError& error) {
            // stays for the next start
            qCWarning(lcInstaller) << "interrupted install not rolled back:" << path << error.Message();
        }
    }
    return handled;
}

} // namespace vorq
