#pragma once
// Date-time values: days since 30 December 1899 as a double, the time of day
// as the fraction (for days before that date the fraction still counts
// forward from midnight).

#include <QDateTime>

namespace vorq {

using TDateTime = double;

// The empty date: the day before 1 January of year 1.
constexpr TDateTime EmptyDate = -693594.0;

bool IsValidDate(int year, int month, int day);
// False, leaving value alone, when year, month and day form no date of years 1 to 9999.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// The empty date and anything before it decode to 0, 0, 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Milliseconds since midnight, rounded.
int TimeOfDayMs(TDateTime value);

// Local time both ways.
TDateTime DateTimeFromQDateTime(const QDateTime& dt);
QDateTime QDateTimeFromDateTime(TDateTime value);
TDateTime NowDateTime();

} // namespace vorq
