#pragma once
// Plain routines with no state: bit tests, variant choices, the eight-digit
// date text, blank tests, joining and splitting, file paths, padding.

#include "date_time.h"
#include "variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <span>

namespace vorq {

bool BitIsSet(int value, int bit);
int SetBitValue(int value, int bit, bool on);

Variant VarIif(bool condition, const Variant& whenTrue, const Variant& whenFalse);
Variant VarNvl(const Variant& value, const Variant& def);

QString DateToYmd(TDateTime date);
// Leaves date unchanged when the text gives no date.
bool YmdToDate(const QString& text, TDateTime& date, bool allowZeroDate);

bool IsBlank(const QString& text);
QString JoinStrings(const QStringList& strings, const QString& separator);
void SplitString(const QString& text, QStringList& strings, const QString& separator);
QString BuildFilePath(const QString& folder, const QString& fileName, const QString& extension);
QString PadLeft(const QString& text, int width, QChar fill);
int IntArrayIndexOf(std::span<const int> values, int value);
int IntArrayIndexOf(const QList<int>& values, int value);

} // namespace vorq
