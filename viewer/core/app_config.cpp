#include "app_config.h"

#include "auto_login.h"
#include "folders.h"
#include "ini_file.h"
#include "remote_session.h"
#include "seal_key.h"
#include "string_sealing.h"

namespace vorq {

std::unique_ptr<TAppConfig> AppConfig;

namespace {

const QString Section = QStringLiteral("OPTIONS");

TRemoteSessionProbe& RemoteSessionProbe()
{
    static TRemoteSessionProbe probe;
    return probe;
}

bool AllDigits(const QString& digits, int base)
{
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        const bool decimal = u >= '0' && u <= '9';
        const bool hex = (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!(decimal || (base == 16 && hex)))
            return false;
    }
    return !digits.isEmpty();
}

// Decimal, or hexadecimal after "0x"/"0X" (at least one digit) or "$"; an
// optional sign in front. Hexadecimal values up to FFFFFFFF wrap into the
// signed range.
bool ParseInteger(const QString& text, qint32& value)
{
    QString digits = text;
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.at(0) == QLatin1Char('-');
        digits.remove(0, 1);
    }
    const bool hex = digits.startsWith(QLatin1Char('$')) || digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    if (hex)
        digits.remove(0, digits.startsWith(QLatin1Char('$')) ? 1 : 2);
    if (!AllDigits(digits, hex ? 16 : 10))
        return false;
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok, hex ? 16 : 10);
    if (!ok || magnitude > (hex ? quint64(UINT32_MAX) : quint64(INT32_MAX) + 1))
        return false;
    qint64 number = hex ? qint64(static_cast<qint32>(static_cast<quint32>(magnitude))) : qint64(magnitude);
    if (negative)
        number = -number;
    if (number < INT32_MIN || number > INT32_MAX)
        return false;
    value = static_cast<qint32>(number);
    return true;
}

qint32 ReadInteger(const IniFile& ini, const QString& key, qint32 def)
{
    qint32 value = def;
    return ParseInteger(ini.ReadString(Section, key, QString()), value) ? value : def;
}

QString ReadSealed(const IniFile& ini, const QString& key, const QByteArray& sealKey)
{
    const QString stored = ini.ReadString(Section, key, QString());
    return stored.isEmpty() ? QString() : UnsealText(sealKey, stored);
}

// A value that does not seal is not stored: an empty value would read back as
// "no value" and lose the stored one, so the write fails as a refused write does.
void WriteSealed(IniFile& ini, const QString& key, const QString& value, const QByteArray& sealKey)
{
    const QString sealed = value.isEmpty() ? QString() : SealText(sealKey, value);
    if (!value.isEmpty() && sealed.isEmpty())
        throw EVorqError(QStringLiteral("Unable to write to %1").arg(ini.FileName()));
    ini.WriteString(Section, key, sealed);
}

} // namespace

TAppConfig::TAppConfig() : FSealKey(ViewerSealKey()) {}

TAppConfig::TAppConfig(QByteArray sealKey) : FSealKey(std::move(sealKey)) {}

QString TAppConfig::ConfigFileName()
{
    return CommonDocumentsFolder() + QStringLiteral("/VORQ/OrdanaViewer/config.ini");
}

void TAppConfig::ReadConfig()
{
    // The folder is shared by the users of one shop login: a file this user
    // cannot read or replace is an error now, not an empty login that fails
    // to be stored later.
    const IniFile ini(ConfigFileName(), IniFile::EFolder::Shared);
    ini.CheckReplaceable();
    OrdanaAddr = ReadSealed(ini, QStringLiteral("WSA"), FSealKey);
    User = ReadSealed(ini, QStringLiteral("WSU"), FSealKey);
    KreshMode = ReadInteger(ini, QStringLiteral("SM"), 0) != 0;
    Pass = ReadSealed(ini, QStringLiteral("WSP"), FSealKey);
    AuthSerial = GetAuthSerial();
    CustomerID = ReadInteger(ini, QStringLiteral("CRM_ID"), 0);
}

void TAppConfig::WriteConfig()
{
    // It holds the sealed password: a new file is its owner's alone, or the
    // group's in the shared folder of the users of one shop login.
    IniFile ini(ConfigFileName(), IniFile::EFolder::Shared);
    WriteSealed(ini, QStringLiteral("WSA"), OrdanaAddr, FSealKey);
    if (KreshMode)
        return;
    WriteSealed(ini, QStringLiteral("WSU"), User, FSealKey);
    WriteSealed(ini, QStringLiteral("WSP"), Pass, FSealKey);
}

bool IsRemoteSession()
{
    const TRemoteSessionProbe& probe = RemoteSessionProbe();
    return probe ? probe() : ProbeRemoteSession();
}

TRemoteSessionProbe SetRemoteSessionProbe(TRemoteSessionProbe probe)
{
    TRemoteSessionProbe previous = std::move(RemoteSessionProbe());
    RemoteSessionProbe() = std::move(probe);
    return previous;
}

} // namespace vorq
