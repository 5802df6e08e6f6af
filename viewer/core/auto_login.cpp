/*
 * Builds the per-computer authorization code and the shop's auto-login address. The computer name,
 * volume serial and adapter address, and the clock, come from function-scoped statics that tests
 * replace through SetMachineFacts and SetAutoLoginClock; an empty member falls back to the system.
 * GetAuthSerial joins the three facts and hashes them, and GetAutoLoginURL seals the password and
 * the authorization code with its time stamp into a query whose empty items are dropped.
 */
#include "auto_login.h"

#include "app_config.h"
#include "code_page_1250.h"
#include "machine_facts.h"
#include "regional_settings.h"
#include "root_guarded.h"
#include "string_sealing.h"
#include "viewer_tools.h"

#include <QSysInfo>
#include <QUrl>

namespace vorq {
namespace {

constexpr int ComputerNameLimit = 15;
const QString AdapterTemplate = QStringLiteral("00-00-00-00-00-00");

TMachineFacts& Facts()
{
    static TMachineFacts facts;
    return facts;
}

TLocalClock& Clock()
{
    static TLocalClock clock;
    return clock;
}

bool NamesThisComputer(const QString& name)
{
    const QString n = name.toLower();
    return n.isEmpty() || n == QLatin1String("localhost") || n == QLatin1String("127.0.0.1") ||
        n == QSysInfo::machineHostName().toLower() || n == ShortHostName().toLower();
}

// An item that holds a double quote or "&" goes whole in double quotes, its
// own double quotes doubled.
QString QuoteItem(const QString& item)
{
    // Example: the item user=a"b becomes "user=a""b" enclosed in double quotes, and
    // user=jan&kowalski becomes "user=jan&kowalski" quoted.
    if (!item.contains(QLatin1Char('"')) && !item.contains(QLatin1Char('&')))
        return item;
    QString quoted = item;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The login goes into the address as typed, except for the two characters
// the browser would read otherwise: "#" (the start of a fragment) and "%" (an
// escape). Every "%" is escaped: the browser escapes lone ones itself, but
// once the address holds an escape it escapes every "%" again.
QString EncodeLogin(const QString& login)
{
    QString encoded;
    encoded.reserve(login.size());
    // Example: "a#b%c" becomes "a%23b%25c"; every other character, "&" included, passes unchanged
    // and is left to QuoteItem.
    for (const QChar c : login) {
        if (c == QLatin1Char('#'))
            encoded += QLatin1String("%23");
        else if (c == QLatin1Char('%'))
            encoded += QLatin1String("%25");
        else
            encoded += c;
    }
    return encoded;
}

} // namespace

TMachineFacts SetMachineFacts(TMachineFacts facts)
{
    // The old facts are moved out before the new ones are stored, so the caller can restore them.
    TMachineFacts previous = std::move(Facts());
    Facts() = std::move(facts);
    return previous;
}

QString GetLocalComputerName()
{
    // Longer names are cut: a 20-character host name keeps its first 15 characters.
    const QString name = Facts().ComputerName ? Facts().ComputerName() : ShortHostName();
    return name.left(ComputerNameLimit);
}

QString GetVolumeSerial(QChar driveLetter)
{
    const QString none = QStringLiteral("00000000");
    // Only drive C has a serial; any other letter, or an empty fact, gives eight zeros.
    if (driveLetter.toLower() != QLatin1Char('c'))
        return none;
    const QString serial = Facts().VolumeSerialNumber ? Facts().VolumeSerialNumber() : MachineIdSerial();
    return serial.isEmpty() ? none : serial;
}

QString GetMacAddress(const QString& serverName)
{
    QString server = serverName.trimmed();
    // A name of two or more characters gets two leading backslashes when it lacks them; they are
    // stripped again for the comparison, so "\\localhost" and "localhost" match alike.
    if (server.size() >= 2 && !server.startsWith(QLatin1String("\\\\")))
        server.prepend(QLatin1String("\\\\"));
    QString result = AdapterTemplate;
    if (!NamesThisComputer(server.startsWith(QLatin1String("\\\\")) ? server.mid(2) : server))
        return result;
    const QString address = Facts().AdapterAddress ? Facts().AdapterAddress() : FirstAdapterHardwareAddress();
    // Template positions skipping the dashes: "525400123456" fills to "52-54-00-12-34-56"; fewer
    // than twelve digits leave trailing zeros, and further digits are ignored.
    static constexpr int Places[] = {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 16};
    for (qsizetype i = 0; i < address.size() && i < 12; ++i)
        result[Places[i]] = address.at(i);
    return result;
}

QString GetAuthSerial()
{
    const QString joined =
        GetLocalComputerName() + GetVolumeSerial(QLatin1Char('c')) + GetMacAddress(QStringLiteral("localhost"));
    // The joined facts become Windows-1250 bytes before the CRC-16, so the decimal result lies
    // between 0 and 65535.
    return QString::number(Crc16Of(ToWindows1250(joined)));
}

TLocalClock SetAutoLoginClock(TLocalClock clock)
{
    TLocalClock previous = std::move(Clock());
    Clock() = std::move(clock);
    return previous;
}

QString FormatAutoLoginTime(const QDateTime& moment)
{
    return DateTimeToStr(DateTimeFromQDateTime(moment));
}

QString HomePageAddress()
{
    // At most 4096 bytes are read; the trimmed text is used only when it parses strictly as an
    // http or https address.
    const std::optional<QByteArray> data = ReadRootGuardedFile(QStringLiteral("/etc/vorq/viewer/home-page"), 4096);
    if (data) {
        const QString address = QString::fromUtf8(data->trimmed());
        const QUrl url(address, QUrl::StrictMode);
        if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            return address;
    }
    return QStringLiteral("about:blank");
}

QString GetAutoLoginURL(TAppConfig& config)
{
    // Changes the caller's config: the slash stays in OrdanaAddr after the call, and an empty
    // address stays empty.
    if (!config.OrdanaAddr.isEmpty() && !config.OrdanaAddr.endsWith(QLatin1Char('/')))
        config.OrdanaAddr.append(QLatin1Char('/'));

    TVorqExeVersion version;
    GetExeVersion(version);

    // The time, from the test clock when one is set, follows "|" after AuthSerial and is sealed
    // with it.
    const QDateTime now = Clock() ? Clock()() : QDateTime::currentDateTime();
    const QByteArray& key = config.SealKey();
    const std::pair<QString, QString> items[] = {
        {QStringLiteral("user"), EncodeLogin(config.User)},
        {QStringLiteral("password"), SealText(key, config.Pass)},
        {QStringLiteral("page"), QStringLiteral("default.aspx")},
        {QStringLiteral("authserial"), SealText(key, config.AuthSerial + QLatin1Char('|') + FormatAutoLoginTime(now))},
        {QStringLiteral("app"), QStringLiteral("ordanaviewer")},
        {QStringLiteral("appv1"), QString::number(version.Major)},
        {QStringLiteral("appv2"), QString::number(version.Minor)},
        {QStringLiteral("appv3"), QString::number(version.Release)},
        {QStringLiteral("appv4"), QString::number(version.Build)},
        {QStringLiteral("customer"), QString::number(config.CustomerID)},
    };
    QStringList parameters;
    // Items with an empty value are left out; each "name=value" pair goes through QuoteItem before
    // the pairs are joined with "&".
    for (const auto& [name, value] : items)
        if (!value.isEmpty())
            parameters.append(QuoteItem(name + QLatin1Char('=') + value));

    // Without a shop address the built parameters are discarded and the home page is returned.
    if (config.OrdanaAddr.isEmpty())
        return HomePageAddress();
    return config.OrdanaAddr + QStringLiteral("autoconnect.aspx?") + parameters.join(QLatin1Char('&'));
}

QString GetAutoLoginURL()
{
    return AppConfig ? GetAutoLoginURL(*AppConfig) : HomePageAddress();
}

} // namespace vorq
