#include "archive_password.h"

#include "download_logging.h"
#include "registry_hive.h"

#include <QFile>

namespace vorq {

namespace {

const char16_t kBuiltInArchivePassword[] = u"Tiva1987Melnor";

// Why the key store's file gave no value: empty when it reads (the value is
// not set) or is not there at all.
QString UnreadableCause(const QString& file)
{
    QFile hive(file);
    if (!hive.exists())
        return QString();
    char first = 0;
    if (!hive.open(QIODevice::ReadOnly) || hive.read(&first, 1) < 0)
        return hive.errorString();
    return QString();
}

void LogBuiltInServes(const QString& file, const QString& cause)
{
    // The value itself is never logged.
    qCWarning(lcDownload).noquote() << "archive password setting in" << file
                                    << "not read, the built-in password serves:" << cause;
}

} // namespace

QString ArchivePasswordKey()
{
    return QStringLiteral("Software\\VORQ\\VorqUpdateClient");
}

QString ArchivePasswordValueName()
{
    return QStringLiteral("ArchivePassword");
}

QString ReadArchivePassword()
{
    const QString builtIn = QString::fromUtf16(kBuiltInArchivePassword);
    const RegistryHive hive = RegistryHive::LocalMachine();
    QString stored;
    try {
        stored = hive.ReadString(ArchivePasswordKey(), ArchivePasswordValueName(), QString());
    } catch (const EVorqError& error) {
        LogBuiltInServes(hive.FileName(), error.Message());
        return builtIn;
    }
    if (!stored.isEmpty())
        return stored;
    const QString cause = UnreadableCause(hive.FileName());
    if (!cause.isEmpty())
        LogBuiltInServes(hive.FileName(), cause);
    return builtIn;
}

} // namespace vorq
