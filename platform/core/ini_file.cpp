/*
 * Gives the IniFile API its behaviour by building a fresh IniFileDevice for the path on each call
 * and handing its bytes to IniBackend. Queries parse the file as it is now, with a missing or
 * unreadable file treated as empty. Writes and deletes pass Update an edit lambda that builds its
 * own IniBackend from the current bytes and returns nothing when the backend reports no change, so
 * the file is then left untouched. The device may call the edit more than once, so each lambda
 * depends only on the bytes it is given.
 */
#include "ini_file.h"

#include "ini_backend_p.h"
#include "ini_file_device_p.h"

namespace vorq {

namespace {

// A failed read becomes empty bytes, so every query then finds nothing.
IniBackend Load(const QString& path, bool shared)
{
    return IniBackend(IniFileDevice(path, shared).Read().value_or(QByteArray()));
}

// Blanks are trimmed first. "0x1F" and "$1F" both give 31 through the unsigned hex parse, and
// anything else is read as decimal. "0x" alone is too short for the hex branch, so it fails as
// decimal.
bool ParseInteger(const QString& text, int& value)
{
    QString t = text.trimmed();
    bool ok = false;
    if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X'))
        value = int(t.mid(2).toUInt(&ok, 16));
    else if (t.startsWith(u'$'))
        value = int(t.mid(1).toUInt(&ok, 16));
    else
        value = t.toInt(&ok, 10);
    return ok;
}

} // namespace

IniFile::IniFile(QString path, EFolder folder) : FPath(std::move(path)), FShared(folder == EFolder::Shared) {}

void IniFile::CheckReplaceable() const
{
    IniFileDevice(FPath, FShared).CheckReplaceable();
}

// A missing file, an unreadable file or a missing key all yield def. A value longer than
// ReadStringCap is cut to its first 2047 characters.
QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    std::optional<QByteArray> data = IniFileDevice(FPath, FShared).Read();
    if (!data)
        return def;
    std::optional<QString> value = IniBackend::FindValue(*data, section, key);
    if (!value)
        return def;
    if (value->size() > ReadStringCap)
        value->truncate(ReadStringCap);
    return *value;
}

std::optional<QString> IniFile::ReadValue(const QString& section, const QString& key) const
{
    std::optional<QByteArray> data = IniFileDevice(FPath, FShared).Read();
    if (!data)
        return std::nullopt;
    return IniBackend::FindValue(*data, section, key);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    int value = 0;
    // A missing key reads as an empty string, which fails to parse, so def is returned, just as
    // for non-numeric text.
    return ParseInteger(ReadString(section, key, QString()), value) ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // Any nonzero integer is true. Text that does not parse falls back to def as 1 or 0.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // Names and values are checked before the device is touched, so text that would break the
    // file's lines raises the same error as a failed write.
    if (!IniBackend::CanStoreSection(section) || !IniBackend::CanStoreKey(key) || !IniBackend::CanStoreValue(value))
        throw EVorqError(QStringLiteral("Unable to write to %1").arg(FPath));
    IniFileDevice(FPath, FShared).Update([&](const QByteArray& current) -> std::optional<QByteArray> {
        IniBackend ini(current);
        if (!ini.SetValue(section, key, value))
            return std::nullopt;
        return ini.Data();
    });
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// A section whose header has no key lines counts as missing.
bool IniFile::SectionExists(const QString& section) const
{
    return Load(FPath, FShared).HasSection(section);
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return Load(FPath, FShared).Value(section, key).has_value();
}

QStringList IniFile::ReadSections() const
{
    return Load(FPath, FShared).SectionNames();
}

QStringList IniFile::ReadSection(const QString& section) const
{
    return Load(FPath, FShared).KeyNames(section);
}

// No name checks are made here: a key or section that cannot be found just makes RemoveKey report
// no change, and the file stays as it is.
void IniFile::DeleteKey(const QString& section, const QString& key)
{
    IniFileDevice(FPath, FShared).Update([&](const QByteArray& current) -> std::optional<QByteArray> {
        IniBackend ini(current);
        if (!ini.RemoveKey(section, key))
            return std::nullopt;
        return ini.Data();
    });
}

void IniFile::EraseSection(const QString& section)
{
    IniFileDevice(FPath, FShared).Update([&](const QByteArray& current) -> std::optional<QByteArray> {
        IniBackend ini(current);
        if (!ini.RemoveSection(section))
            return std::nullopt;
        return ini.Data();
    });
}

} // namespace vorq
