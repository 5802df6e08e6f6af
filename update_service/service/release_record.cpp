/*
 * Keeps one small state file per program folder, naming the application and release time last
 * installed there. The file is used to refuse an update for another application, or one that is
 * not newer. The file name is the hex SHA-256 of the folder path, so each folder has its own
 * record in the state folder. CheckMayInstall reads the record through Installed. Planned only
 * builds the new bytes, together with the current ones as Previous, and leaves writing them to the
 * install.
 */
#include "release_record.h"

#include "service_log.h"
#include "update_manifest.h"
#include "vorq_error.h"

#include <QCryptographicHash>
#include <QFile>

namespace vorq {

// Record: "app <percent-encoded name>\nreleased <ISO time, UTC>\n".
TReleaseRecord::TReleaseRecord(const QString& stateFolder, const QString& programFolder) : FProgramFolder(programFolder)
{
    // Hashing gives a fixed-length name with no "/" in it, whatever the path holds. "/opt/a" and
    // "/opt/a/" hash differently, so the exact string passed in picks the record.
    const QByteArray key = QCryptographicHash::hash(programFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    FPath = stateFolder + QStringLiteral("/installed-") + QString::fromLatin1(key);
}

std::optional<TInstalledRelease> TReleaseRecord::Installed() const
{
    QFile file(FPath);
    // No record file means nothing was recorded, so a first install into a folder is never refused
    // here.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 4096 bytes are read, and only the first two lines are looked at.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    if (lines.size() < 2 || !lines[0].startsWith("app ") || !lines[1].startsWith("released ")) {
        qCWarning(lcService) << "unreadable release record" << FPath;
        return std::nullopt;
    }
    TInstalledRelease release;
    release.App = QString::fromUtf8(QByteArray::fromPercentEncoding(lines[0].mid(4)));
    // A time that does not parse gives an invalid QDateTime. CheckMayInstall then skips the
    // release-time comparison.
    release.Released = QDateTime::fromString(QString::fromLatin1(lines[1].mid(9)), Qt::ISODate).toUTC();
    return release;
}

void TReleaseRecord::CheckMayInstall(const QString& app, const QDateTime& released) const
{
    const std::optional<TInstalledRelease> installed = Installed();
    if (!installed)
        return;
    // The first application recorded owns the folder, whatever release times later updates carry.
    if (installed->App != app)
        throw EVorqError(QStringLiteral("Odmowa instalacji: w folderze \"") + FProgramFolder +
                         QStringLiteral("\" jest zainstalowana aplikacja ") + installed->App +
                         QStringLiteral(", a aktualizacja jest przeznaczona dla aplikacji ") + app);
    // Equal times are refused as well, so the same signed update cannot be installed twice. With
    // second 10 recorded, 10 and 5 are refused and 11 passes.
    if (installed->Released.isValid() && released <= installed->Released)
        throw EUpdateNotNewer();
}

TPlannedRecord TReleaseRecord::Planned(const QString& app, const QDateTime& released) const
{
    TPlannedRecord record;
    record.File = FPath;
    // Percent-encoding keeps a newline in the name from breaking the two-line format that
    // Installed reads back.
    record.Bytes = "app " + app.toUtf8().toPercentEncoding() + "\nreleased " +
        released.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
    QFile file(FPath);
    // When no record exists yet, Previous is left default-constructed.
    if (file.open(QIODevice::ReadOnly))
        record.Previous = file.readAll();
    return record;
}

} // namespace vorq
