/*
 * Turns dates, times and floating-point numbers into text and back under a set of regional
 * settings, and keeps the process-wide current set behind a mutex, filled from the system locale
 * on first use. FromLocale reduces the locale's formats to numeric ones, with fallbacks, so that
 * what ApplyFormat writes, ReadDate and ReadTime can read again. Writing expands letter runs of a
 * format. Reading splits the text on the separators and takes the date's field order from the
 * short date format. ScopedRegionalSettings swaps the current set in and puts back the one it
 * found.
 */
#include "regional_settings.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <mutex>
#include <optional>

namespace vorq {

namespace {

// Guards gCurrent, which stays empty until the first Current() fills it from the system locale or
// SetCurrent puts a set in place.
std::mutex gMutex;
std::optional<RegionalSettings> gCurrent;

// Direction marks and other invisible format characters carry no part of a
// date or time.
QString WithoutFormatMarks(QString format)
{
    format.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return format;
}

// Returns the first character that is not a letter, blank or quote, so "dd.MM.yyyy" gives '.'; a
// format of letters and blanks only gives the fallback.
QChar FirstSeparator(const QString& format, QChar fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && c != u' ' && c != u'\'')
            return c;
    return fallback;
}

// Qt's long time format may name the time zone and use a 12-hour clock; the
// settings keep a 24-hour clock of numbers between one separator, without a
// zone (nor the brackets or words around it), so that every text they write
// reads back. A format that is still not of that form gives way to "HH:mm:ss".
QString PlainTimeFormat(QString format)
{
    // Quoted literals go first, then every t and AM/PM marker, then h turns to H and blanks and
    // brackets go: "h:mm:ss AP t" ends as "H:mm:ss".
    static const QRegularExpression quoted(QStringLiteral("'[^']*'"));
    // Hours and minutes, with optional seconds, between one repeated separator that is neither a
    // word character nor a blank; the backreference rejects "HH:mm.ss".
    static const QRegularExpression plain(QStringLiteral("^H{1,2}([^\\w\\s])m{1,2}(\\1s{1,2})?$"));
    format.remove(quoted);
    format.remove(u't');
    format.remove(QStringLiteral("AP"), Qt::CaseInsensitive);
    format.remove(QStringLiteral("A"), Qt::CaseInsensitive);
    format.replace(u'h', u'H');
    static const QRegularExpression around(QStringLiteral("[\\s()\\[\\]]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    format.remove(around);
    return plain.match(format).hasMatch() ? format : QStringLiteral("HH:mm:ss");
}

// Numbers only, with four-digit years, so that a written date never loses its
// century and always reads back; a format without a separator between its
// numbers gives way to the ISO order.
QString NumericDateFormat(QString format)
{
    // Month and day names become two-digit numbers and any run of y, two-digit ones included,
    // becomes four digits: "dd.MM.yy" turns into "dd.MM.yyyy".
    format.replace(QRegularExpression(QStringLiteral("M{3,}")), QStringLiteral("MM"));
    format.replace(QRegularExpression(QStringLiteral("d{3,}")), QStringLiteral("dd"));
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    format = format.trimmed();
    const QChar separator = FirstSeparator(format, QChar());
    // A blank, or a separator count other than two, falls back to ISO: "d MMMM yyyy" becomes "d MM
    // yyyy", which has a blank and no separator.
    if (separator.isNull() || format.contains(u' ') || format.count(separator) != 2)
        return QStringLiteral("yyyy-MM-dd");
    return format;
}

// a, b and c are the values of the first, second and third letter of letters. Other characters are
// copied run by run: "dd.MM.yy" with day 5, month 3 and year 2024 gives "05.03.24".
QString ApplyFormat(const QString& format, int a, int b, int c, const QString& letters)
{
    // Expands runs of the three letters (date: d M y, time: H m s); h is H.
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        QChar ch = format[i] == u'h' ? u'H' : format[i];
        qsizetype run = 1;
        while (i + run < format.size() && (format[i + run] == format[i]))
            ++run;
        int index = letters.indexOf(ch);
        if (index < 0) {
            out += format.mid(i, run);
        } else {
            int value = index == 0 ? a : index == 1 ? b : c;
            // "yy" keeps the last two digits. Otherwise the year is padded to its run length, at
            // most four, and never cut, so a single "y" writes the whole year.
            if (ch == u'y' && run == 2)
                out += QString::number(value % 100).rightJustified(2, u'0');
            else if (ch == u'y')
                out += QString::number(value).rightJustified(int(qMin<qsizetype>(run, 4)), u'0');
            else
                out += QString::number(value).rightJustified(run >= 2 ? 2 : 1, u'0');
        }
        i += run;
    }
    return out;
}

// Fails when there are more parts than maxCount, or when any trimmed part is not an unsigned
// integer. An empty part, as in "1//2", fails toInt, and an explicit sign is refused although
// toInt would accept it.
bool ReadNumbers(const QString& text, QChar separator, QList<int>& numbers, int maxCount)
{
    numbers.clear();
    const QStringList parts = text.split(separator);
    if (parts.size() > maxCount)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        int n = part.trimmed().toInt(&ok);
        if (!ok || part.trimmed().startsWith(u'+') || part.trimmed().startsWith(u'-'))
            return false;
        numbers << n;
    }
    return true;
}

// Exactly three numbers are needed. Their order is the order in which d, M and y first appear in
// the short date format: "yyyy-MM-dd" gives "yMd", so "2024-03-05" reads year 2024, month 3, day
// 5.
bool ReadDate(const QString& text, const RegionalSettings& rs, TDateTime& value)
{
    QList<int> n;
    if (!ReadNumbers(text, rs.DateSeparator, n, 3) || n.size() != 3)
        return false;
    QString order;
    for (QChar c : rs.ShortDateFormat)
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    if (order.size() != 3)
        order = QStringLiteral("dMy");
    int day = n[order.indexOf(u'd')], month = n[order.indexOf(u'M')], year = n[order.indexOf(u'y')];
    const QString yearText = text.split(rs.DateSeparator)[order.indexOf(u'y')].trimmed();
    // A year written with one or two digits joins the current century: in any year from 2000 to
    // 2099, "7" reads as 2007. Three or more digits are taken as they stand.
    if (yearText.size() <= 2)
        year += (QDate::currentDate().year() / 100) * 100;
    return TryEncodeDate(year, month, day, value);
}

// The decimal separator, or a dot when the text has none, starts milliseconds (0 to 999) only when
// it comes after the last time separator. Under "," the text "12:30:15,250" reads 45015 seconds
// and 250 ms, so the fraction is 45015250 / 86400000.
bool ReadTime(const QString& text, const RegionalSettings& rs, double& fraction)
{
    QString t = text.trimmed();
    int ms = 0;
    qsizetype dot = t.indexOf(rs.DecimalSeparator);
    if (dot < 0)
        dot = t.indexOf(u'.');
    if (dot > 0 && t.lastIndexOf(rs.TimeSeparator) < dot) {
        bool ok = false;
        ms = t.mid(dot + 1).toInt(&ok);
        if (!ok || ms < 0 || ms > 999)
            return false;
        t.truncate(dot);
    }
    QList<int> n;
    if (!ReadNumbers(t, rs.TimeSeparator, n, 3) || n.size() < 2)
        return false;
    const int s = n.size() == 3 ? n[2] : 0;
    // With only two fields the seconds are 0. Hours above 23, or minutes or seconds above 59, are
    // refused.
    if (n[0] > 23 || n[1] > 59 || s > 59)
        return false;
    fraction = ((n[0] * 3600 + n[1] * 60 + s) * 1000.0 + ms) / 86400000.0;
    return true;
}

} // namespace

RegionalSettings RegionalSettings::FromLocale(const QLocale& locale)
{
    RegionalSettings rs;
    // Only the first character of the locale's decimal point is kept; an empty one gives '.'.
    rs.DecimalSeparator = locale.decimalPoint().isEmpty() ? u'.' : locale.decimalPoint().at(0);
    rs.ShortDateFormat = NumericDateFormat(WithoutFormatMarks(locale.dateFormat(QLocale::ShortFormat)));
    rs.LongTimeFormat = PlainTimeFormat(WithoutFormatMarks(locale.timeFormat(QLocale::LongFormat)));
    // The separators are taken after the formats are reduced, so they match what ApplyFormat
    // writes and what the readers split on.
    rs.DateSeparator = FirstSeparator(rs.ShortDateFormat, u'/');
    rs.TimeSeparator = FirstSeparator(rs.LongTimeFormat, u':');
    return rs;
}

RegionalSettings RegionalSettings::Polish()
{
    RegionalSettings rs;
    rs.DecimalSeparator = u',';
    rs.DateSeparator = u'-';
    rs.TimeSeparator = u':';
    rs.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    rs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    return rs;
}

RegionalSettings RegionalSettings::Current()
{
    std::lock_guard lock(gMutex);
    // Filled lazily under the lock, so concurrent first calls read the locale only once.
    if (!gCurrent)
        gCurrent = FromLocale(QLocale::system());
    return *gCurrent;
}

void RegionalSettings::SetCurrent(const RegionalSettings& settings)
{
    std::lock_guard lock(gMutex);
    gCurrent = settings;
}

// The previous set is captured before the new one goes in; the destructor puts it back, so nested
// scopes unwind in reverse order.
ScopedRegionalSettings::ScopedRegionalSettings(const RegionalSettings& settings)
    : FPrevious(RegionalSettings::Current())
{
    RegionalSettings::SetCurrent(settings);
}

ScopedRegionalSettings::~ScopedRegionalSettings()
{
    RegionalSettings::SetCurrent(FPrevious);
}

QString DateToStr(TDateTime value, const RegionalSettings& rs)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return ApplyFormat(rs.ShortDateFormat, d, m, y, QStringLiteral("dMy"));
}

QString TimeToStr(TDateTime value, const RegionalSettings& rs)
{
    // Milliseconds are dropped when written; hours, minutes and seconds come from the whole
    // seconds of the day.
    const int ms = TimeOfDayMs(value);
    const int s = ms / 1000;
    return ApplyFormat(rs.LongTimeFormat, s / 3600, (s / 60) % 60, s % 60, QStringLiteral("Hms"));
}

QString DateTimeToStr(TDateTime value, const RegionalSettings& rs)
{
    QString text = DateToStr(value, rs);
    // Only a time of exactly zero milliseconds is left out, so a date with 00:00:00.500 still gets
    // " 00:00:00".
    if (TimeOfDayMs(value) != 0)
        text += u' ' + TimeToStr(value, rs);
    return text;
}

bool TryStrToDateTime(const QString& text, TDateTime& value, const RegionalSettings& rs)
{
    const QString t = text.trimmed();
    // The first blank splits the date from the time; with no blank the time is zero.
    const qsizetype blank = t.indexOf(u' ');
    TDateTime date = 0;
    if (!ReadDate(blank < 0 ? t : t.left(blank), rs, date))
        return false;
    double fraction = 0;
    if (blank >= 0 && !ReadTime(t.mid(blank + 1), rs, fraction))
        return false;
    // For a negative date the fraction is subtracted, so the magnitude grows: day -1 at 06:00
    // gives -1.25.
    value = date >= 0 ? date + fraction : date - fraction;
    return true;
}

bool TryStrToTime(const QString& text, TDateTime& value, const RegionalSettings& rs)
{
    double fraction = 0;
    // Blank text is refused; any other text is read as a time with a date part of 0.
    if (text.trimmed().isEmpty() || !ReadTime(text, rs, fraction))
        return false;
    value = fraction;
    return true;
}

QString FloatToStr(double value, const RegionalSettings& rs)
{
    // Up to 15 significant digits. Qt writes an exponent as "1e+20" or "1.5e-07"; the steps below
    // turn it into "1E+20" and "1.5E-7", dropping the exponent's leading zeros but keeping one
    // digit.
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Exponent form as the general float text writes it: "1E+20", "1,5E-7".
        text = text.toUpper();
        qsizetype e = text.indexOf(u'E');
        QString mantissa = text.left(e), exponent = text.mid(e + 1);
        QChar sign = exponent[0] == u'-' ? u'-' : u'+';
        if (exponent[0] == u'-' || exponent[0] == u'+')
            exponent.remove(0, 1);
        while (exponent.size() > 1 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = mantissa + u'E' + sign + exponent;
    }
    text.replace(u'.', rs.DecimalSeparator);
    return text;
}

bool TryStrToFloat(const QString& text, double& value, const RegionalSettings& rs)
{
    QString t = text.trimmed();
    if (t.isEmpty() || (rs.DecimalSeparator != u'.' && t.contains(u'.')))
        return false;
    t.replace(rs.DecimalSeparator, u'.');
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

QString FormatFixed(double value, int decimals, const RegionalSettings& rs)
{
    // Negative decimals count as 0. The '.' that Qt writes becomes the regional separator.
    QString text = QString::number(value, 'f', qMax(0, decimals));
    text.replace(u'.', rs.DecimalSeparator);
    return text;
}

} // namespace vorq
