#include "last_update_text.h"

#include "regional_settings.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <QTime>

#include <optional>
#include <string>

using namespace vorq;

namespace {

// The languages of the tests, and two more that write day and month without leading zeros.
const char* const kLanguages[] = {"en_US", "es_ES", "pl_PL", "de_DE", "en_GB", "C", "ar_EG", "th_TH"};

RegionalSettings SettingsOf(const char* language)
{
    return RegionalSettings::FromLocale(QLocale(QString::fromLatin1(language)));
}

TDateTime At(const QDate& date, const QTime& time)
{
    return DateTimeFromQDateTime(QDateTime(date, time));
}

// Compared as standard strings, which the failure messages print.
std::string Iso(TDateTime value)
{
    return DateTimeToStr(value, RegionalSettings::Polish()).toStdString();
}

std::optional<TDateTime> ReadUnder(const char* language, const QString& text)
{
    const ScopedRegionalSettings reader(SettingsOf(language));
    return ReadLastUpdateText(text);
}

TEST(LastUpdateText, ReadsBackAsWrittenOnEveryDayUnderEveryLanguage)
{
    for (const char* writer : kLanguages) {
        for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
            for (const QTime& time : {QTime(8, 0), QTime(0, 0), QTime(23, 59, 58)}) {
                const TDateTime date = At(day, time);
                QString text;
                {
                    const ScopedRegionalSettings scoped(SettingsOf(writer));
                    text = LastUpdateText(date);
                }
                for (const char* reader : kLanguages) {
                    const std::optional<TDateTime> read = ReadUnder(reader, text);
                    ASSERT_TRUE(read) << writer << " wrote \"" << text.toStdString() << "\", " << reader;
                    ASSERT_EQ(Iso(*read), Iso(date))
                        << writer << " wrote \"" << text.toStdString() << "\", " << reader << " read it";
                }
            }
        }
    }
}

TEST(LastUpdateText, TheLanguagesOwnTextWhereNoLanguageReadsAnotherDate)
{
    // A day after the 12th reads as no month: every language writes its own text then.
    for (const char* writer : kLanguages) {
        const RegionalSettings settings = SettingsOf(writer);
        const ScopedRegionalSettings scoped(settings);
        for (const int day : {13, 20, 31}) {
            const TDateTime date = At(QDate(2026, 12, day), QTime(8, 0));
            EXPECT_EQ(LastUpdateText(date).toStdString(), DateTimeToStr(date, settings).toStdString()) << writer;
        }
    }
    // 5 December: "12/5/2026" and "5/12/2026" are 12 May to some, "5.12.2026" is read alike.
    const TDateTime fifth = At(QDate(2026, 12, 5), QTime(8, 0));
    for (const char* writer : {"en_US", "es_ES"}) {
        const ScopedRegionalSettings scoped(SettingsOf(writer));
        EXPECT_EQ(LastUpdateText(fifth).toStdString(), "2026-12-05 08:00:00") << writer;
    }
    for (const char* writer : {"pl_PL", "de_DE"}) {
        const RegionalSettings settings = SettingsOf(writer);
        const ScopedRegionalSettings scoped(settings);
        EXPECT_EQ(LastUpdateText(fifth).toStdString(), DateTimeToStr(fifth, settings).toStdString()) << writer;
    }
}

TEST(LastUpdateText, HandWrittenTexts)
{
    const struct {
        const char* text;
        const char* date; // in Polish order; null for missing
    } cases[] = {
        {"2026-12-05 08:00:00", "2026-12-05 08:00:00"},
        {"05.12.2026 08:00:00", "2026-12-05 08:00:00"},
        {"  2026-12-05 08:00:00  ", "2026-12-05 08:00:00"},
        {"2026-12-05", "2026-12-05"},
        {"", nullptr},
        {"   ", nullptr},
        {"wczoraj", nullptr},
        {"2026-02-30 08:00:00", nullptr},
        {"2026-12-05 25:00:00", nullptr},
    };
    for (const auto& c : cases) {
        for (const char* reader : kLanguages) {
            const std::optional<TDateTime> read = ReadUnder(reader, QString::fromUtf8(c.text));
            if (!c.date) {
                EXPECT_FALSE(read) << '"' << c.text << "\" under " << reader;
                continue;
            }
            ASSERT_TRUE(read) << '"' << c.text << "\" under " << reader;
            EXPECT_EQ(Iso(*read), c.date) << '"' << c.text << "\" under " << reader;
        }
    }
}

TEST(LastUpdateText, EarlierClientsTextReadsAsItsLanguageWroteIt)
{
    // Written for 5 December by a client that kept the language's own text on
    // every day: the languages that write it so read it as they write it, one
    // that does not write it counts it as missing.
    const QString text = QStringLiteral("12/5/2026 8:00:00");
    ASSERT_TRUE(ReadUnder("en_US", text));
    EXPECT_EQ(Iso(*ReadUnder("en_US", text)), "2026-12-05 08:00:00");
    ASSERT_TRUE(ReadUnder("es_ES", text));
    EXPECT_EQ(Iso(*ReadUnder("es_ES", text)), "2026-05-12 08:00:00");
    EXPECT_FALSE(ReadUnder("de_DE", text));
}

} // namespace

// The moment beside the text: written in UTC, read only with its zone.
TEST(LastUpdateMoment, ReadsOnlyAMomentWithItsZone)
{
    const QDateTime moment(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    EXPECT_EQ(LastUpdateMomentText(moment), QStringLiteral("2026-10-25T00:30:00.000Z"));
    EXPECT_EQ(LastUpdateMomentText(moment.toOffsetFromUtc(7200)), QStringLiteral("2026-10-25T00:30:00.000Z"));
    const struct {
        const char* Text;
        std::optional<QDateTime> Moment;
    } rows[] = {
        {"2026-10-25T00:30:00.000Z", moment},  {" 2026-10-25T00:30:00Z ", moment},
        {"2026-10-25T02:30:00+02:00", moment}, {"2026-10-25T02:30:00", std::nullopt}, // a local time again
        {"25.10.2026 02:30:00", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& row : rows) {
        const std::optional<QDateTime> read = ReadLastUpdateMoment(QString::fromLatin1(row.Text));
        EXPECT_EQ(read.has_value(), row.Moment.has_value()) << row.Text;
        if (read && row.Moment) {
            EXPECT_EQ(read->toMSecsSinceEpoch(), row.Moment->toMSecsSinceEpoch()) << row.Text;
        }
    }
}
