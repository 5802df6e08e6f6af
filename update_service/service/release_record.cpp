#include "release_record.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorq {

TReleaseRecord::TReleaseRecord(QString stateFolder, const QString& programFolder, const QString& app)
{
    const QByteArray key = QCryptographicHash::hash((programFolder + QChar(0) + app).toUtf8(), QCryptographicHash::Sha256).toHex();
    FPath = stateFolder + QStringLiteral("/released-") + QString::fromLatin1(key);
}

QDateTime TReleaseRecord::Installed() const
{
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        return QDateTime();
    QDateTime time = QDateTime::fromString(QString::fromLatin1(file.read(64)).trimmed(), Qt::ISODate);
    return time.toUTC();
}

void TReleaseRecord::Store(const QDateTime& released) const
{
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    QSaveFile file(FPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(released.toUTC().toString(Qt::ISODate).toLatin1() + '\n');
        file.commit();
    }
}

} // namespace vorq
