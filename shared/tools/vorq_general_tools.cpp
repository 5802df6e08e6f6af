/*
 * Stateless helpers over Qt strings, ints and the library's Variant and date types. The bit
 * routines share one mask builder. The date text, blank test and file paths share a trim of spaces
 * and control characters. Date parsing reads fixed digit fields and leaves its output untouched on
 * failure.
 */
#include "vorq_general_tools.h"

#include "folder_separator.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorq {

namespace {

// 2^n as the extended-precision rounding gives it: 0 below bit 0, and the
// out-of-range integer (the sign bit alone) above bit 62.
std::int64_t BitMask(int bit)
{
    if (bit < 0)
        return 0;
    if (bit > 62)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(1) << bit;
}

QString TrimControl(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

int ReadNumber(const QString& text, qsizetype from, qsizetype count)
{
    bool ok = false;
    // A missing, short or non-numeric field gives 0, so "2014" yields month 0 and day 0.
    int n = text.mid(from, count).toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

bool BitIsSet(int value, int bit)
{
    // The int is sign-extended, so a negative value tests set at every bit from 31 to 62; at bit
    // 63 the masked result is never above zero.
    return (std::int64_t(value) & BitMask(bit)) > 0;
}

int SetBitValue(int value, int bit, bool on)
{
    // Only the mask's low 32 bits can reach an int, so a bit below 0 or above 31 leaves the value
    // unchanged.
    const std::uint32_t low = std::uint32_t(std::uint64_t(BitMask(bit)) & 0xFFFFFFFFu);
    const std::uint32_t v = std::uint32_t(value);
    return int(on ? (v | low) : (v & ~low));
}

Variant VarIif(bool condition, const Variant& whenTrue, const Variant& whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

Variant VarNvl(const Variant& value, const Variant& def)
{
    return value.IsNullOrEmpty() ? def : value;
}

QString DateToYmd(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return PadLeft(QString::number(y), 4, u'0') + PadLeft(QString::number(m), 2, u'0') +
        PadLeft(QString::number(d), 2, u'0');
}

bool YmdToDate(const QString& text, TDateTime& date, bool allowZeroDate)
{
    if (allowZeroDate && text == QStringLiteral("00000000")) {
        date = EmptyDate;
        return true;
    }
    // Text after the eighth character is ignored: "20140109xyz" reads as 9 January 2014.
    return TryEncodeDate(ReadNumber(text, 0, 4), ReadNumber(text, 4, 2), ReadNumber(text, 6, 2), date);
}

bool IsBlank(const QString& text)
{
    return TrimControl(text).isEmpty();
}

QString JoinStrings(const QStringList& strings, const QString& separator)
{
    return strings.join(separator);
}

void SplitString(const QString& text, QStringList& strings, const QString& separator)
{
    strings.clear();
    if (separator.isEmpty()) {
        strings << text;
        return;
    }
    qsizetype from = 0;
    for (;;) {
        // Matching is case-sensitive, and adjacent separators give an empty item, so "a,,b" splits
        // into a, an empty item and b.
        qsizetype at = text.indexOf(separator, from, Qt::CaseSensitive);
        if (at < 0) {
            strings << text.mid(from);
            return;
        }
        strings << text.mid(from, at - from);
        from = at + separator.size();
    }
}

QString BuildFilePath(const QString& folder, const QString& fileName, const QString& extension)
{
    QString dir = TrimControl(folder);
    const QString name = TrimControl(fileName);
    const QString ext = TrimControl(extension);
    // At most one trailing slash is dropped from the folder, so "/opt/prog/" and "/sub/x" join as
    // "/opt/prog/sub/x".
    if (name.startsWith(u'/')) {
        if (dir.endsWith(u'/'))
            dir.chop(1);
    } else {
        dir = WithTrailingSeparator(dir);
    }
    QString path = dir + name;
    if (!ext.isEmpty())
        path += ext.startsWith(u'.') ? ext : u'.' + ext;
    return path;
}

QString PadLeft(const QString& text, int width, QChar fill)
{
    // A text longer than the width keeps its left part: "12345" at width 4 gives "1234".
    if (text.size() > width)
        return text.left(qMax(0, width));
    return QString(width - text.size(), fill) + text;
}

int IntArrayIndexOf(std::span<const int> values, int value)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == value)
            return int(i);
    return -1;
}

int IntArrayIndexOf(const QList<int>& values, int value)
{
    return IntArrayIndexOf(std::span<const int>(values.constData(), std::size_t(values.size())), value);
}

} // namespace vorq
