#pragma once
// The user's regional settings: separators and the date and time formats.
// The process holds one current set, taken from the user's locale at first use;
// tests put their own in place with ScopedRegionalSettings.
//
// Formats use the letters d, dd, M, MM, yy, yyyy, H, HH, h, hh, m, mm, s, ss
// and carry their separators literally ("dd.MM.yyyy", "HH:mm:ss").

#include "date_time.h"

#include <QLocale>
#include <QString>

namespace vorq {

struct RegionalSettings {
    QChar DecimalSeparator = u'.';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    QString LongTimeFormat = QStringLiteral("HH:mm:ss");

    static RegionalSettings FromLocale(const QLocale& locale);
    // The Polish settings the programs assume: "," decimals, "yyyy-MM-dd" dates,
    // "HH:mm:ss" times.
    static RegionalSettings Polish();

    static RegionalSettings Current();
    static void SetCurrent(const RegionalSettings& settings);
};

// Puts a set in place for its lifetime, then restores the one before.
class ScopedRegionalSettings {
public:
    explicit ScopedRegionalSettings(const RegionalSettings& settings);
    ~ScopedRegionalSettings();
    ScopedRegionalSettings(const ScopedRegionalSettings&) = delete;
    ScopedRegionalSettings& operator=(const ScopedRegionalSettings&) = delete;

private:
    RegionalSettings FPrevious;
};

// The short date, then a blank and the long time unless the time is exactly midnight.
QString DateTimeToStr(TDateTime value, const RegionalSettings& rs = RegionalSettings::Current());
QString DateToStr(TDateTime value, const RegionalSettings& rs = RegionalSettings::Current());
QString TimeToStr(TDateTime value, const RegionalSettings& rs = RegionalSettings::Current());
// Reads a date in the order of the short date format (numbers between date
// separators, a two-digit year in this century), optionally followed by a
// blank and a time of hours, minutes and optional seconds and milliseconds.
bool TryStrToDateTime(const QString& text, TDateTime& value, const RegionalSettings& rs = RegionalSettings::Current());
// Reads a time of day alone: hours, minutes and optional seconds between time
// separators, optionally followed by the decimal separator and milliseconds.
// The value is the fraction of the day (the date part is 0).
bool TryStrToTime(const QString& text, TDateTime& value, const RegionalSettings& rs = RegionalSettings::Current());

// The general float text: up to 15 significant digits, the regional decimal separator.
QString FloatToStr(double value, const RegionalSettings& rs = RegionalSettings::Current());
bool TryStrToFloat(const QString& text, double& value, const RegionalSettings& rs = RegionalSettings::Current());
// Fixed notation with the given number of decimals, no thousands separator.
QString FormatFixed(double value, int decimals, const RegionalSettings& rs = RegionalSettings::Current());

} // namespace vorq
