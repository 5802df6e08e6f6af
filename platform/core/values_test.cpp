/*
 * Tests the date, regional-settings and Variant code. It covers the day-count date encoding and
 * its time fraction, date, time and float texts under hand-made and locale-derived settings, and a
 * read-back round trip for every installed locale. It also covers Variant kinds, conversions,
 * rounding and the Polish messages of failed conversions.
 */
#include "date_time.h"
#include "regional_settings.h"
#include "variant.h"
#include "vorq_error.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorq;

namespace {

// Built by hand so the German cases do not depend on the system's locale data; fields not set here
// keep their RegionalSettings defaults.
RegionalSettings German()
{
    RegionalSettings rs;
    rs.DecimalSeparator = u',';
    rs.DateSeparator = u'.';
    rs.ShortDateFormat = "dd.MM.yyyy";
    rs.LongTimeFormat = "HH:mm:ss";
    return rs;
}

TEST(DateTime, DaysFrom1899)
{
    // Day 0 is 1899-12-30 and each later day adds one, so 2014-03-05 is 41703. 1900 and 2014 are
    // not leap years, 2000 is, and year 0 is refused.
    TDateTime v = -1;
    ASSERT_TRUE(TryEncodeDate(1899, 12, 30, v));
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(TryEncodeDate(2014, 3, 5, v));
    EXPECT_EQ(v, 41703.0);
    ASSERT_TRUE(TryEncodeDate(1, 1, 1, v));
    EXPECT_EQ(v, EmptyDate + 1);
    EXPECT_FALSE(TryEncodeDate(2014, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    int y, m, d;
    // The fraction 0.75 of a day is 18 hours, so DecodeDate drops it and TimeOfDayMs gives
    // 64,800,000.
    DecodeDate(41703.75, y, m, d);
    EXPECT_EQ(QDate(y, m, d), QDate(2014, 3, 5));
    EXPECT_EQ(TimeOfDayMs(41703.75), 18 * 3600 * 1000);
}

TEST(DateTime, QDateTimeBothWays)
{
    const QDateTime dt(QDate(2024, 5, 12), QTime(10, 30, 15, 250));
    const TDateTime v = DateTimeFromQDateTime(dt);
    // 45424 is the day number and the time adds its seconds as a fraction of 86400; the reverse
    // conversion must give back the milliseconds exactly.
    EXPECT_NEAR(v, 45424 + (10 * 3600 + 30 * 60 + 15.25) / 86400.0, 1e-9);
    EXPECT_EQ(QDateTimeFromDateTime(v), dt);
    // Before day 0 the time still counts away from zero: six in the morning of day -1 is -1 - 0.25
    // = -1.25, not -0.75, and it decodes back the same way.
    const QDateTime before(QDate(1899, 12, 29), QTime(6, 0));
    EXPECT_EQ(DateTimeFromQDateTime(before), -1.25);
    EXPECT_EQ(QDateTimeFromDateTime(-1.25), before);
}

TEST(Regional, DateTimeTexts)
{
    TDateTime midnight = 0, v = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 5, 2, midnight));
    // The time part is 13:05:09 as a fraction of the 86400 seconds in a day.
    const TDateTime withTime = midnight + (13 * 3600 + 5 * 60 + 9) / 86400.0;
    struct Case {
        RegionalSettings rs;
        QString date, dateTime;
    } cases[] = {
        {RegionalSettings::Polish(), "2024-05-02", "2024-05-02 13:05:09"},
        {German(), "02.05.2024", "02.05.2024 13:05:09"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTimeToStr(midnight, c.rs), c.date); // no time at midnight
        EXPECT_EQ(DateTimeToStr(withTime, c.rs), c.dateTime);
        ASSERT_TRUE(TryStrToDateTime(c.dateTime, v, c.rs));
        EXPECT_NEAR(v, withTime, 1e-9);
        ASSERT_TRUE(TryStrToDateTime(c.date, v, c.rs));
        EXPECT_EQ(v, midnight);
    }
    // German parsing takes an unpadded day, month and hour and a time without seconds. The
    // rejected texts cover empty input, letters, a day past the month's end, hour 25, the
    // year-first order under German settings and trailing junk.
    EXPECT_TRUE(TryStrToDateTime("2.5.2024 7:05", v, German()));
    EXPECT_NEAR(v, midnight + 7.0 / 24 + 5.0 / 1440, 1e-9);
    for (const char* bad : {"", "abc", "31.02.2024", "02.05.2024 25:00:00", "2024-05-02", "02.05.2024 x"})
        EXPECT_FALSE(TryStrToDateTime(bad, v, German())) << bad;
}

TEST(Regional, TimeAlone)
{
    // Times take one or two separators, surrounding spaces, an hour below 24 and a minute below
    // 60. A lone number, four parts, a sign, a date or letters all fail. A result is a fraction of
    // a day, so 7:05 is 25500 / 86400.
    TDateTime v = -1;
    struct Case {
        const char* text;
        bool ok;
        double seconds;
    } cases[] = {
        {"13:05:09", true, 13 * 3600 + 5 * 60 + 9},
        {"7:05", true, 7 * 3600 + 5 * 60},
        {"00:00", true, 0},
        {"23:59:59", true, 86399},
        {" 09:05 ", true, 9 * 3600 + 5 * 60},
        {"24:00", false, 0},
        {"12:60", false, 0},
        {"12", false, 0},
        {"", false, 0},
        {"12:05:07:01", false, 0},
        {"-1:05", false, 0},
        {"02.05.2024 13:05", false, 0},
        {"ab:cd", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryStrToTime(c.text, v, German()), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.seconds / 86400.0, 1e-9) << c.text;
        }
    }
}

TEST(Regional, FromLocale)
{
    // Polish and US settings must carry their separators and a four-digit year. Then each of the
    // Polish, US and C settings must read its own DateTimeToStr text back as the same moment, a
    // date plus 0.75 of a day.
    const RegionalSettings pl = RegionalSettings::FromLocale(QLocale(QLocale::Polish, QLocale::Poland));
    EXPECT_EQ(pl.DecimalSeparator, u',');
    EXPECT_EQ(pl.DateSeparator, u'.');
    EXPECT_EQ(pl.TimeSeparator, u':');
    EXPECT_TRUE(pl.ShortDateFormat.contains("yyyy"));
    EXPECT_EQ(pl.LongTimeFormat, "HH:mm:ss");
    const RegionalSettings us = RegionalSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, u'.');
    EXPECT_EQ(us.DateSeparator, u'/');
    EXPECT_TRUE(us.ShortDateFormat.contains("yyyy"));
    TDateTime v = 0, back = 0;
    ASSERT_TRUE(TryEncodeDate(2031, 12, 24, v));
    v += 0.75;
    for (const RegionalSettings& rs : {pl, us, RegionalSettings::FromLocale(QLocale::c())}) {
        ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(v, rs), back, rs)) << DateTimeToStr(v, rs).toStdString();
        EXPECT_NEAR(back, v, 1e-9);
    }
}

// Every locale's settings write a text they read back as the same moment,
// with no empty or zone part ("5/12/2026 8:00:00 ()" under es_ES).
TEST(Regional, EveryLocaleReadsItsOwnTextBack)
{
    TDateTime v = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 12, 5, v));
    v += (8 * 3600 + 7 * 60 + 9) / 86400.0;
    // Counting the locales lets the last checks show the loop ran over more than 100, rather than
    // passing on an empty list.
    int checked = 0;
    for (const QLocale& locale :
         QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const RegionalSettings rs = RegionalSettings::FromLocale(locale);
        const QString text = DateTimeToStr(v, rs);
        SCOPED_TRACE(locale.name().toStdString() + " " + text.toStdString());
        // No bracketed or trailing part is allowed. Writing the read-back value again must give
        // the same text, so each format is stable under its own parser.
        EXPECT_FALSE(text.contains(u'(') || text.contains(u'[') || text.endsWith(u' '));
        TDateTime back = 0;
        ASSERT_TRUE(TryStrToDateTime(text, back, rs));
        EXPECT_NEAR(back, v, 1e-8);
        EXPECT_EQ(DateTimeToStr(back, rs), text);
        ++checked;
    }
    EXPECT_GT(checked, 100);
    // Under es_ES the day comes first and the hour is not padded.
    EXPECT_EQ(DateTimeToStr(v, RegionalSettings::FromLocale(QLocale("es_ES"))), "5/12/2026 8:07:09");
}

TEST(Regional, ScopedSettingsAreRestored)
{
    // ScopedRegionalSettings replaces the current settings for its lifetime. FloatToStr without
    // settings uses the current ones, so it prints a comma inside the block, and the old separator
    // is back after it.
    const RegionalSettings before = RegionalSettings::Current();
    {
        ScopedRegionalSettings scoped(RegionalSettings::Polish());
        EXPECT_EQ(RegionalSettings::Current().DecimalSeparator, u',');
        EXPECT_EQ(FloatToStr(1.5), "1,5");
    }
    EXPECT_EQ(RegionalSettings::Current().DecimalSeparator, before.DecimalSeparator);
}

TEST(Regional, FloatTexts)
{
    // 0.1 + 0.2 prints as 0,3 rather than its full binary expansion. Large and small magnitudes
    // print with E and a signed exponent, and whole numbers print without a fraction.
    // TryStrToFloat trims spaces but accepts only the settings' own separator.
    const RegionalSettings pl = RegionalSettings::Polish();
    EXPECT_EQ(FloatToStr(1.5, pl), "1,5");
    EXPECT_EQ(FloatToStr(-2.0, pl), "-2");
    EXPECT_EQ(FloatToStr(0.1 + 0.2, pl), "0,3");
    EXPECT_EQ(FloatToStr(1e20, pl), "1E+20");
    EXPECT_EQ(FloatToStr(1.5e-7, pl), "1,5E-7");
    EXPECT_EQ(FormatFixed(1.05, 1, pl), "1,1");
    // 1536 / 1024 is 1.5, which with no decimals prints as 2.
    EXPECT_EQ(FormatFixed(1536.0 / 1024, 0, pl), "2");
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(" 1,25 ", v, pl));
    EXPECT_EQ(v, 1.25);
    EXPECT_FALSE(TryStrToFloat("1.25", v, pl));
    EXPECT_FALSE(TryStrToFloat("x", v, pl));
}

TEST(Variant, NullIsNotEmpty)
{
    // A default Variant is Empty. Empty and Null are distinct kinds that compare unequal: Empty
    // converts to 0, while Null reads as the empty text but raises on AsInteger.
    Variant empty, null = Variant::Null();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.IsEmpty());
    EXPECT_FALSE(empty == null);
    EXPECT_TRUE(null == Variant::Null());
    // Zero and the empty text are values, not Null or Empty.
    EXPECT_FALSE(Variant(0).IsNullOrEmpty());
    EXPECT_FALSE(Variant("").IsNullOrEmpty());
    EXPECT_EQ(null.AsText(), "");
    EXPECT_THROW(null.AsInteger(), EVorqError);
    EXPECT_EQ(empty.AsInteger(), 0);
}

TEST(Variant, KindsAndTexts)
{
    const RegionalSettings pl = RegionalSettings::Polish();
    struct Case {
        Variant value;
        Variant::Kind kind;
        QString text;
    } cases[] = {
        {Variant(42), Variant::Kind::Integer, "42"},
        {Variant(2.5), Variant::Kind::Float, "2,5"},
        {Variant(Currency{-15000}), Variant::Kind::Currency, "-1,5"},
        {Variant(Currency{-500}), Variant::Kind::Currency, "-0,05"},
        {Variant(Currency{120000}), Variant::Kind::Currency, "12"},
        {Variant(true), Variant::Kind::Boolean, "True"},
        {Variant("tekst"), Variant::Kind::Text, "tekst"},
        {Variant::FromDate(45424.0), Variant::Kind::Date, "2024-05-12"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetKind(), c.kind);
        EXPECT_EQ(c.value.AsText(pl), c.text);
    }
    EXPECT_EQ(Variant("12").AsInteger(pl), 12);
    EXPECT_EQ(Variant("2,5").AsFloat(pl), 2.5);
    // AsInteger rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. AsCurrency keeps four
    // places, so 1.23456 becomes 12346.
    EXPECT_EQ(Variant(2.5).AsInteger(pl), 2); // halves to even
    EXPECT_EQ(Variant(3.5).AsInteger(pl), 4);
    EXPECT_EQ(Variant(1.23456).AsCurrency(pl).Scaled, 12346);
    EXPECT_TRUE(Variant("True").AsBoolean());
    EXPECT_FALSE(Variant(0).AsBoolean());
    // Equality needs the same kind, so Integer 1 and Float 1.0 differ.
    EXPECT_FALSE(Variant(1) == Variant(1.0));
}

TEST(Variant, FailedConversionNamesBothKinds)
{
    // Each failed conversion must raise EVorqError naming the held kind and the target as Double,
    // String and so on, not by the Kind names. "1.5" fails under Polish settings because their
    // separator is a comma, and 1e12 is beyond int range.
    const RegionalSettings pl = RegionalSettings::Polish();
    struct Case {
        std::function<void()> convert;
        const char* from;
        const char* to;
    } cases[] = {
        {[&] { Variant("abc").AsInteger(pl); }, "String", "Integer"},
        {[&] { Variant(1e12).AsInteger(pl); }, "Double", "Integer"},
        {[&] { Variant::Null().AsInteger(pl); }, "Null", "Integer"},
        {[&] { Variant::Null().AsFloat(pl); }, "Null", "Double"},
        {[&] { Variant("1.5").AsFloat(pl); }, "String", "Double"},
        {[&] { Variant::Null().AsCurrency(pl); }, "Null", "Currency"},
        {[&] { Variant("x").AsDate(pl); }, "String", "Date"},
        {[&] { Variant::Null().AsDate(pl); }, "Null", "Date"},
        {[&] { Variant("x").AsBoolean(); }, "String", "Boolean"},
    };
    for (const Case& c : cases) {
        // A conversion that returns instead of raising is recorded as a failure naming the pair.
        try {
            c.convert();
            ADD_FAILURE() << c.from << " to " << c.to;
        } catch (const EVorqError& e) {
            EXPECT_EQ(e.Message(), QString("Nie można przekształcić wartości typu %1 na typ %2").arg(c.from, c.to));
        }
    }
}

} // namespace
