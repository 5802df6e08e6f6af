#include "archive_password.h"

#include "registry_hive.h"

namespace vorq {

namespace {
const char16_t kBuiltInArchivePassword[] = u"Tiva1987Melnor";
}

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
    try {
        const QString stored =
            RegistryHive::LocalMachine().ReadString(ArchivePasswordKey(), ArchivePasswordValueName(), builtIn);
        return stored.isEmpty() ? builtIn : stored;
    } catch (const EVorqError&) {
        return builtIn;
    }
}

} // namespace vorq
