/*
 * Converts between calendar dates, QDateTime and TDateTime values counted in days from kEpoch. The
 * whole part comes from QDate::daysTo and addDays; the fraction is milliseconds divided by
 * kMsPerDay. Before the epoch the fraction is subtracted, so decoding uses trunc for the day and
 * fabs for the time.
 */
#include "date_time.h"

#include <cmath>

namespace vorq {

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

bool IsValidDate(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (!IsValidDate(year, month, day))
        return false;
    value = double(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    if (std::trunc(value) <= EmptyDate) {
        year = month = day = 0; // no day of the calendar
        return;
    }
    QDate d = kEpoch.addDays(qint64(std::trunc(value)));
    year = d.year();
    month = d.month();
    day = d.day();
}

int TimeOfDayMs(TDateTime value)
{
    // For -1.25, trunc gives -1 and fabs gives 0.25, so 6:00 on 29 December 1899.
    double fraction = std::fabs(value - std::trunc(value));
    int ms = int(std::llround(fraction * kMsPerDay));
    // A fraction just under 1 can round to 86400000; clamping to the last millisecond keeps the
    // QTime valid.
    return ms >= int(kMsPerDay) ? int(kMsPerDay) - 1 : ms;
}

TDateTime DateTimeFromQDateTime(const QDateTime& dt)
{
    const QDateTime local = dt.toLocalTime();
    const double days = double(kEpoch.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // 29 December 1899 at 06:00 gives days -1 and fraction 0.25, so the result is -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    QDate date = kEpoch.addDays(qint64(std::trunc(value)));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(TimeOfDayMs(value)));
}

TDateTime NowDateTime()
{
    return DateTimeFromQDateTime(QDateTime::currentDateTime());
}

} // namespace vorq
