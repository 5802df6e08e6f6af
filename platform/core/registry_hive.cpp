/*
 * Maps registry keys onto an IniFile: a key path stripped of outer backslashes names a section,
 * and each value is a key in it. Most calls pass straight to the ini layer. ReadValueOrCause reads
 * the file itself through a descriptor with the ini size cap, so a file that exists but cannot be
 * read raises EKeyStoreUnreadable with its error instead of reading as empty. WriteString first
 * makes the hive's folder and turns any failure into one message that names the value.
 */
#include "registry_hive.h"

#include "capped_read.h"
#include "folders.h"
#include "ini_backend_p.h"
#include "ini_file_device_p.h"
#include "unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>

namespace vorq {

Q_LOGGING_CATEGORY(lcRegistry, "vorq.registry")

EKeyStoreUnreadable::EKeyStoreUnreadable(const QString& file, const QString& cause)
    : EVorqError(QStringLiteral("Nie można odczytać rejestru %1: %2").arg(file, cause)), FCause(cause)
{}

RegistryHive RegistryHive::LocalMachine()
{
    return RegistryHive(LocalMachineFile());
}

QString RegistryHive::LocalMachineFile()
{
    const QString folder = PathFromEnvironment("VORQ_REGISTRY_DIR", QStringLiteral("/etc/vorq/registry"));
    return QDir(folder).filePath(QStringLiteral("HKLM.ini"));
}

RegistryHive::RegistryHive(QString file) : FIni(std::move(file)) {}

QString RegistryHive::NormalizeKey(const QString& key)
{
    // Only outer backslashes go, while inner ones and case stay: "\a\b\" becomes "a\b", and a key
    // of backslashes alone becomes empty.
    qsizetype b = 0, e = key.size();
    while (b < e && key[b] == u'\\')
        ++b;
    while (e > b && key[e - 1] == u'\\')
        --e;
    return key.mid(b, e - b);
}

bool RegistryHive::KeyExists(const QString& key) const
{
    return FIni.SectionExists(NormalizeKey(key));
}

bool RegistryHive::ValueExists(const QString& key, const QString& name) const
{
    return FIni.ValueExists(NormalizeKey(key), name);
}

QString RegistryHive::ReadString(const QString& key, const QString& name, const QString& def) const
{
    return FIni.ReadValue(NormalizeKey(key), name).value_or(def);
}

std::optional<QString> RegistryHive::ReadValueOrCause(const QString& key, const QString& name) const
{
    // The hive is a file of its own folder, read as the ini layer reads one,
    // keeping the reader's error for the caller instead of logging it.
    int error = 0;
    // errno is saved right away, before later calls can change it. A missing file (ENOENT) means
    // no value, not a failure.
    const UniqueFd fd = OpenFd(QFile::encodeName(FileName()).constData(), O_RDONLY | O_CLOEXEC);
    if (!fd.Valid())
        error = errno;
    const std::optional<QByteArray> data =
        fd.Valid() ? ReadUpToCap(fd.Get(), IniFileDevice::MaxFileBytes, &error) : std::nullopt;
    // Data of at most the cap is searched like any ini text; a key or value that is absent there
    // also gives nothing.
    if (data)
        return IniBackend::FindValue(*data, NormalizeKey(key), name);
    if (error == ENOENT)
        return std::nullopt;
    // qt_error_string turns the saved errno into the text kept as Cause().
    throw EKeyStoreUnreadable(FileName(), qt_error_string(error));
}

QStringList RegistryHive::ValueNames(const QString& key) const
{
    return FIni.ReadSection(NormalizeKey(key));
}

void RegistryHive::WriteString(const QString& key, const QString& name, const QString& value)
{
    // Any EVorqError from making the folder or writing is caught here, so callers see one fixed
    // message naming only the value.
    try {
        // The hive exists on its own; only its folder may need making.
        QDir().mkpath(QFileInfo(FIni.FileName()).absolutePath());
        FIni.WriteString(NormalizeKey(key), name, value);
    } catch (const EVorqError& error) {
        // The value may be a password: only where it was to go is logged.
        qCWarning(lcRegistry) << "cannot write" << name << "in" << key << "-" << error.Message();
        throw EVorqError(QStringLiteral("Failed to set data for '%1'").arg(name));
    }
}

void RegistryHive::DeleteValue(const QString& key, const QString& name)
{
    FIni.DeleteKey(NormalizeKey(key), name);
}

void RegistryHive::DeleteKey(const QString& key)
{
    FIni.EraseSection(NormalizeKey(key));
}

} // namespace vorq
