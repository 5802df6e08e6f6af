/*
 * Checks the auto-login address and the machine-fact helpers behind the authorization serial,
 * using a fixed machine and a fixed clock. The fixture installs fake machine facts and a clock
 * that reads FNow in SetUp, then puts the previous hooks back in TearDown. Each test therefore
 * sees the same computer and a time it can move. ParseQuery, Names and ValueOf read the query back
 * using the quoting the address uses. UnsealText with the fixture's key then opens the sealed
 * password and serial, which shows the address is sealed under the key the config was built with.
 */
#include "auto_login.h"

#include "app_config.h"
#include "code_page_1250.h"
#include "regional_settings.h"
#include "string_sealing.h"
#include "viewer_tools.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vorq {
namespace {

// Raw seal key handed to each TAppConfig built here and used again by UnsealText to open the
// sealed items.
const QByteArray Key("klucz testowy");

using Items = std::vector<std::pair<QString, QString>>;

// Splits the query at "&" outside double quotes, undoing the quoting.
Items ParseQuery(const QString& query)
{
    Items items;
    QString current;
    bool quoted = false;
    // Runs one position past the end, where a virtual "&" flushes the last item; an empty query
    // therefore still yields one item with empty name and value.
    for (qsizetype i = 0; i <= query.size(); ++i) {
        const QChar c = i < query.size() ? query.at(i) : QLatin1Char('&');
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote and skips its partner, while a
            // single quote ends the quoted stretch. For example "user=a&b""c" yields user=a&b"c,
            // and the "&" is kept because quoting is on.
            if (c == QLatin1Char('"') && i + 1 < query.size() && query.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"') && current.isEmpty()) {
            // A quote opens quoting only at the very start of an item, so the whole name=value
            // pair is what gets quoted; a quote later in an item is kept as text.
            quoted = true;
        } else if (c == QLatin1Char('&')) {
            // Splits at the first "=", so "user=ktoś=ja" gives name "user" and value "ktoś=ja".
            // With no "=", indexOf returns -1 and both halves are the whole text.
            const qsizetype eq = current.indexOf(QLatin1Char('='));
            items.emplace_back(current.left(eq), current.mid(eq + 1));
            current.clear();
        } else {
            current += c;
        }
    }
    return items;
}

QStringList Names(const Items& items)
{
    QStringList names;
    for (const auto& item : items)
        names.append(item.first);
    return names;
}

QString ValueOf(const Items& items, const QString& name)
{
    for (const auto& item : items)
        if (item.first == name)
            return item.second;
    // Returned for an absent name so tests can tell a dropped item from an empty value; with
    // duplicate names the first one wins.
    return QStringLiteral("<missing>");
}

class AutoLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The three callbacks answer computer name, volume serial and adapter address, in that
        // order, as the first test's checks show. The hooks they replace are kept so TearDown can
        // restore them and no later test inherits these fakes.
        FPreviousFacts =
            SetMachineFacts({[] { return QStringLiteral("STACJA-ROBOCZA-01"); },
                             [] { return QStringLiteral("0A1B2C3D"); }, [] { return QStringLiteral("00155D01AB0F"); }});
        // Captures this, so the clock reads FNow at each call and a test that moves FNow changes
        // the stamp.
        FPreviousClock = SetAutoLoginClock([this] { return FNow; });
    }
    void TearDown() override
    {
        SetMachineFacts(FPreviousFacts);
        SetAutoLoginClock(FPreviousClock);
    }

    TAppConfig Config() const
    {
        TAppConfig config(Key);
        // No trailing slash here; GetAutoLoginURL adds one and writes it back into the config,
        // which AddressParsesBackAndOpens checks.
        config.OrdanaAddr = QStringLiteral("https://sklep.example/ordana");
        config.User = QStringLiteral("jan.kowalski");
        // A non-ASCII password makes the round trip through UnsealText go through the code page
        // conversion.
        config.Pass = QStringLiteral("hasło");
        config.AuthSerial = QStringLiteral("4711");
        config.CustomerID = 1234;
        return config;
    }

    // Single-digit month, day, hour, minute and second make the zero padding of the stamp visible,
    // as in 2026-03-05 14:07:09 under the Polish formats.
    QDateTime FNow = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
    TMachineFacts FPreviousFacts;
    TLocalClock FPreviousClock;
};

TEST_F(AutoLoginTest, AuthorizationCodeFromTheMachineFacts)
{
    // The 17-character fake name comes back as its first 15 characters.
    EXPECT_EQ(GetLocalComputerName(), QStringLiteral("STACJA-ROBOCZA-"));
    // Only drive C, in either case, reports the fake serial; other drives give eight zeros.
    EXPECT_EQ(GetVolumeSerial(QLatin1Char('c')), QStringLiteral("0A1B2C3D"));
    EXPECT_EQ(GetVolumeSerial(QLatin1Char('C')), QStringLiteral("0A1B2C3D"));
    EXPECT_EQ(GetVolumeSerial(QLatin1Char('d')), QStringLiteral("00000000"));
    // Twelve hex digits come back as six dash-separated pairs.
    EXPECT_EQ(GetMacAddress(QStringLiteral("localhost")), QStringLiteral("00-15-5D-01-AB-0F"));

    // The serial is the decimal CRC-16 of the formatted name, volume serial and adapter address
    // joined without separators, and repeated calls give the same value.
    const QByteArray joined("STACJA-ROBOCZA-0A1B2C3D00-15-5D-01-AB-0F");
    EXPECT_EQ(GetAuthSerial(), QString::number(Crc16Of(joined)));
    EXPECT_EQ(GetAuthSerial(), GetAuthSerial());

    // With empty serial and address, their zero forms enter the checksum in place of the empty
    // strings.
    SetMachineFacts({[] { return QStringLiteral("ŁÓDŹ"); }, [] { return QString(); }, [] { return QString(); }});
    EXPECT_EQ(GetAuthSerial(),
              QString::number(Crc16Of("\xA3\xD3\x44\x8F"
                                      "00000000"
                                      "00-00-00-00-00-00")));
}

TEST_F(AutoLoginTest, AdapterAddressFillsTheTemplate)
{
    // Addresses shorter than 12 digits are filled with "0" on the right and longer ones are cut to
    // 12. So "ABC" becomes AB-C0-00-00-00-00, and the 20-digit address keeps its first 12 digits.
    struct Case {
        const char* address;
        const char* expected;
    } cases[] = {
        {"525400123456", "52-54-00-12-34-56"},
        {"ABC", "AB-C0-00-00-00-00"},
        {"", "00-00-00-00-00-00"},
        {"0123456789ABCDEF0123", "01-23-45-67-89-AB"},
    };
    for (const Case& c : cases) {
        const QString address = QString::fromLatin1(c.address);
        // Only the adapter callback is set, since the adapter address is the only fact this loop
        // reads.
        SetMachineFacts({nullptr, nullptr, [address] { return address; }});
        EXPECT_EQ(GetMacAddress(QStringLiteral("localhost")), QString::fromLatin1(c.expected)) << c.address;
        // Blanks around the host and a leading "\\" are ignored when naming the local host; any
        // other host gets the all-zero address.
        EXPECT_EQ(GetMacAddress(QStringLiteral("  \\\\localhost ")), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(GetMacAddress(QStringLiteral("\\\\serwer-obcy")), QStringLiteral("00-00-00-00-00-00"));
}

TEST_F(AutoLoginTest, AddressParsesBackAndOpens)
{
    TAppConfig config = Config();
    // Passed by reference: the call changes config, as the following check on OrdanaAddr shows.
    const QString url = GetAutoLoginURL(config);
    const QString prefix = QStringLiteral("https://sklep.example/ordana/autoconnect.aspx?");
    ASSERT_TRUE(url.startsWith(prefix)) << url.toStdString();
    EXPECT_EQ(config.OrdanaAddr, QStringLiteral("https://sklep.example/ordana/"));

    // Item order is part of the format, so Names is compared as a whole list.
    const Items items = ParseQuery(url.mid(prefix.size()));
    EXPECT_EQ(
        Names(items),
        (QStringList{"user", "password", "page", "authserial", "app", "appv1", "appv2", "appv3", "appv4", "customer"}));
    EXPECT_EQ(ValueOf(items, "user"), QStringLiteral("jan.kowalski"));
    // The password and authserial items are sealed; opening them with the test key recovers the
    // stored password and "serial|stamp".
    EXPECT_EQ(UnsealText(Key, ValueOf(items, "password")), QStringLiteral("hasło"));
    EXPECT_EQ(ValueOf(items, "page"), QStringLiteral("default.aspx"));
    EXPECT_EQ(UnsealText(Key, ValueOf(items, "authserial")), QStringLiteral("4711|") + FormatAutoLoginTime(FNow));
    EXPECT_EQ(ValueOf(items, "app"), QStringLiteral("ordanaviewer"));
    TVorqExeVersion version;
    GetExeVersion(version);
    EXPECT_EQ(ValueOf(items, "appv1"), QString::number(version.Major));
    EXPECT_EQ(ValueOf(items, "appv4"), QString::number(version.Build));
    EXPECT_EQ(ValueOf(items, "customer"), QStringLiteral("1234"));
    // Nothing in this config needs escaping, so the address holds no "%" at all.
    EXPECT_FALSE(url.contains(QLatin1Char('%')));
}

// The whole address, character for character: the sealed values are upper-case
// hexadecimal of whole envelopes, and nothing stands between or after the items.
TEST_F(AutoLoginTest, AddressCharacterForCharacter)
{
    TVorqExeVersion version;
    GetExeVersion(version);
    // Versions appear as Major, Minor, Release, Build; this text replaces the %1 in each pattern
    // below.
    const QString versions = QStringLiteral("appv1=%1&appv2=%2&appv3=%3&appv4=%4")
                                 .arg(version.Major)
                                 .arg(version.Minor)
                                 .arg(version.Release)
                                 .arg(version.Build);
    // The cases check several rules. An empty user drops the user item entirely, and a negative
    // customer keeps its minus sign. "#" and every "%" are percent-escaped, and a quote makes the
    // whole item quoted with the quote doubled.
    struct Case {
        QString user;
        qint32 customer;
        QString pattern;
    } cases[] = {
        {QStringLiteral("jan.kowalski"), 1234,
         QStringLiteral("user=jan\\.kowalski&password=[0-9A-F]{128}&page=default\\.aspx&authserial=[0-9A-F]{128}"
                        "&app=ordanaviewer&%1&customer=1234")},
        {QString(), -5,
         QStringLiteral("password=[0-9A-F]{128}&page=default\\.aspx&authserial=[0-9A-F]{128}"
                        "&app=ordanaviewer&%1&customer=-5")},
        {QStringLiteral("a#b"), 1, // "#" would start a fragment
         QStringLiteral("user=a%23b&password=[0-9A-F]{128}&page=default\\.aspx&authserial=[0-9A-F]{128}"
                        "&app=ordanaviewer&%1&customer=1")},
        {QStringLiteral("50%41-%zz%4"), 1, // every "%": a lone one beside an escape is not left alone
         QStringLiteral("user=50%2541-%25zz%254&password=[0-9A-F]{128}&page=default\\.aspx&authserial=[0-9A-F]{128}"
                        "&app=ordanaviewer&%1&customer=1")},
        {QStringLiteral("a#b%"), 1,
         QStringLiteral("user=a%23b%25&password=[0-9A-F]{128}&page=default\\.aspx&authserial=[0-9A-F]{128}"
                        "&app=ordanaviewer&%1&customer=1")},
        {QStringLiteral("\"x\""), 0,
         QStringLiteral("\"user=\"\"x\"\"\"&password=[0-9A-F]{128}&page=default\\.aspx&authserial=[0-9A-F]{128}"
                        "&app=ordanaviewer&%1&customer=0")},
    };
    for (const Case& c : cases) {
        TAppConfig config = Config();
        config.User = c.user;
        config.CustomerID = c.customer;
        // anchoredPattern demands a match of the whole address, so any extra character fails. Each
        // sealed value is exactly 128 hex digits, the 64-byte minimum envelope.
        const QRegularExpression expected(QRegularExpression::anchoredPattern(
            QStringLiteral("https://sklep\\.example/ordana/autoconnect\\.aspx\\?") + c.pattern.arg(versions)));
        const QString url = GetAutoLoginURL(config);
        EXPECT_TRUE(expected.match(url).hasMatch()) << url.toStdString();
    }
}

TEST_F(AutoLoginTest, SlashEmptyValuesAndQuoting)
{
    TAppConfig config = Config();
    config.OrdanaAddr = QStringLiteral("http://sklep/");
    config.User.clear();
    config.Pass.clear();
    config.CustomerID = 0;
    config.AuthSerial.clear();
    QString url = GetAutoLoginURL(config);
    // With the user empty the query starts with password. The sealed empty password is still a
    // full 128-digit value and opens to empty text.
    ASSERT_TRUE(url.startsWith(QStringLiteral("http://sklep/autoconnect.aspx?password="))) << url.toStdString();
    Items items = ParseQuery(url.mid(url.indexOf(QLatin1Char('?')) + 1));
    EXPECT_EQ(ValueOf(items, "user"), QStringLiteral("<missing>"));
    EXPECT_EQ(ValueOf(items, "password").size(), 128);
    EXPECT_TRUE(UnsealText(Key, ValueOf(items, "password")).isEmpty());
    EXPECT_EQ(ValueOf(items, "customer"), QStringLiteral("0"));
    // An empty AuthSerial still carries the stamp: the sealed text is "|" followed by it.
    EXPECT_EQ(UnsealText(Key, ValueOf(items, "authserial")), QStringLiteral("|") + FormatAutoLoginTime(FNow));

    // Both "&" and a quote trigger quoting: the item becomes "user=a&b""c", and ParseQuery still
    // counts ten items.
    config.User = QStringLiteral("a&b\"c");
    url = GetAutoLoginURL(config);
    EXPECT_TRUE(url.contains(QStringLiteral("?\"user=a&b\"\"c\"&password="))) << url.toStdString();
    items = ParseQuery(url.mid(url.indexOf(QLatin1Char('?')) + 1));
    EXPECT_EQ(ValueOf(items, "user"), QStringLiteral("a&b\"c"));
    EXPECT_EQ(Names(items).size(), 10);

    // Neither "=", a blank nor a non-ASCII letter forces quoting or escaping; the value is written
    // as given.
    config.User = QStringLiteral("ktoś=ja ok");
    url = GetAutoLoginURL(config);
    EXPECT_TRUE(url.contains(QStringLiteral("?user=ktoś=ja ok&password=")));
}

TEST_F(AutoLoginTest, EveryCallSealsAnewAndStampsTheTime)
{
    TAppConfig config = Config();
    // section(…, 1) takes the text after the first "?".
    const Items first = ParseQuery(GetAutoLoginURL(config).section(QLatin1Char('?'), 1));
    FNow = FNow.addSecs(1);
    const Items second = ParseQuery(GetAutoLoginURL(config).section(QLatin1Char('?'), 1));
    // Both sealed values change. The password is sealed again with fresh random filler, and the
    // authserial also carries the moved clock.
    EXPECT_NE(ValueOf(first, "password"), ValueOf(second, "password"));
    EXPECT_NE(ValueOf(first, "authserial"), ValueOf(second, "authserial"));
    EXPECT_EQ(UnsealText(Key, ValueOf(second, "authserial")), QStringLiteral("4711|") + FormatAutoLoginTime(FNow));
}

TEST_F(AutoLoginTest, WithoutShopAddressTheHomePage)
{
    TAppConfig config = Config();
    config.OrdanaAddr.clear();
    // Without a shop address the result is the home page, and the empty address is not given a
    // slash.
    EXPECT_EQ(GetAutoLoginURL(config), HomePageAddress());
    EXPECT_TRUE(config.OrdanaAddr.isEmpty());
    EXPECT_FALSE(HomePageAddress().isEmpty());
}

TEST_F(AutoLoginTest, TimeStampInTheRegionalFormats)
{
    // The Polish settings stay in force until this object goes out of scope at the end of the
    // test.
    const ScopedRegionalSettings polish(RegionalSettings::Polish());
    EXPECT_EQ(FormatAutoLoginTime(FNow), QStringLiteral("2026-03-05 14:07:09"));
    // At exactly midnight only the date remains; one second later the date is followed by a blank
    // and the time.
    EXPECT_EQ(FormatAutoLoginTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0))), QStringLiteral("2026-03-05"));
    const QString midnight = FormatAutoLoginTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
    const QString later = FormatAutoLoginTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0, 1)));
    EXPECT_FALSE(midnight.contains(QLatin1Char(' ')));
    EXPECT_TRUE(later.startsWith(midnight + QLatin1Char(' ')));
    EXPECT_TRUE(later.contains(QStringLiteral("01")));
}

TEST_F(AutoLoginTest, GlobalSettingsObject)
{
    // The argument-less overload reads the global AppConfig and adds the slash to its OrdanaAddr,
    // just as with an explicit config.
    AppConfig = std::make_unique<TAppConfig>(Config());
    const QString url = GetAutoLoginURL();
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://sklep.example/ordana/autoconnect.aspx?user=jan.kowalski&")));
    EXPECT_EQ(AppConfig->OrdanaAddr, QStringLiteral("https://sklep.example/ordana/"));
    // Reset here because TearDown does not touch AppConfig; a later test would otherwise see this
    // object.
    AppConfig.reset();
}

} // namespace
} // namespace vorq
