#include "install_journal.h"

#include "daemon_files.h"
#include "folders.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <vector>

namespace vorq {

namespace {

const QString JournalSuffix = QStringLiteral(".journal");

struct TRecord {
    QString Kind, A, B, C;
};

std::vector<TRecord> ReadRecords(const QString& path)
{
    QFile file(path);
    std::vector<TRecord> records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue; // a line cut short by the crash
        records.push_back({object.value("k").toString(), object.value("a").toString(), object.value("b").toString(),
                           object.value("c").toString()});
    }
    return records;
}

void Recover(const std::vector<TRecord>& records, IUpdateFileOps& ops)
{
    bool committed = false;
    for (const TRecord& record : records)
        committed = committed || record.Kind == QLatin1String("committed");
    for (const TRecord& record : records) {
        if (record.Kind == QLatin1String("new")) {
            const QString partial = DaemonPartialFilePath(record.A);
            if (ops.Kind(partial) == EPathKind::File)
                ops.DeleteFile(partial);
        }
        if (record.Kind != QLatin1String("backup") || ops.Kind(record.B) != EPathKind::File ||
            ops.Identity(record.B) != record.C)
            continue;
        if (committed) {
            ops.DeleteFile(record.B);
            continue;
        }
        if (ops.Kind(record.A) != EPathKind::Missing)
            ops.DeleteFile(record.A);
        ops.RenameFile(record.B, record.A);
    }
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
    QFile::setPermissions(stateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FPath = stateFolder + QStringLiteral("/install-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + JournalSuffix;
    FFile = std::make_unique<TSyncedAppendFile>(FPath);
    Write(QStringLiteral("install"), destination);
    FFile->Sync();
}

TInstallJournal::~TInstallJournal()
{
    FFile.reset();
    if (!FKeep)
        QFile::remove(FPath);
}

void TInstallJournal::Write(const QString& kind, const QString& a, const QString& b, const QString& c)
{
    QJsonObject object{{"k", kind}, {"a", a}};
    if (!b.isEmpty())
        object.insert("b", b);
    if (!c.isEmpty())
        object.insert("c", c);
    FFile->Append(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

void TInstallJournal::NoteBackup(const QString& target, const QString& backup, const QString& identity)
{
    Write(QStringLiteral("backup"), target, backup, identity);
}

void TInstallJournal::Sync()
{
    FFile->Sync();
}

void TInstallJournal::NoteNewFile(const QString& target)
{
    Write(QStringLiteral("new"), target);
}

void TInstallJournal::NoteCommitted()
{
    Write(QStringLiteral("committed"), QString());
    FFile->Sync();
}

int TInstallJournal::RecoverAll(const QString& stateFolder, IUpdateFileOps& ops)
{
    const QStringList names = QDir(stateFolder).entryList({QStringLiteral("install-*") + JournalSuffix}, QDir::Files, QDir::Name);
    int handled = 0;
    for (const QString& name : names) {
        const QString path = stateFolder + QLatin1Char('/') + name;
        try {
            Recover(ReadRecords(path), ops);
            QFile::remove(path);
            ++handled;
        } catch (const EVorqError&) {
            // stays for the next start
        }
    }
    return handled;
}

} // namespace vorq
