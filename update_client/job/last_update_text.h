#pragma once
// The text of "Last-update": the server's date of the installed archive, in
// the user's regional settings where that text means the same date in every
// language, so that it reads back after a change of language on every day of
// the year.

#include "date_time.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorq {

// The current settings' own text (short date, blank, long time; no time at
// midnight) when every language that writes that text means this date by it;
// otherwise the same in year-month-day order ("2026-12-05 08:00:00"), which
// every language reads alike.
QString LastUpdateText(TDateTime date);

// The date a stored text stands for: the date every language that writes
// that text means by it, or, where they differ, the current settings' own
// reading; a text no language writes so, as the current settings read it.
// Nothing for an empty text, one that reads as no date, or one that other
// languages write for different dates and the current settings do not write.
std::optional<TDateTime> ReadLastUpdateText(const QString& text);

// The earliest moment whose local time is value: the first of the hour that
// the autumn change repeats, so that no later update is taken for this one.
// A local time that the spring change skips, as Qt places it.
QDateTime EarliestMomentOf(TDateTime value);

// The moment itself, beside the local text ("2026-10-25T00:30:00.000Z"):
// it stays one moment across time zones and the change hours.
QString LastUpdateMomentText(const QDateTime& moment);
// Nothing for an empty text or one that is no moment in UTC or with an offset.
std::optional<QDateTime> ReadLastUpdateMoment(const QString& text);
// Whether some time zone of the world (UTC-12 to UTC+14) shows moment as
// local, to the second.
bool SomeZoneShows(const QDateTime& moment, TDateTime local);

} // namespace vorq
