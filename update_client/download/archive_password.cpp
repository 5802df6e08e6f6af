#include "archive_password.h"

#include "download_logging.h"
#include "registry_hive.h"

#include <optional>

namespace vorq {

namespace {

const char16_t kBuiltInArchivePassword[] = u"Tiva1987Melnor";

} // namespace

QString ArchivePasswordKey()
{
    return QStringLiteral("Software\\VORQ\\VorqUpdateClient");
}

QString ArchivePasswordValueName()
{
    return QStringLiteral("ArchivePassword");
}

TArchivePassword ReadArchivePassword()
{
    TArchivePassword result{QString::fromUtf16(kBuiltInArchivePassword), QString()};
    const RegistryHive hive = RegistryHive::LocalMachine();
    try {
        const std::optional<QString> stored = hive.ReadValueOrCause(ArchivePasswordKey(), ArchivePasswordValueName());
        if (stored && !stored->isEmpty())
            result.Password = *stored;
    } catch (const EKeyStoreUnreadable& error) {
        // The password only opens the archive; its authenticity is checked
        // apart, so trying the built-in one risks nothing. The value itself
        // is never logged.
        qCWarning(lcDownload).noquote() << "archive password setting in" << hive.FileName()
                                        << "not read, the built-in password serves:" << error.Cause();
        result.StoreUnreadable = error.Message();
    }
    return result;
}

} // namespace vorq
