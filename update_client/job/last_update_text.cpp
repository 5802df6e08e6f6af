#include "last_update_text.h"

#include "regional_settings.h"

#include <QLocale>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorq {

Q_DECLARE_LOGGING_CATEGORY(lcUpdateJob)

namespace {

bool SameFormats(const RegionalSettings& a, const RegionalSettings& b)
{
    return a.ShortDateFormat == b.ShortDateFormat && a.LongTimeFormat == b.LongTimeFormat;
}

// The settings of every language and the Polish ones, each pair of formats once.
const std::vector<RegionalSettings>& LanguageSettings()
{
    static const std::vector<RegionalSettings> all = [] {
        std::vector<RegionalSettings> settings{RegionalSettings::Polish()};
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const RegionalSettings rs = RegionalSettings::FromLocale(locale);
            if (std::none_of(settings.begin(), settings.end(),
                             [&rs](const RegionalSettings& known) { return SameFormats(known, rs); }))
                settings.push_back(rs);
        }
        return settings;
    }();
    return all;
}

bool SameMoment(TDateTime a, TDateTime b)
{
    return std::abs(a - b) * 86400000.0 < 1.0;
}

// The date that rs means by text, when text is what rs writes for it.
std::optional<TDateTime> OwnReading(const QString& text, const RegionalSettings& rs)
{
    TDateTime value = 0.0;
    if (TryStrToDateTime(text, value, rs) && DateTimeToStr(value, rs) == text)
        return value;
    return std::nullopt;
}

// What the languages that write text mean by it.
struct TReadings {
    std::optional<TDateTime> Current; // the current settings'
    std::optional<TDateTime> First;   // the first language's
    bool Differ = false;              // some language means another date
    bool ByLanguage = false;          // a language, not only the current settings, writes it
};

TReadings ReadingsOf(const QString& text)
{
    TReadings readings;
    const auto take = [&readings](const std::optional<TDateTime>& value) {
        if (!value)
            return;
        if (!readings.First)
            readings.First = value;
        else if (!SameMoment(*readings.First, *value))
            readings.Differ = true;
    };
    readings.Current = OwnReading(text, RegionalSettings::Current());
    take(readings.Current);
    for (const RegionalSettings& rs : LanguageSettings()) {
        const std::optional<TDateTime> value = OwnReading(text, rs);
        readings.ByLanguage = readings.ByLanguage || value;
        take(value);
    }
    return readings;
}

// The text is stored with whole seconds: the two agree to the second.
bool SameToTheSecond(TDateTime a, TDateTime b)
{
    const RegionalSettings iso = RegionalSettings::Polish();
    return DateTimeToStr(a, iso) == DateTimeToStr(b, iso);
}

} // namespace

QString LastUpdateText(TDateTime date)
{
    // Settings of no language's (set by hand) would be read by other formats elsewhere.
    const QString own = DateTimeToStr(date);
    const TReadings readings = ReadingsOf(own);
    if (readings.ByLanguage && !readings.Differ && SameToTheSecond(*readings.First, date))
        return own;
    return DateTimeToStr(date, RegionalSettings::Polish());
}

std::optional<TDateTime> ReadLastUpdateText(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const TReadings readings = ReadingsOf(text);
    if (readings.First && !readings.Differ)
        return readings.First;
    if (readings.Differ) {
        // An earlier client's "12/5/2026": the date the current settings write it for.
        if (readings.Current)
            return readings.Current;
        qCWarning(lcUpdateJob) << "\"Last-update\" reads as different dates in different languages:" << text;
        return std::nullopt;
    }
    // No language writes it so (typed by hand): as the current settings read it.
    TDateTime value = 0.0;
    if (TryStrToDateTime(text, value))
        return value;
    qCWarning(lcUpdateJob) << "\"Last-update\" is not a date-time:" << text;
    return std::nullopt;
}

QDateTime EarliestMomentOf(TDateTime value)
{
    const QDateTime local = QDateTimeFromDateTime(value);
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    // The zone's offsets from a day before to a day after: every moment that
    // shows this local time has one of them.
    std::optional<QDateTime> earliest;
    for (const int days : {-1, 0, 1}) {
        const QDateTime candidate = asUtc.addSecs(-asUtc.addDays(days).toLocalTime().offsetFromUtc());
        const QDateTime shown = candidate.toLocalTime();
        if (shown.date() == local.date() && shown.time() == local.time() && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    return earliest ? *earliest : local.toUTC();
}

QString LastUpdateMomentText(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> ReadLastUpdateMoment(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Without a zone it would be a local time again.
    if (!moment.isValid() || moment.timeSpec() == Qt::LocalTime) {
        qCWarning(lcUpdateJob) << "the moment of \"Last-update\" is not a UTC time:" << text;
        return std::nullopt;
    }
    return moment.toUTC();
}

bool SomeZoneShows(const QDateTime& moment, TDateTime local)
{
    const QDateTime shown = QDateTimeFromDateTime(local);
    const qint64 offsetMs = moment.toUTC().msecsTo(QDateTime(shown.date(), shown.time(), Qt::UTC));
    return offsetMs > -12 * 3600000LL - 1000 && offsetMs < 14 * 3600000LL + 1000;
}

} // namespace vorq
