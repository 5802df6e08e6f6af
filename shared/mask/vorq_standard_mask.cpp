/*
 * Implements an edit mask engine. Free routines read a mask string (character classes, backslash
 * escapes, and ';'-separated sections naming the edit type and parameters such as B for the blank
 * and L for saving literals) and lay values out through it. TVorqStandardMask compiles a mask once
 * in SetMask and caches per-position classes and case directives for every later call. The object
 * formats, unformats and validates values and handles keystrokes, dispatching on the edit type
 * letter: A fixed, S string, C, D, T and Z by subfield, N numeric. Mask positions are 1-based,
 * while text indexes are 0-based and skip directives; EditPosToMaskPos joins the two.
 */
#include "vorq_standard_mask.h"

#include <climits>

namespace vorq {

namespace {

// Character at a 1-based position; code 0 outside the string.
QChar At(const QString& s, int pos)
{
    return pos >= 1 && pos <= s.size() ? s[pos - 1] : QChar(0);
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Trims the characters with codes up to 32 at both ends.
QString Trim(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a].unicode() <= 32)
        ++a;
    while (b > a && s[b - 1].unicode() <= 32)
        --b;
    return s.mid(a, b - a);
}

bool IsLiteralClass(int c)
{
    // Regional literals ('.', '/', ':') hold a place like plain ones; they differ only in being
    // mapped through MaskLiteralChar.
    return c == vmccLiteral || c == vmccRegional;
}

bool IsEditClass(int c)
{
    // Required and optional positions are the editable places; directives, separators and section
    // text take no place in the text.
    return c == vmccRequired || c == vmccOptional;
}

bool IsDateTimeType(QChar t)
{
    return t == u'D' || t == u'T' || t == u'Z';
}

bool IsTextType(QChar t)
{
    return t == u'A' || t == u'C' || t == u'S';
}

int FirstSeparatorPos(const QString& mask)
{
    // Returns the 1-based position of the first unescaped ';', or 0 when the mask has none.
    for (int p = 1; p <= mask.size(); ++p)
        if (MaskCharClass(mask, p) == vmccSeparator)
            return p;
    return 0;
}

} // namespace

// ---- module routines -------------------------------------------------------

int MaskCharClass(const QString& mask, int pos)
{
    // Past the end gives vmccNone, and at or before 0 gives vmccLiteral; Cls applies the same rule
    // to the cached classes.
    if (pos > mask.size())
        return vmccNone;
    if (pos <= 0)
        return vmccLiteral;
    const QChar c = mask[pos - 1];
    // A surrogate half is never a mask character, so characters outside the BMP are literals.
    if (c.isSurrogate())
        return vmccLiteral;
    // Escaped by a "\\" before it that is not escaped itself: an odd run of them.
    int escapes = 0;
    // Counts the backslashes right before pos: one backslash before '0' makes it a literal, while
    // two (an escaped backslash) leave it required.
    while (pos - 2 - escapes >= 0 && mask[pos - 2 - escapes] == u'\\')
        ++escapes;
    if (escapes % 2 == 1)
        return vmccLiteral;
    if (c == u';')
        return vmccSeparator;
    // Everything after an unescaped ';' is section text, so mask letters there, such as the 'A' of
    // ";A5", are parameters and take no place.
    if (!MaskSectionText(mask, pos).isEmpty())
        return vmccSectionText;
    // Characters beyond Latin-1 are literals; the switch only knows ASCII mask letters.
    if (c.unicode() > 255)
        return vmccLiteral;
    switch (c.unicode()) {
    case '.':
    case '/':
    case ':': return vmccRegional;
    case '!':
    case '<':
    case '>':
    case '\\': return vmccDirective;
    case '#':
    case '9':
    case 'a':
    case 'c':
    case 'l': return vmccOptional;
    case '0':
    case 'A':
    case 'C':
    case 'L': return vmccRequired;
    default: return vmccLiteral;
    }
}

TVorqMaskDirectives MaskDirectives(const QString& mask, int pos)
{
    TVorqMaskDirectives d;
    // '!' anywhere sets Reverse for every position, while '>' and '<' count only before pos, and
    // the last one wins. A '>' right after '<' clears both, so "<>" turns case conversion off
    // again.
    for (int i = 1; i <= mask.size(); ++i) {
        const QChar c = mask[i - 1];
        if (c == u'!') {
            d.Reverse = true;
        } else if (c == u'>' && i < pos) {
            d.Lower = false;
            if (At(mask, i - 1) != u'<')
                d.Upper = true;
        } else if (c == u'<' && i < pos) {
            d.Upper = false;
            d.Lower = true;
        }
    }
    return d;
}

QChar MaskLiteralChar(QChar ch, QChar editType, const RegionalSettings& rs)
{
    // Only '.', '/' and ':' are mapped, and only for the types that use them: '/' in an N mask
    // stays '/'.
    if (ch == u'.' && editType == u'N')
        return rs.DecimalSeparator;
    if (ch == u'/' && (editType == u'D' || editType == u'Z'))
        return rs.DateSeparator;
    if (ch == u':' && (editType == u'T' || editType == u'Z'))
        return rs.TimeSeparator;
    return ch;
}

QString MaskSectionText(const QString& mask, int pos)
{
    if (mask.size() < 2 || pos < 1)
        return QString();
    // The search runs back from pos itself, so at a ';' the section that ';' opens is returned; in
    // "99;N2;B*", positions 3 and 4 both give "N2". The check on that ';' calls MaskCharClass,
    // which returns at its separator test before asking for section text, so the mutual recursion
    // ends there.
    const qsizetype sep = mask.lastIndexOf(u';', qMin<qsizetype>(pos, mask.size()) - 1);
    if (sep < 0)
        return QString();
    // An escaped ";" begins no section; one behind an escaped "\\" does.
    if (MaskCharClass(mask, int(sep) + 1) != vmccSeparator)
        return QString();
    qsizetype end = mask.indexOf(u';', pos); // first ';' after the position
    if (end < 0)
        end = mask.size();
    // The result is empty when the ';' is the last character or is directly followed by another.
    return sep + 1 < end ? mask.mid(sep + 1, end - sep - 1) : QString();
}

bool MaskFindParam(const QString& mask, QChar letter, QString& value)
{
    // The first section starting with letter wins at once. A one-character section " " counts as
    // B, and "0" or "1" counts as L, but the scan goes on, so a later section naming the letter
    // still overrides it. value is cleared first, so a miss leaves it empty.
    bool found = false;
    value.clear();
    for (int p = 1; p <= mask.size(); ++p) {
        if (MaskCharClass(mask, p) != vmccSeparator)
            continue;
        const QString s = MaskSectionText(mask, p);
        if (s.isEmpty())
            continue;
        if (s[0] == letter) {
            if (s.size() > 1)
                value = s.mid(1);
            return true;
        }
        if (s.size() == 1 && letter == u'B' && s[0] == u' ') {
            found = true;
            value = s;
        } else if (s.size() == 1 && letter == u'L' && (s[0] == u'0' || s[0] == u'1')) {
            found = true;
            value = s;
        }
    }
    return found;
}

bool MaskEditType(const QString& mask, QChar& letter, QString& param, QString* dataPart)
{
    // Without a section naming one of A, C, D, N, S, T or Z, the type is 'A' with no parameter;
    // with several, the last one wins. The return value tells whether any was found.
    letter = u'A';
    param.clear();
    bool found = false;
    int first = 0;
    for (int p = 1; p <= mask.size(); ++p) {
        if (MaskCharClass(mask, p) != vmccSeparator)
            continue;
        if (first == 0)
            first = p;
        const QString s = MaskSectionText(mask, p);
        if (!s.isEmpty() && QStringLiteral("ACDNSTZ").contains(s[0])) {
            found = true;
            letter = s[0];
            if (s.size() > 1)
                param = s.mid(1);
        }
    }
    // The data part is everything before the first separator, or the whole mask.
    if (dataPart)
        *dataPart = first > 0 ? mask.left(first - 1) : mask;
    return found;
}

int MaskDataCount(const QString& mask, int n)
{
    // Counts the positions that take a text character (literals, regional literals, required,
    // optional) among the first n; "!99/99;D" gives 5.
    int count = 0;
    n = qMin<int>(n, mask.size());
    for (int p = 1; p <= n; ++p) {
        const int c = MaskCharClass(mask, p);
        if (c != vmccDirective && c != vmccSeparator && c != vmccSectionText)
            ++count;
    }
    return count;
}

int MaskPosOfDataIndex(const QString& mask, int index)
{
    // An index past the data gives -1, and a negative one is read as 0. The walk skips only
    // directives, so index 0 in "!99" is position 2.
    if (index > MaskDataCount(mask, mask.size()))
        return -1;
    if (index < 0)
        index = 0;
    int seen = -1;
    for (int p = 1; p <= mask.size(); ++p) {
        if (MaskCharClass(mask, p) == vmccDirective)
            continue;
        if (++seen == index)
            return p;
    }
    return mask.size();
}

bool MaskIsLiteralAt(const QString& mask, int index)
{
    // False past the data, where MaskPosOfDataIndex gives -1.
    const int p = MaskPosOfDataIndex(mask, index);
    return p != -1 && IsLiteralClass(MaskCharClass(mask, p));
}

int LeadingNumber(const QString& text)
{
    // Reads the leading decimal digits in 64 bits so that the INT_MAX test catches overflow. The
    // result is -1 with no leading digit or on overflow; "12ab" gives 12.
    qint64 value = 0;
    qsizetype i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        if (value > INT_MAX)
            return -1;
    }
    return i == 0 ? -1 : int(value);
}

QString BuildDateTimeMask(QChar kind, const QString& param, const RegionalSettings& rs)
{
    // A time shows seconds only when the parameter holds 'l'.
    if (kind == u'T')
        return param.contains(u'l') ? QStringLiteral("99:99:99") : QStringLiteral("99:99");
    // The date order follows the first occurrence of each of d, M and y in ShortDateFormat. Days
    // and months get two places, and the year gets as many as the format has 'y' characters:
    // "dd.MM.yyyy" gives "99/99/9999" and "yy-M-d" gives "99/99/99". The '/' is mapped to the
    // regional separator later.
    QString order;
    int years = 0;
    for (QChar c : rs.ShortDateFormat) {
        if (c == u'y')
            ++years;
        if ((c == u'M' || c == u'd' || c == u'y') && !order.contains(c))
            order += c;
    }
    QString result;
    for (QChar c : order) {
        if (!result.isEmpty())
            result += u'/';
        result += c == u'y' ? QString(years, u'9') : QStringLiteral("99");
    }
    return result;
}

QString CompileMask(const QString& mask, const RegionalSettings& rs)
{
    // An empty mask compiles to an empty string.
    if (mask.isEmpty())
        return QString();
    QString m = mask;
    QString value;
    // A mask without a blank parameter gets ";B ", so a compiled mask always has a B section.
    if (!MaskFindParam(m, u'B', value))
        m += QStringLiteral(";B ");
    QChar letter;
    QString param;
    MaskEditType(m, letter, param);
    if (IsTextType(letter)) {
        // For A, C and S, the leading number of the parameter is the least data length. Missing
        // places are added as optional 'c' before the first separator, so "AA;A5" becomes
        // "AAccc;A5;B ".
        const int n = LeadingNumber(param);
        const int have = MaskDataCount(m, m.size());
        if (n > 0 && have < n) {
            const int sep = FirstSeparatorPos(m);
            m.insert(sep > 0 ? sep - 1 : m.size(), QString(n - have, u'c'));
        }
        // S and N masks without an L parameter get ";L0".
        if (letter == u'S' && !MaskFindParam(m, u'L', value))
            m += QStringLiteral(";L0");
    } else if (letter == u'N') {
        if (!MaskFindParam(m, u'L', value))
            m += QStringLiteral(";L0");
    } else if (letter == u'D') {
        // Date and time types prepend their generated pattern to whatever data the mask had. Z
        // joins date and time with a space literal: with ShortDateFormat "dd.MM.yyyy", ";Z"
        // compiles to "99/99/9999 99:99;Z;B ".
        m.prepend(BuildDateTimeMask(u'D', param, rs));
    } else if (letter == u'T') {
        m.prepend(BuildDateTimeMask(u'T', param, rs));
    } else if (letter == u'Z') {
        m.prepend(BuildDateTimeMask(u'T', param, rs));
        m.prepend(BuildDateTimeMask(u'D', param, rs) + u' ');
    }
    return m;
}

QString MaskFormatText(const QString& mask, const QString& value, QChar blank, const RegionalSettings& rs)
{
    QChar letter;
    QString param;
    MaskEditType(mask, letter, param);
    QString text = value;
    // A '!' anywhere in the mask aligns the value to the right end of the mask.
    const bool reverse = mask.contains(u'!');
    // A right-aligned string drops its trailing blanks before it is aligned.
    if (letter == u'S' && reverse)
        while (!text.isEmpty() && text.back() == blank)
            text.chop(1);
    // Forward, k is the 1-based text index of the current place. A literal is inserted there (or
    // appended when the text is shorter), an edit place past the text gets a blank, and at the
    // first separator any text beyond the places is cut. The value is expected without literals:
    // mask "99-99" turns "1234" into "12-34" and, with a space blank, "1" into "1 -  ".
    if (!reverse) {
        int k = 1;
        for (int p = 1; p <= mask.size(); ++p) {
            const int c = MaskCharClass(mask, p);
            if (IsLiteralClass(c)) {
                text.insert(qMin<int>(k - 1, text.size()), MaskLiteralChar(mask[p - 1], letter, rs));
                ++k;
            } else if (IsEditClass(c)) {
                if (text.size() < k)
                    text += blank;
                ++k;
            } else if (c == vmccSeparator || c == vmccSectionText) {
                if (text.size() >= k)
                    text.truncate(k - 1);
                break;
            }
        }
    } else {
        // Backward, k counts the value characters not yet placed. Each edit place takes one from
        // the right or, once none are left, prepends a blank, and literals are inserted at k;
        // "!999-99" with "123" gives "  1-23". Separators and section text are neither class, so
        // the walk passes over them.
        int k = text.size();
        for (int p = mask.size(); p >= 1; --p) {
            const int c = MaskCharClass(mask, p);
            if (IsLiteralClass(c)) {
                text.insert(k, MaskLiteralChar(mask[p - 1], letter, rs));
            } else if (IsEditClass(c)) {
                if (k >= 1)
                    --k;
                else
                    text.prepend(blank);
            }
        }
        // Characters left over on the left have no place in the mask.
        text.remove(0, k);
    }
    // A forward string drops trailing blanks, so its text ends at its last character.
    if (letter == u'S' && !reverse) {
        while (!text.isEmpty() && text.back() == blank)
            text.chop(1);
    }
    return text;
}

QString MaskPadSubField(const QString& mask, const QString& value, int startFld, int stopFld, int len, QChar blank)
{
    QString text = value;
    const bool reverse = mask.contains(u'!');
    len = qMax(0, len);
    // startFld and stopFld are 1-based and stopFld is exclusive, so have is the subfield's current
    // length. The subfield is padded or cut to len at its end, or at its start when the mask is
    // reversed. With '_' as blank, subfield "1" at 1..2 with len 2 becomes "1_" forward and "_1"
    // reversed.
    const int have = stopFld - startFld;
    if (have < len) {
        const int at = reverse ? startFld - 1 : stopFld - 1;
        text.insert(qBound(0, at, int(text.size())), QString(len - have, blank));
    } else if (have > len) {
        const int at = reverse ? startFld - 1 : startFld - 1 + len;
        text.remove(qBound(0, at, int(text.size())), have - len);
    }
    return text;
}

QString MaskPadLiterals(const QString& mask, const QString& value, QChar blank, const RegionalSettings& rs)
{
    QChar letter;
    QString param;
    MaskEditType(mask, letter, param);
    QString result = value;
    int start = 0;
    // For each literal, i is its 1-based place in the full text and start is the place of the
    // previous literal, so the subfield between them must hold i - start - 1 characters. That
    // subfield is located in the text, padded or cut, and followed by the literal. Mask "99/99/99"
    // turns "1/5/12" into "1_/5_/12" with '_' as blank.
    for (int p = 1; p <= mask.size(); ++p) {
        if (!IsLiteralClass(MaskCharClass(mask, p)))
            continue;
        const int i = MaskDataCount(mask, p);
        const QChar l = MaskLiteralChar(mask[p - 1], letter, rs);
        int stop = 0;
        // A literal already in its own place ends its subfield there, also
        // when the subfield holds a character equal to it (" " literal).
        if (i > start && At(result, i) == l) {
            stop = i;
        } else {
            const qsizetype j = result.indexOf(l, start);
            if (j >= 0) {
                stop = int(j) + 1;
            } else {
                // A literal missing from the text is appended, so its subfield runs to the text's
                // end.
                stop = int(result.size()) + 1;
                result += l;
            }
        }
        result = MaskPadSubField(mask, result, start + 1, stop, i - start - 1, blank);
        start = i;
    }
    const int n = MaskDataCount(mask, mask.size());
    // The part after the last literal is padded or cut so that the result has exactly the mask's
    // data length.
    if (result.size() != n)
        result = MaskPadSubField(mask, result, start + 1, int(result.size()) + 1, n - start, blank);
    // Spaces at editable indexes become the blank; spaces at literal indexes stay.
    for (int k = 0; k < result.size(); ++k)
        if (result[k] == u' ' && !MaskIsLiteralAt(mask, k))
            result[k] = blank;
    return result;
}

// ---- the engine object -----------------------------------------------------

TVorqStandardMask::TVorqStandardMask(const RegionalSettings& rs) : FRegional(rs) {}

int TVorqStandardMask::Cls(int pos) const
{
    // Same bounds rule as MaskCharClass, read from the classes SetMask cached for FEditMask.
    if (pos > FEditMask.size())
        return vmccNone;
    if (pos <= 0)
        return vmccLiteral;
    return FClasses[pos - 1];
}

void TVorqStandardMask::SetMask(const QString& ANewMask)
{
    // Setting the same text again keeps the compiled mask; the regional settings come only from
    // the constructor.
    if (ANewMask == FEditMaskOryg)
        return;
    FEditMaskOryg = ANewMask;
    FEditMask = CompileMask(ANewMask, FRegional);
    FClasses.clear();
    FDirectives.clear();
    FArrayDirPos.clear();
    // Caches the class and case directives of each position of the compiled mask, plus the
    // positions of directives, which EditPosToMaskPos skips.
    for (int p = 1; p <= FEditMask.size(); ++p) {
        FClasses << MaskCharClass(FEditMask, p);
        FDirectives << MaskDirectives(FEditMask, p);
        if (FClasses.back() == vmccDirective)
            FArrayDirPos << p;
    }
    FReverse = FEditMask.contains(u'!');
    // FMaxChars is the length of a full display text: every position that takes a character.
    FMaxChars = MaskDataCount(FEditMask, FEditMask.size());
    QString value;
    // A B parameter with a value gives the blank; an empty one falls back to MaskDefaultBlank.
    FMaskBlank = MaskFindParam(FEditMask, u'B', value) && !value.isEmpty() ? value[0] : MaskDefaultBlank;
    // Literals are saved unless the L parameter starts with MaskNoSaveChar.
    FMaskSave = !(MaskFindParam(FEditMask, u'L', value) && !value.isEmpty() && value[0] == MaskNoSaveChar);
    MaskEditType(FEditMask, FMaskEdyTyp, FMaskEdyPar);
}

int TVorqStandardMask::MaskTextMaxLength(const QString& msk, const RegionalSettings& rs)
{
    // Compiles a copy only, so it needs no object state; an empty mask gives 0.
    if (msk.isEmpty())
        return 0;
    const QString m = CompileMask(msk, rs);
    return MaskDataCount(m, m.size());
}

QChar TVorqStandardMask::LiteralChar(QChar ch) const
{
    return MaskLiteralChar(ch, FMaskEdyTyp, FRegional);
}

bool TVorqStandardMask::HasParam(QChar ch) const
{
    return FMaskEdyPar.contains(ch);
}

QChar TVorqStandardMask::DecimalPoint() const
{
    return LiteralChar(u'.');
}

int TVorqStandardMask::DecimalPos(const QString& text) const
{
    // The 1-based position of the regional decimal point, or 0 when absent.
    return int(text.indexOf(DecimalPoint())) + 1;
}

int TVorqStandardMask::EditPosToMaskPos(int index) const
{
    // An index past FMaxChars gives -1; FMaxChars itself maps one past the last data place.
    if (index > FMaxChars)
        return -1;
    // Index i starts at position i + 1 and moves one further for each directive at or before it.
    // FArrayDirPos is ascending, so the walk stops at the first later one; ">!99" maps index 0 to
    // position 3.
    int p = index + 1;
    for (int d : FArrayDirPos) {
        if (d <= p)
            ++p;
        else
            break;
    }
    return p;
}

bool TVorqStandardMask::IsLiteralIndex(int index) const
{
    if (index > FMaxChars)
        return false;
    // A negative index is read as 0, so IsLiteralIndex(-1) equals IsLiteralIndex(0).
    return IsLiteralClass(Cls(EditPosToMaskPos(qMax(0, index))));
}

int TVorqStandardMask::NextEditPos(int k) const
{
    // Stops at FMaxChars when no editable index follows, so callers get FMaxChars rather than -1.
    while (k < FMaxChars && IsLiteralIndex(k))
        ++k;
    return k;
}

int TVorqStandardMask::PriorEditPos(int k) const
{
    // When the walk passes index 0, the first editable index of the text comes back instead. If k
    // is already negative and index 0 is editable, k itself comes back.
    while (k >= 0 && IsLiteralIndex(k))
        --k;
    return k < 0 ? NextEditPos(k) : k;
}

int TVorqStandardMask::GetFirstEditChar() const
{
    // Unmasked, the first place is 0 and the last is FMaxChars.
    return IsMasked() ? NextEditPos(0) : 0;
}

int TVorqStandardMask::GetLastEditChar() const
{
    return IsMasked() ? PriorEditPos(FMaxChars - 1) : FMaxChars;
}

// ---- formatting and validation --------------------------------------------

QString TVorqStandardMask::FormatValue(const QString& text, bool useMaskBlank) const
{
    // A value text shows blanks as spaces, so formatting for a value passes a space.
    const QChar blank = useMaskBlank ? FMaskBlank : QChar(u' ');
    if (FMaskEdyTyp == u'N')
        return NumFormat(text, blank);
    return MaskFormatText(FEditMask, text, blank, FRegional);
}

bool TVorqStandardMask::HasDisplayShape(const QString& text) const
{
    // True when the text already looks like a display: each literal index holds its literal and
    // the length is full. With "99-99", "12-34" is shaped and "1234" is not. Numbers never are.
    if (FMaskEdyTyp == u'N' || text.size() > FMaxChars)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const int m = EditPosToMaskPos(i);
        if (IsLiteralClass(Cls(m)) && text[i] != LiteralChar(FEditMask[m - 1]))
            return false;
    }
    // Only S accepts a shorter text.
    if (text.size() == FMaxChars)
        return true;
    if (FMaskEdyTyp != u'S')
        return false;
    // A shorter string text with every literal in its place is shown as it
    // stands; right-aligned, when formatting its value gives it back.
    return !FReverse || MaskFormatText(FEditMask, StripLiterals(text), FMaskBlank, FRegional) == text;
}

void TVorqStandardMask::Format(QString& AText) const
{
    if (!IsMasked())
        return;
    // The shape is judged before trimming: a display text may start with blanks.
    const bool shaped = HasDisplayShape(AText);
    if (shaped) {
        // Already shown: completed in place, never given its literals again.
        AText = FReverse ? MaskPadLiterals(FEditMask, AText, FMaskBlank, FRegional) : PadDisplayText(AText);
    } else if (FMaskSave && FMaskEdyTyp != u'N') {
        // A non-shaped text with saved literals has its subfields padded around the literals it
        // carries.
        AText = MaskPadLiterals(FEditMask, AText, FMaskBlank, FRegional);
    } else if (FMaskEdyTyp == u'N') {
        // A number is read as a pasted one; a value that did not fit stays so.
        if (!IsNumOverflow(AText))
            AText = NumReadText(AText, FMaskBlank);
    } else {
        // Dates, times and other non-text types drop surrounding whitespace before formatting; A,
        // C and S keep theirs.
        if (!IsTextType(FMaskEdyTyp))
            AText = Trim(AText);
        AText = FormatValue(AText, true);
    }
    // Dates and times are then padded, aligned and zero-filled; Format does not use allBlank.
    if (IsDateTimeType(FMaskEdyTyp)) {
        bool allBlank = true;
        AText = NormalizeDateTime(AText, allBlank);
    }
    // Text types get each editable character rechecked: a rejected one becomes the blank, and case
    // directives are applied.
    if (IsTextType(FMaskEdyTyp))
        AText = RecheckChars(AText);
    // A value shows every blank as a space: the text shows the blank there.
    if (FMaskBlank != u' ' && FMaskEdyTyp != u'N')
        for (int i = 0; i < AText.size() && i < FMaxChars; ++i)
            if (AText[i] == u' ' && !IsLiteralIndex(i))
                AText[i] = FMaskBlank;
    // A string ends at its last character, also when the check blanked some:
    // the literals and blanks behind it belong to no value.
    if (FMaskEdyTyp == u'S' && !FReverse)
        AText.truncate(EnteredLength(AText));
}

QString TVorqStandardMask::PadDisplayText(const QString& text) const
{
    // Literals stand where the mask has them; the missing end is filled with
    // them and with blanks, and a space at an editable index is a blank.
    QString t = text.left(FMaxChars);
    // A string shows no more than it holds.
    const int length = FMaskEdyTyp == u'S' ? int(t.size()) : FMaxChars;
    // For S the length is the text's own, so nothing is added. Other types are filled to
    // FMaxChars: "1" with "99-99" and blank '_' becomes "1_-__".
    for (int i = int(t.size()); i < length; ++i) {
        const int m = EditPosToMaskPos(i);
        t += IsLiteralClass(Cls(m)) ? LiteralChar(FEditMask[m - 1]) : FMaskBlank;
    }
    for (int i = 0; i < t.size(); ++i)
        if (t[i] == u' ' && !IsLiteralIndex(i))
            t[i] = FMaskBlank;
    return t;
}

QString TVorqStandardMask::StripLiterals(const QString& text) const
{
    if (FMaskEdyTyp == u'N')
        return NumUnformat(text);
    QString t = text;
    // k is the 1-based index of the current place in t. A literal's character is removed there, so
    // k stays and the next place moves into it: "12-3_" with "99-99" and blank '_' gives "123".
    int k = 1;
    for (int p = 1; p <= FEditMask.size(); ++p) {
        const int c = Cls(p);
        if (IsLiteralClass(c)) {
            if (k <= t.size())
                t.remove(k - 1, 1);
        } else if (IsEditClass(c)) {
            ++k;
        }
    }
    // Blanks on the alignment side go: leading ones for a reversed mask, trailing ones otherwise.
    // Blanks inside stay and become spaces.
    if (FReverse) {
        qsizetype a = 0;
        while (a < t.size() && t[a] == FMaskBlank)
            ++a;
        t.remove(0, a);
    } else {
        while (!t.isEmpty() && t.back() == FMaskBlank)
            t.chop(1);
    }
    if (FMaskBlank != u' ')
        t.replace(FMaskBlank, u' ');
    return t;
}

void TVorqStandardMask::UnformatText(QString& AText) const
{
    if (!IsMasked())
        return;
    if (IsDateTimeType(FMaskEdyTyp) && !FMaskSave) {
        // Complete the shown text first: its literals mark the subfields.
        bool allBlank = true;
        AText = StripLiterals(NormalizeDateTime(AText, allBlank));
        return;
    }
    // Otherwise literals are stripped first. With saved literals, the value is laid out again with
    // spaces as blank, and a date or time is then completed.
    AText = StripLiterals(AText);
    if (FMaskSave)
        AText = FormatValue(AText, false);
    if (IsDateTimeType(FMaskEdyTyp))
        FormatDateTime(AText);
}

QString TVorqStandardMask::EmptyString() const
{
    // Unmasked, the empty value is an empty string.
    if (!IsMasked())
        return QString();
    // With saved literals, the empty value is the literal skeleton: "__-__" for "99-99" with blank
    // '_'. A number keeps the mask blank, giving "__0.00" for "999.99" with '.' as the point;
    // other types use spaces.
    if (FMaskSave && FMaskEdyTyp != u'N')
        return MaskPadLiterals(FEditMask, QString(), FMaskBlank, FRegional);
    // A number shows its blanks: stored as shown.
    return FormatValue(QString(), FMaskEdyTyp == u'N');
}

bool TVorqStandardMask::IsEmptyValue(const QString& AText) const
{
    // A number is empty when, read without literals and trimmed, it holds only zeros and decimal
    // points, as "__0.00" does; a sign makes it non-empty.
    if (IsMasked() && FMaskEdyTyp == u'N') {
        const QString t = Trim(NumUnformat(AText));
        const QChar point = DecimalPoint();
        for (QChar c : t)
            if (c != u'0' && c != point)
                return false;
        return true;
    }
    // A value keeps its literals only when save literals is on.
    const QString t = IsMasked() && FMaskSave ? StripLiterals(AText) : AText;
    return Trim(t).isEmpty();
}

bool TVorqStandardMask::CharOK(QChar& ch, int maskPos) const
{
    const int c = Cls(maskPos);
    // A literal position replaces ch with its literal and accepts it.
    if (IsLiteralClass(c)) {
        ch = LiteralChar(At(FEditMask, maskPos));
        return true;
    }
    // Outside the mask any character is accepted.
    if (maskPos < 1 || maskPos > FEditMask.size())
        return true;
    const TVorqMaskDirectives d = FDirectives[maskPos - 1];
    const QChar mc = FEditMask[maskPos - 1];
    auto convertCase = [&] {
        // Upper case applies when '>' is in force or the parameter holds 'u'; otherwise lower case
        // applies for '<' or the 'd' parameter.
        if (d.Upper || HasParam(u'u'))
            ch = ch.toUpper();
        else if (d.Lower || HasParam(u'd'))
            ch = ch.toLower();
    };
    switch (mc.unicode()) {
    // '#' also takes a space and either sign; '0' and '9' take digits only.
    case '#': return IsDigit(ch) || ch == u' ' || ch == u'+' || ch == u'-';
    case '0':
    case '9': return IsDigit(ch);
    case 'A':
    case 'a':
    case 'L':
    case 'l':
        // Characters IsKatakanaChar accepts pass unchanged. Other non-letters pass only under 'A'
        // or 'a', and then only if they are numbers.
        if (IsKatakanaChar(ch))
            return true;
        if (!ch.isLetter())
            return (mc == u'A' || mc == u'a') && ch.isLetterOrNumber();
        convertCase();
        return true;
    case 'C':
    case 'c':
        // 'C' and 'c' take anything, changing the case of letters.
        if (ch.isLetter())
            convertCase();
        return true;
    default: return true;
    }
}

bool TVorqStandardMask::IsKatakanaChar(QChar ch) const
{
    // Looks only at the low byte of the code unit, and only when FJapanese is set.
    const int low = ch.unicode() & 0xFF;
    return FJapanese && low >= 0xA1 && low <= 0xDF;
}

QString TVorqStandardMask::RecheckChars(const QString& text) const
{
    QString t = text;
    // Indexes past FMaxChars are left alone. Each editable character goes through CharOK, which
    // may change its case, and a rejected one becomes the blank.
    const int n = qMin<int>(t.size(), FMaxChars);
    for (int i = 0; i < n; ++i) {
        const int m = EditPosToMaskPos(i);
        if (IsLiteralClass(Cls(m)))
            continue;
        QChar ch = t[i];
        t[i] = CharOK(ch, m) ? ch : FMaskBlank;
    }
    return t;
}

QString TVorqStandardMask::ShiftRightDelete(const QString& text, int index) const
{
    QString t = text;
    // Deletes the character at index by moving every editable character left of it one editable
    // place right, across literals, and blanking the first. A literal index changes nothing. "123"
    // with "999" and index 1 gives "_13", so the text stays right-aligned.
    if (index < 0 || index >= t.size())
        return t;
    for (int i = index; i >= 0; --i) {
        if (!IsLiteralIndex(i)) {
            const int c = PriorEditPos(i - 1);
            t[i] = c >= 0 && c < i ? t[c] : FMaskBlank;
        } else if (i == index) {
            break;
        }
    }
    return t;
}

QString TVorqStandardMask::AlignSubfields(const QString& text) const
{
    QString s = text;
    // last is the latest literal index seen. A blank inside a subfield, after its first place, is
    // removed by shifting that subfield right, so each subfield ends right-aligned: "1_/5_"
    // becomes "_1/_5".
    int last = -1;
    for (int i = 0; i < s.size(); ++i) {
        if (IsLiteralIndex(i)) {
            last = i;
        } else if (s[i] == FMaskBlank && i > last + 1) {
            if (last <= 0) {
                s = ShiftRightDelete(s, i);
            } else {
                // ShiftRightDelete would pull characters across the literal from earlier
                // subfields. It therefore runs on a copy with everything before the literal
                // blanked, and only the part from the literal on is taken from that copy.
                QString copy = s;
                for (int k = 0; k < last; ++k)
                    copy[k] = FMaskBlank;
                copy = ShiftRightDelete(copy, i);
                s = s.left(last + 1) + copy.mid(last + 1);
            }
        }
    }
    return s;
}

QString TVorqStandardMask::ZeroFillBlanks(const QString& text) const
{
    QString s = text;
    for (int i = 0; i < s.size(); ++i)
        if (s[i] == FMaskBlank && !IsLiteralIndex(i))
            s[i] = u'0';
    return s;
}

QString TVorqStandardMask::NormalizeDateTime(const QString& text, bool& allBlank) const
{
    QString s = text;
    allBlank = true;
    // Z is aligned and zero-filled before the literals are padded into place.
    if (FMaskEdyTyp == u'Z')
        s = ZeroFillBlanks(AlignSubfields(s));
    s = MaskPadLiterals(FEditMask, s, FMaskBlank, FRegional);
    for (int i = 0; i < s.size(); ++i) {
        if (!IsEditClass(Cls(EditPosToMaskPos(i))))
            continue;
        // allBlank stays true when every editable character is the blank, or a '0' for D and Z;
        // for T a zero counts as entered.
        if (s[i] != FMaskBlank && (FMaskEdyTyp == u'T' || s[i] != u'0'))
            allBlank = false;
    }
    s = AlignSubfields(s);
    // An empty field stays empty, its zeros becoming blanks. Otherwise every blank becomes '0':
    // "_1/_5" becomes "01/05".
    if (allBlank) {
        for (int i = 0; i < s.size(); ++i)
            if (s[i] == u'0' && !IsLiteralIndex(i))
                s[i] = FMaskBlank;
    } else {
        s = ZeroFillBlanks(s);
    }
    return s;
}

bool TVorqStandardMask::FormatDateTime(QString& AText) const
{
    // Returns whether the field was empty; the text is normalized in place.
    bool allBlank = true;
    AText = NormalizeDateTime(AText, allBlank);
    return allBlank;
}

bool TVorqStandardMask::IsFullValid(QString& AText, int& Pos) const
{
    if (!IsMasked())
        return true;
    // k is the 1-based text index. Literals and optional places advance it; directives, separators
    // and section text do not.
    int k = 1;
    if (!AText.isEmpty()) {
        for (int j = 1; j <= FEditMask.size(); ++j) {
            const int c = Cls(j);
            if (IsLiteralClass(c) || c == vmccOptional) {
                ++k;
            } else if (c == vmccRequired) {
                // Past the end of a shorter text a required position is empty.
                const QChar ch = k <= AText.size() ? AText[k - 1] : FMaskBlank;
                // A required place fails when it holds the blank, or a space unless its mask
                // character is 'C', and Pos gets its 0-based index. An empty text skips this
                // check.
                if (ch == FMaskBlank || (ch == u' ' && FEditMask[j - 1] != u'C')) {
                    Pos = k - 1;
                    return false;
                }
                ++k;
            }
        }
    }
    // A number: also one that does not fit, shown or not yet formatted.
    if (!ReadsAsValue(AText))
        return false;
    // Dates and times are normalized in AText, so a call also completes the text; an empty one is
    // valid.
    if (IsDateTimeType(FMaskEdyTyp)) {
        bool allBlank = true;
        AText = NormalizeDateTime(AText, allBlank);
        if (!allBlank) {
            TDateTime value = 0;
            bool ok = false;
            // A date must hold no space. A time parses as a time, and Z as a date and time, all
            // through the regional settings.
            if (FMaskEdyTyp == u'D')
                ok = !AText.contains(u' ') && TryStrToDateTime(AText, value, FRegional);
            else if (FMaskEdyTyp == u'T')
                ok = TryStrToTime(AText, value, FRegional);
            else
                ok = TryStrToDateTime(AText, value, FRegional);
            return ok;
        }
    }
    return true;
}

QString TVorqStandardMask::ValidateErrorText() const
{
    // The first line depends on the type, with the regional short date format for D and Z. A
    // carriage return (code 13) joins it to a fixed second line.
    QString first;
    if (FMaskEdyTyp == u'D')
        first = QStringLiteral("Błędnie podana data, prawidłowy format to:") + FRegional.ShortDateFormat;
    else if (FMaskEdyTyp == u'T')
        first = QStringLiteral("Błędnie podany czas, prawidłowy format to: HH:mm:ss");
    else if (FMaskEdyTyp == u'Z')
        first = QStringLiteral("Błędnie podana data, prawidłowy format to:") + FRegional.ShortDateFormat +
            QStringLiteral(" HH:mm:ss");
    else
        first = QStringLiteral("Błędnie wprowadzone dane w okienku edycyjnym");
    return first + QChar(13) + QStringLiteral("Naciśnij klawisz Esc aby przywrócić poprzednią wartość !!!");
}

// ---- editing ----------------------------------------------------------------

void TVorqStandardMask::InitEdition(QString& AText, int& ASelStart) const
{
    // Text already shaped as a display is completed in place; anything else is formatted as a
    // value with the mask's blank.
    if (HasDisplayShape(AText)) {
        AText = FReverse ? MaskPadLiterals(FEditMask, AText, FMaskBlank, FRegional) : PadDisplayText(AText);
    } else {
        AText = FormatValue(AText, true);
    }
    ASelStart = 0;
    // For a number the caret goes onto the decimal point's index, which is just before the point,
    // or to the end without one; "__0.00" gives 3. Other types start at 0.
    if (FMaskEdyTyp == u'N') {
        const int s = DecimalPos(AText);
        ASelStart = s > 0 ? s - 1 : int(AText.size());
    }
}

void TVorqStandardMask::CursorInc(int& ACursorPos, int Incr) const
{
    // For a number, a step that lands on the literal '.' stops there, leaving the caret before the
    // point. Any other step goes on to the next editable index, or to FMaxChars.
    int a = ACursorPos + Incr;
    if (FMaskEdyTyp == u'N' && a >= 0 && a < FEditMask.size() && IsLiteralIndex(a) &&
        At(FEditMask, EditPosToMaskPos(a)) == u'.') {
        ACursorPos = a; // just before the decimal point
        return;
    }
    ACursorPos = NextEditPos(a);
}

void TVorqStandardMask::CursorDec(int& ACursorPos) const
{
    int a = ACursorPos - 1;
    if (FMaskEdyTyp == u'N' && a >= 0 && a < FEditMask.size() && IsLiteralIndex(a) &&
        At(FEditMask, EditPosToMaskPos(a)) == u'.') {
        ACursorPos = a;
        return;
    }
    // A negative result from PriorEditPos is replaced by the first editable index.
    a = PriorEditPos(a);
    if (a < 0)
        a = GetFirstEditChar();
    ACursorPos = a;
}

int TVorqStandardMask::FindLiteral(int maskPos, QChar ch) const
{
    // Searches forward from maskPos for a literal equal to ch, comparing regional literals by
    // their mapped character. Returns its mask position, or -1.
    for (int p = qMax(1, maskPos); p < FEditMask.size(); ++p) {
        const int c = Cls(p);
        if ((c == vmccLiteral && FEditMask[p - 1] == ch) || (c == vmccRegional && LiteralChar(FEditMask[p - 1]) == ch))
            return p;
    }
    return -1;
}

bool TVorqStandardMask::CheckInputChar(QChar& NewChar, int& ASelStart) const
{
    if (!IsMasked())
        return true;
    // Returns whether the character goes into the text; NewChar may be changed (case, literal,
    // separator) and ASelStart moved. A -1 from EditPosToMaskPos means the caret is past the data.
    const int m = EditPosToMaskPos(ASelStart);
    if (m < 0)
        return false;
    const int c = Cls(m);
    // typed keeps the key as it was before CharOK. At a literal CharOK replaces NewChar with the
    // literal, so typed != NewChar means another key was pressed there. For N, typed is taken
    // after NumCharOK, so that case never arises.
    QChar typed = NewChar;
    bool ok = false;
    // NumCharOK rejects a separator but turns either ',' or '.' into the regional one, so the
    // search below finds the point literal.
    if (FMaskEdyTyp == u'N') {
        ok = NumCharOK(NewChar);
        typed = NewChar;
    } else {
        ok = CharOK(NewChar, m);
    }
    if (IsEditClass(c)) {
        if (ok)
            return true;
    } else if (IsLiteralClass(c)) {
        if (FMaskEdyTyp == u'N' && ok && c == vmccRegional)
            return true;
    } else {
        // Separators, section text and positions past the mask just take the check's result.
        return ok;
    }
    // A character other than this literal goes to the next editable place
    // when it fits there (a string grows over its literals).
    if (FMaskEdyTyp != u'N' && IsLiteralClass(c) && typed != NewChar) {
        const int next = NextEditPos(ASelStart);
        QChar there = typed;
        if (next < FMaxChars && CharOK(there, EditPosToMaskPos(next))) {
            NewChar = there;
            ASelStart = next;
            return true;
        }
    }
    // A literal of the run just typed past is already behind the caret: stay.
    for (int k = qMin(ASelStart, FMaxChars) - 1; k >= 0 && IsLiteralIndex(k); --k)
        if (LiteralChar(FEditMask[EditPosToMaskPos(k) - 1]) == typed)
            return false;
    // A key matching a literal ahead moves the caret just past it without inserting: '/' typed at
    // 0 or at 2 in "99/99" sets ASelStart to 3. An unmatched plain literal is stepped over.
    const int m2 = FindLiteral(m, NewChar);
    if (m2 > 0)
        ASelStart = MaskDataCount(FEditMask, m2);
    else if (c == vmccLiteral)
        CursorInc(ASelStart, 1);
    return false;
}

bool TVorqStandardMask::InsertChar(QString& AText, QChar ch, int& ASelStart)
{
    // A null character is refused. FWrongCharInput is cleared here and set by whichever insert
    // routine refuses.
    if (ch.isNull())
        return false;
    FWrongCharInput = false;
    AText = InsertByType(AText, ch, ASelStart);
    return !FWrongCharInput;
}

QString TVorqStandardMask::InsertByType(const QString& text, QChar ch, int& pos)
{
    // Other letters leave the text unchanged and the caret where it was.
    switch (FMaskEdyTyp.unicode()) {
    case 'A': return InsertFixed(text, ch, pos);
    case 'S': return InsertString(text, ch, pos);
    case 'C':
    case 'D':
    case 'T':
    case 'Z': return InsertSectioned(text, ch, pos);
    case 'N': return InsertNumeric(text, ch, pos);
    default: return text;
    }
}

QString TVorqStandardMask::InsertFixed(const QString& text, QChar ch, int& pos)
{
    QString t;
    // Insert mode, or a caret at or past the end, shifts the following characters right; otherwise
    // the character at the caret is overwritten. pos then advances by one.
    if (FInsertMode || pos >= text.size()) {
        t = RecheckChars(InsertShiftRight(ch, pos, text));
        ++pos;
    } else {
        t = OverwriteAt(ch, pos, text);
        ++pos;
    }
    return t;
}

QString TVorqStandardMask::InsertString(const QString& text, QChar ch, int& pos)
{
    QString t;
    // As in InsertFixed, but insertion moves characters through the value, so the text can grow.
    if (FInsertMode || pos >= text.size()) {
        t = RecheckChars(InsertGrow(ch, pos, text));
        ++pos;
    } else {
        t = OverwriteAt(ch, pos, text);
        ++pos;
    }
    return t;
}

QString TVorqStandardMask::InsertSectioned(const QString& text, QChar ch, int& pos)
{
    QString t;
    if (FInsertMode || pos >= text.size()) {
        // Insertion stays inside the current subfield. The text is cut at the next literal index,
        // shifted, and the rest is appended as it was, so a full subfield loses its last character
        // rather than pushing into the next: '5' at 0 in "12/34" gives "51/34". A -1 or 0 from
        // NextLiteralIndex shifts the whole text.
        const int c = NextLiteralIndex(text, pos);
        if (c <= 0)
            t = InsertShiftRight(ch, pos, text);
        else
            t = InsertShiftRight(ch, pos, text.left(c)) + text.mid(c);
    } else {
        t = OverwriteAt(ch, pos, text);
    }
    ++pos;
    return RecheckChars(t);
}

int TVorqStandardMask::NextLiteralIndex(const QString& text, int index) const
{
    // Gives -1 when index is outside the text; an index at or past FMaxChars counts as a boundary,
    // like a literal.
    if (index < 0 || index > text.size() - 1)
        return -1;
    for (int k = index; k < text.size(); ++k)
        if (k >= FMaxChars || IsLiteralIndex(k))
            return k;
    return -1;
}

QString TVorqStandardMask::InsertShiftRight(QChar ch, int index, const QString& text)
{
    // Writes ch at the first editable index at or after index and moves each later editable
    // character one editable place right across literals, losing the last. The walk runs from the
    // end, so each source is read before it is overwritten; '5' at 0 in "1-23" with "9-99" gives
    // "5-12". The call is refused when no editable index lies inside the text.
    const int b = NextEditPos(index);
    if (b < 0 || b >= text.size()) {
        FWrongCharInput = true;
        return text;
    }
    QString t = text;
    for (int i = int(t.size()) - 1; i >= b + 1; --i) {
        if (IsLiteralIndex(i))
            continue;
        const int d = PriorEditPos(i - 1);
        if (d >= b)
            t[i] = t[d];
    }
    t[b] = ch;
    return t;
}

QString TVorqStandardMask::StringValue(const QString& text) const
{
    // Collects the characters at editable indexes below FMaxChars.
    QString value;
    for (int i = 0; i < text.size() && i < FMaxChars; ++i)
        if (!IsLiteralIndex(i))
            value += text[i];
    return value;
}

QString TVorqStandardMask::StringLayout(const QString& value) const
{
    QString text;
    // Lays value characters into editable indexes with the literals between, stopping when the
    // value runs out. With "99-99", "123" gives "12-3" and "12" gives "12", with no trailing
    // literal.
    for (int i = 0, k = 0; i < FMaxChars && k < value.size(); ++i) {
        const int m = EditPosToMaskPos(i);
        text += IsLiteralClass(Cls(m)) ? LiteralChar(FEditMask[m - 1]) : value[k++];
    }
    return text;
}

int TVorqStandardMask::EditableBefore(int index) const
{
    int n = 0;
    for (int i = 0; i < index && i < FMaxChars; ++i)
        if (!IsLiteralIndex(i))
            ++n;
    return n;
}

QString TVorqStandardMask::InsertGrow(QChar ch, int index, const QString& text)
{
    // The call is refused when no editable index lies before FMaxChars.
    const int b = NextEditPos(index);
    if (b < 0 || b >= FMaxChars) {
        FWrongCharInput = true;
        return text;
    }
    // The characters move from one editable place to the next, across the
    // literals, which keep their places (also right-aligned: moved, a literal
    // would be stored as a character); a full text loses its last one.
    QString value = StringValue(text);
    const int k = EditableBefore(b);
    // A caret past the end pads the value with blanks up to it, so the character keeps its place.
    // '9' at 1 in "12-3" with "99-99" gives "19-23".
    while (value.size() < k)
        value += FMaskBlank;
    value.insert(k, ch);
    value.truncate(EditableBefore(FMaxChars));
    return StringLayout(value);
}

QString TVorqStandardMask::OverwriteAt(QChar ch, int& index, const QString& text)
{
    // Writes at the first editable index at or after index and leaves index there; the call is
    // refused past the end of the text.
    const int a = NextEditPos(index);
    if (a < 0 || a >= text.size()) {
        FWrongCharInput = true;
        return text;
    }
    QString t = text;
    t[a] = ch;
    index = a;
    return t;
}

void TVorqStandardMask::DeleteText(QString& AText, int ASelStart, int ASelLength) const
{
    if (!IsMasked())
        return;
    int pos = ASelStart;
    if (FMaskEdyTyp == u'N') {
        const int p = PriorEditPos(pos - 1);
        // With no edit position before pos, PriorEditPos gives the first one after it.
        if (p >= 0 && p < pos && pos < AText.size() && AText[pos] == u'0' && (AText[p] == u'-' || AText[p] == u'+'))
            pos = p; // a zero right after a sign takes the sign with it
    }
    // A selection shorter than one deletes a single character.
    if (FMaskEdyTyp == u'N') {
        AText = NumDelete(AText, pos, ASelLength < 1 ? 1 : ASelLength);
        return;
    }
    AText = DeleteByType(AText, pos, ASelLength < 1 ? 1 : ASelLength);
}

QString TVorqStandardMask::NumDelete(const QString& text, int index, int count) const
{
    QString t = text;
    if (IsNumOverflow(text)) {
        // The filler goes only when every editable index is deleted.
        for (int i = 0; i < t.size(); ++i) {
            if (IsLiteralIndex(i))
                continue;
            if (i < index || i >= index + count)
                return text;
            t[i] = FMaskBlank;
        }
    } else {
        t = DeleteByType(text, index, count);
    }
    // An integer part left without a character gets its units zero here, so
    // that a blank "*" never leaves a text that reads as filler.
    const int s = DecimalPos(t);
    const int end = s > 0 ? s - 1 : int(t.size());
    for (int i = 0; i < end; ++i)
        if (!IsLiteralIndex(i) && t[i] != FMaskBlank)
            return t;
    // The units place is the last editable index before the point. Deleting index 1 of "_5.2" with
    // "99.9" gives "__.2" and then "_0.2".
    const int units = end > 0 ? PriorEditPos(end - 1) : -1;
    if (units >= 0 && units < end)
        t[units] = u'0';
    return t;
}

QString TVorqStandardMask::DeleteByType(const QString& text, int index, int count) const
{
    // An index outside the text changes nothing.
    if (index < 0 || index >= text.size())
        return text;
    QString t = text;
    switch (FMaskEdyTyp.unicode()) {
    case 'N':
        // A single number character is deleted by shifting left in the fraction and right in the
        // integer part, so both stay aligned to the point; a range is blanked. Numbers return
        // before the recheck.
        if (count < 2) {
            const int s = DecimalPos(t);
            t = s > 0 && index > s - 1 ? ShiftLeftDelete(t, index, 1) : ShiftRightDelete(t, index);
        } else {
            t = BlankRange(t, index, count);
        }
        return t;
    case 'A': t = ShiftLeftDelete(t, index, count); break;
    case 'S': t = PlainDelete(t, index, count); break;
    case 'C':
    case 'D':
    case 'T':
    // A sectioned type blanks a range, or, for one character, shifts left within the current
    // subfield.
    case 'Z': t = count > 1 ? BlankRange(t, index, count) : SectionDelete(t, index); break;
    default: break;
    }
    if (IsTextType(FMaskEdyTyp))
        t = RecheckChars(t);
    return t;
}

QString TVorqStandardMask::ShiftLeftDelete(const QString& text, int index, int count) const
{
    QString t = text;
    const int len = int(t.size());
    int src = index + count;
    // b counts the editable places in the deleted range (count less its literals), and that many
    // indexes at the end become blanks, while src walks the source editable indexes. Deleting
    // index 0 of "12-34" gives "23-4_".
    int b = count;
    for (int i = index; i < len; ++i) {
        if (IsLiteralIndex(i)) {
            if (i < index + count)
                --b;
        } else {
            src = NextEditPos(src);
            t[i] = i >= len - b || src >= len ? FMaskBlank : t[src];
            ++src;
        }
    }
    return t;
}

QString TVorqStandardMask::PlainDelete(const QString& text, int index, int count) const
{
    // The editable characters of the range go; the later ones close up
    // across the literals, which keep their places.
    const int end = qMin<int>(int(text.size()), index + count);
    // Deleting index 1 of "12-34" gives "13-4".
    const QString value = StringValue(text);
    const int from = EditableBefore(index);
    const int to = EditableBefore(end);
    return StringLayout(value.left(from) + value.mid(to));
}

QString TVorqStandardMask::SectionDelete(const QString& text, int index) const
{
    // As in InsertSectioned, the shift stops at the next literal, so later subfields keep their
    // places.
    const int c = NextLiteralIndex(text, index);
    if (c <= 0)
        return ShiftLeftDelete(text, index, 1);
    return ShiftLeftDelete(text.left(c), index, 1) + text.mid(c);
}

QString TVorqStandardMask::BlankRange(const QString& text, int index, int count) const
{
    QString t = text;
    if (count == 0)
        return t;
    const int m = EditPosToMaskPos(index);
    if (m < 0 || m > FEditMask.size())
        return t;
    // Walks the mask from the index's position. Literals and edit places each take one index of
    // the count, and only edit places are blanked; directives take none.
    int j = index;
    for (int p = m; p <= FEditMask.size() && j < index + count; ++p) {
        const int c = Cls(p);
        if (IsLiteralClass(c)) {
            ++j;
        } else if (IsEditClass(c)) {
            if (j < t.size())
                t[j] = FMaskBlank;
            ++j;
        }
    }
    return t;
}

void TVorqStandardMask::CheckDisplay(QString& AText, int& ASelStart, TVorqMaskCheckMode CheckMode)
{
    if (!IsMasked())
        return;
    const bool numeric = FMaskEdyTyp == u'N';
    // s is the 1-based position of the decimal point, or 0 for no point or a non-number.
    const int s = numeric ? DecimalPos(AText) : 0;
    if (CheckMode == vmskchk_DELBACK) {
        // For a number, a caret further into the fraction steps back to the previous editable
        // index, and a caret right after the point goes onto it. In the integer part, or with no
        // point, it stays.
        if (numeric) {
            if (s != 0 && s < ASelStart)
                ASelStart = PriorEditPos(ASelStart - 1);
            else if (s != 0 && s == ASelStart)
                ASelStart = s - 1;
        } else {
            ASelStart = PriorEditPos(ASelStart - 1);
        }
        if (ASelStart < 0)
            ASelStart = GetFirstEditChar();
    } else if (!(numeric && ASelStart == s - 1) && ASelStart >= 0 && IsLiteralIndex(ASelStart)) {
        // Other modes move a caret off a literal to the next editable index, except a number's
        // caret resting on its decimal point.
        ASelStart = NextEditPos(ASelStart + 1);
    }
    // Normalization is strict only in vmskchkNone. When it reports a removed character, the caret
    // goes before the point, or to FMaxChars.
    if (numeric && !NumNormalize(AText, CheckMode == vmskchkNone))
        ASelStart = s > 0 ? s - 1 : FMaxChars;
}

int TVorqStandardMask::EnteredLength(const QString& text) const
{
    // Returns one past the last editable index holding neither a blank nor a space, or 0 when
    // there is none.
    for (int i = qMin(int(text.size()), FMaxChars) - 1; i >= 0; --i)
        if (!IsLiteralIndex(i) && text[i] != FMaskBlank && text[i] != u' ')
            return i + 1;
    return 0;
}

int TVorqStandardMask::EnteredTextEnd(const QString& AText) const
{
    // Numbers and unmasked text end at their full length; an empty masked text ends at the first
    // editable index, at most its size.
    if (!IsMasked() || FMaskEdyTyp == u'N')
        return int(AText.size());
    const int end = EnteredLength(AText);
    return end > 0 ? end : qMin(GetFirstEditChar(), int(AText.size()));
}

void TVorqStandardMask::CheckDisplayLength(const QString& AText, int ASelStart, int& ASelLength) const
{
    ASelLength = 0;
    // Only overwrite mode selects: one character at an editable index that lies inside both the
    // text and the data.
    if (FInsertMode || ASelStart < 0 || ASelStart >= FMaxChars || ASelStart >= AText.size())
        return;
    if (!IsLiteralClass(Cls(EditPosToMaskPos(ASelStart))))
        ASelLength = 1;
}

bool TVorqStandardMask::InsertText(QString& AText, const QString& AInsText, int& ASelStart, int& ASelLength)
{
    Q_UNUSED(ASelLength);
    FWrongCharInput = false;
    // A number is read whole from the inserted text and replaces the old one, with the caret
    // before the point; the old text plays no part.
    if (FMaskEdyTyp == u'N') {
        bool overflow = false;
        const QString read = NumReadText(AInsText, FMaskBlank, &overflow);
        if (overflow) {
            FWrongCharInput = true; // no number that fits: the old value stays
            return false;
        }
        AText = read;
        const int s = DecimalPos(AText);
        ASelStart = s > 0 ? s - 1 : FMaxChars;
        return !FWrongCharInput;
    }
    // Other types take the characters one by one, as typed. Each is checked, may move the caret,
    // and is inserted; a refused insertion ends the loop.
    for (QChar ch : AInsText) {
        QChar c = ch;
        const bool accepted = CheckInputChar(c, ASelStart);
        // As the editor does: a skip past a literal ends at most at the end of the text.
        ASelStart = qMin(ASelStart, int(AText.size()));
        if (!accepted)
            continue;
        AText = InsertByType(AText, c, ASelStart);
        if (FWrongCharInput)
            break;
        // As typing does: a caret left on a literal goes on to the next editable
        // place, at most to the end of the text.
        if (ASelStart >= 0 && IsLiteralIndex(ASelStart))
            ASelStart = qMin(NextEditPos(ASelStart + 1), int(AText.size()));
    }
    // A final recheck applies the mask's character rules to the whole result.
    AText = RecheckChars(AText);
    return !FWrongCharInput;
}

// ---- numeric type -----------------------------------------------------------

bool TVorqStandardMask::NumCharOK(QChar& ch) const
{
    const bool ok = IsDigit(ch) || ((ch == u'-' || ch == u'+') && FMaskEdyTyp == u'N' && HasParam(u'-'));
    // Acceptance is decided first, so a separator is never accepted. With a regional ',' or '.',
    // the other key is turned into it, which CheckInputChar uses to find the point literal.
    if (ch != FRegional.DecimalSeparator) {
        if (ch == u',')
            ch = u'.';
        else if (ch == u'.')
            ch = u',';
    }
    return ok;
}

QString TVorqStandardMask::NumFormat(const QString& text, QChar blank, bool* overflowed) const
{
    // The mask is split at its first '.', and the text at its regional decimal point. Integer
    // places fill from the right; the first empty one gets "0" when nothing stands right of it,
    // and later ones get the blank. The fraction fills from the left and is padded with '0'. With
    // '_' as blank, "999.99" turns "12.5" into "_12.50".
    const int md = int(FEditMask.indexOf(u'.')) + 1;
    const int sd = DecimalPos(text);
    const QString I = sd > 0 ? text.left(sd - 1) : text;
    const QString F = sd > 0 ? text.mid(sd) : QString();
    const QString IM = md > 0 ? FEditMask.left(md - 1) : FEditMask;
    const QString FM = md > 0 ? FEditMask.mid(md) : QString();
    bool overflow = false;
    // A character no number holds makes the value unreadable: shown as filler.
    // A space is a blank, as a value text shows every blank.
    auto checked = [&](QChar ch) {
        if (ch == u' ')
            return blank;
        if (ch != blank && !NumCharOK(ch)) {
            overflow = true;
            return QChar(u'*');
        }
        return ch;
    };
    QString result;
    int k = int(I.size());
    for (int p = int(IM.size()); p >= 1; --p) {
        const int c = MaskCharClass(IM, p);
        if (IsLiteralClass(c)) {
            result.prepend(LiteralChar(IM[p - 1]));
        } else if (IsEditClass(c)) {
            if (k <= 0) {
                if (result.isEmpty())
                    result = QStringLiteral("0");
                else
                    result.prepend(blank);
            } else {
                result.prepend(checked(I[k - 1]));
                --k;
            }
        }
    }
    // Integer digits left over do not fit, but for leading zeros: a mask
    // with no integer place holds the "0" of "0,5".
    for (; k > 0 && !overflow; --k)
        overflow = I[k - 1] != u'0';
    if (md > 0)
        result += DecimalPoint();
    k = 1;
    for (int p = 1; p <= FM.size(); ++p) {
        const int c = MaskCharClass(FM, p);
        if (IsLiteralClass(c)) {
            result += LiteralChar(FM[p - 1]);
        } else if (IsEditClass(c)) {
            result += k > F.size() ? QChar(u'0') : checked(F[k - 1]);
            ++k;
        }
    }
    for (int r = k; r <= F.size(); ++r)
        if (F[r - 1] != u'0')
            overflow = true;
    // Integer digits that do not fit (other than leading zeros), fraction digits that do not fit
    // (other than trailing zeros), or a rejected character turn every editable index into '*':
    // "1234" in "999.99" gives "***.**".
    if (overflow) {
        for (int i = 0; i < result.size(); ++i)
            if (IsEditClass(Cls(EditPosToMaskPos(i))))
                result[i] = u'*';
    }
    if (overflowed)
        *overflowed = overflow;
    return result;
}

QString TVorqStandardMask::NumDisplayValue(const QString& text) const
{
    // A shown number gives up its literals but the decimal point, so that a
    // literal "-" is never read as a sign, nor a later "." as a second point.
    if (text.size() != FMaxChars)
        return text;
    QString value;
    bool pointSeen = false;
    for (int i = 0; i < text.size(); ++i) {
        // Only the first '.' literal is the point, and only while it holds the regional point. Any
        // other literal must match the mask, or the text is given back as it is.
        const bool point = IsLiteralIndex(i) && FEditMask[EditPosToMaskPos(i) - 1] == u'.' && !pointSeen;
        pointSeen = pointSeen || point;
        if (!IsLiteralIndex(i) || (point && text[i] == DecimalPoint())) {
            value += text[i];
            continue;
        }
        if (text[i] != LiteralChar(FEditMask[EditPosToMaskPos(i) - 1]))
            return text; // not a shown number
    }
    return value;
}

namespace {

// The parts of a written number: its digit groups with the separators between
// them, the sign written before or after it, and whether it starts with a
// decimal point (".5").
struct TWrittenNumber {
    QStringList Groups;
    QList<QChar> Separators; // Separators[g] stands between Groups[g] and Groups[g + 1]
    // Null when no sign is written.
    QChar Sign;
    bool LeadingPoint = false;
};

// The first and last digit of a text; false when it has none.
bool FindDigitSpan(const QString& text, qsizetype& first, qsizetype& last)
{
    first = last = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsDigit(text[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first >= 0;
}

// Around the number: a sign before or after it, a decimal point right before
// it; any other text there holds no digit and is left out.
void ReadSignAndLeadingPoint(const QString& text, qsizetype first, qsizetype last, const QChar separators[2],
                             TWrittenNumber& number)
{
    for (qsizetype i = first - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == u' ')
            continue;
        // Only a separator touching the first digit is a leading point: "-.5" gives sign '-' and a
        // leading point. The first other non-space character ends the look back.
        if (i == first - 1 && (c == separators[0] || c == separators[1])) {
            number.LeadingPoint = true;
            continue;
        }
        if (c == u'-' || c == u'+')
            number.Sign = c;
        break;
    }
    // A sign after the number is read only when none stands before it, as in "5-".
    for (qsizetype i = last + 1; i < text.size() && number.Sign.isNull(); ++i) {
        const QChar c = text[i];
        if (c == u'-' || c == u'+')
            number.Sign = c;
        else if (c != u' ')
            break;
    }
}

// The number itself: groups of digits; between them a space, either
// separator, or a separator with spaces beside it. False for any other text
// ("1e3", "12-3", "1,,2": no number a person reads).
bool SplitDigitGroups(const QString& text, qsizetype first, qsizetype last, const QChar separators[2],
                      TWrittenNumber& number)
{
    QString group;
    QChar sep;
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = text[i];
        if (IsDigit(c)) {
            if (group.isEmpty() && !number.Groups.isEmpty()) {
                // A space alone between groups is recorded as a ' ' separator. With ',' as the
                // point, "1 234,5" gives groups 1, 234 and 5 with separators ' ' and ','.
                number.Separators << (sep.isNull() ? QChar(u' ') : sep);
                sep = QChar();
            }
            group += c;
            continue;
        }
        if (!group.isEmpty()) {
            number.Groups << group;
            group.clear();
        }
        if (c == u' ')
            continue;
        if ((c != separators[0] && c != separators[1]) || !sep.isNull())
            return false;
        sep = c;
    }
    number.Groups << group;
    return true;
}

// Which separator is the decimal point: the regional one, else the other one
// where it cannot separate thousands: it stands once, and not before exactly
// three digits, unless the whole part before it is zero ("0.125") or the
// field has three decimals. -1 without one; -2 when no number is written.
qsizetype ChooseDecimalPoint(const TWrittenNumber& number, QChar point, QChar other, int fieldDecimals)
{
    const QList<QChar>& seps = number.Separators;
    // Two regional points mean no number, returned as -2.
    if (seps.contains(point))
        return seps.count(point) > 1 ? -2 : seps.indexOf(point);
    if (seps.count(other) != 1)
        return -1;
    const qsizetype at = seps.indexOf(other);
    bool zeroWhole = true;
    for (qsizetype g = 0; g <= at; ++g)
        for (QChar c : number.Groups[g])
            zeroWhole = zeroWhole && c == u'0';
    // With ',' as the point, "1.234" reads as thousands (-1). "1.5", "0.125", or a single '.' in a
    // field with three decimals makes the '.' the point.
    if (number.Groups[at + 1].size() != 3 || zeroWhole || fieldDecimals == 3)
        return at;
    return -1;
}

// Group separators split the whole part into threes; nothing follows the fraction.
bool GroupsAreWellFormed(const TWrittenNumber& number, qsizetype decimal, qsizetype wholeGroups, QChar point)
{
    // "12 345 678" is well formed, while "1234 567" and "12 34" are not. A leading point allows
    // only one group, and at most one group follows the point.
    for (qsizetype g = 1; g < wholeGroups; ++g)
        if (number.Groups[g].size() != 3 || number.Separators[g - 1] == point)
            return false;
    if (wholeGroups > 1 && number.Groups[0].size() > 3)
        return false;
    if (number.LeadingPoint && (decimal >= 0 || number.Groups.size() > 1))
        return false;
    return decimal < 0 || decimal + 2 >= number.Groups.size();
}

// The value text: sign, the whole part without its leading zeros, and the fraction.
QString JoinValue(const TWrittenNumber& number, qsizetype decimal, qsizetype wholeGroups, QChar point)
{
    QString whole, fraction;
    if (number.LeadingPoint) {
        fraction = number.Groups[0];
    } else {
        for (qsizetype g = 0; g < wholeGroups; ++g)
            whole += number.Groups[g];
        if (decimal >= 0)
            fraction = number.Groups[decimal + 1];
    }
    // Leading zeros go but the last digit stays: "007" gives "7" and "000" gives "0". The regional
    // point joins the fraction, so NumFormat finds it.
    qsizetype z = 0;
    while (z < whole.size() - 1 && whole[z] == u'0')
        ++z;
    whole.remove(0, z);
    QString value;
    if (!number.Sign.isNull())
        value += number.Sign;
    value += whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        value += point + fraction;
    return value;
}

} // namespace

int TVorqStandardMask::FractionDigits() const
{
    // Counts the edit places after the first regional '.' and before the first separator.
    int digits = 0;
    bool fraction = false;
    for (int p = 1; p <= FEditMask.size(); ++p) {
        const int c = Cls(p);
        if (c == vmccSeparator)
            break;
        if (c == vmccRegional && FEditMask[p - 1] == u'.')
            fraction = true;
        else if (fraction && IsEditClass(c))
            ++digits;
    }
    return digits;
}

bool TVorqStandardMask::ReadNumber(const QString& text, QString& value) const
{
    const QChar point = FRegional.DecimalSeparator;
    const QChar other = point == u',' ? u'.' : u',';
    const QChar separators[2] = {point, other};
    value.clear();
    qsizetype first = -1, last = -1;
    // A text with no digit reads as the empty value only when it is blank: "  " gives true with an
    // empty value, and "abc" gives false.
    if (!FindDigitSpan(text, first, last))
        return Trim(text).isEmpty();
    TWrittenNumber number;
    ReadSignAndLeadingPoint(text, first, last, separators, number);
    // A sign needs the '-' parameter.
    if (!number.Sign.isNull() && !HasParam(u'-'))
        return false;
    if (!SplitDigitGroups(text, first, last, separators, number))
        return false;
    const qsizetype decimal = ChooseDecimalPoint(number, point, other, FractionDigits());
    if (decimal == -2)
        return false;
    // The whole groups are none after a leading point, those before the decimal point when there
    // is one, and all of them otherwise.
    const qsizetype wholeGroups = number.LeadingPoint ? 0 : decimal >= 0 ? decimal + 1 : number.Groups.size();
    if (!GroupsAreWellFormed(number, decimal, wholeGroups, point))
        return false;
    value = JoinValue(number, decimal, wholeGroups, point);
    return true;
}

QString TVorqStandardMask::NumReadText(const QString& text, QChar blank, bool* overflowed) const
{
    // The number a person reads from the text, or the filler when there is none.
    QString value;
    bool overflow = false;
    QString result;
    // A text shown in this mask is read without its literals first.
    if (ReadNumber(NumDisplayValue(text), value)) {
        result = NumFormat(value, blank, &overflow);
    } else {
        overflow = true;
        // An unreadable text becomes the empty layout with '*' at every editable index.
        result = NumFormat(QString(), blank);
        for (int i = 0; i < result.size(); ++i)
            if (!IsLiteralIndex(i))
                result[i] = u'*';
    }
    if (!overflow) {
        TVorqStandardMask work = *this; // normalizing only reports through the insertion flag
        work.NumNormalize(result, true);
    }
    if (overflowed)
        *overflowed = overflow;
    return result;
}

bool TVorqStandardMask::ReadsAsValue(const QString& AText) const
{
    // Other types always read as a value; a number must not already be filler and must read as one
    // that fits.
    if (!IsMasked() || FMaskEdyTyp != u'N')
        return true;
    bool overflow = IsNumOverflow(AText);
    if (!overflow)
        NumReadText(AText, FMaskBlank, &overflow);
    return !overflow;
}

bool TVorqStandardMask::IsNumOverflow(const QString& text) const
{
    // A shown number always has a digit at the units position or in the
    // fraction, so "*" at every editable index is a value that did not fit,
    // whatever the blank character is.
    bool editable = false;
    // Returns false when no editable index lies inside the text.
    for (int i = 0; i < text.size() && i < FMaxChars; ++i) {
        if (IsLiteralIndex(i))
            continue;
        if (text[i] != u'*')
            return false;
        editable = true;
    }
    return editable;
}

QString TVorqStandardMask::NumUnformat(const QString& text) const
{
    const QChar point = DecimalPoint();
    // The filler stays, so that a value that did not fit never reads as empty.
    const bool overflow = IsNumOverflow(text);
    QString result;
    for (QChar c : NumDisplayValue(text))
        if (IsDigit(c) || c == u'-' || c == u'+' || c == point || (overflow && c == u'*'))
            result += c;
    return result;
}

QString TVorqStandardMask::InsertNumeric(const QString& text, QChar ch, int& pos)
{
    const int s = DecimalPos(text);
    // s is taken before anything changes; signs go to InsertSign.
    if (IsNumOverflow(text)) {
        FWrongCharInput = true; // a value that did not fit is cleared or replaced first
        return text;
    }
    if (ch == u'-' || ch == u'+')
        return InsertSign(text, ch, pos);
    // In insert mode, a caret in the integer part or on the point enters digits calculator-style
    // through CalcInsert, while the fraction shifts right. In overwrite mode, only a caret on the
    // point, or at the end without one, uses CalcInsert; anywhere else the digit overwrites.
    if (FInsertMode) {
        if (s == 0 || pos + 1 <= s)
            return CalcInsert(ch, pos, text);
        QString t = InsertShiftRight(ch, pos, text);
        ++pos;
        return t;
    }
    if (pos + 1 == s || (pos == text.size() && s == 0))
        return CalcInsert(ch, pos, text);
    QString t = OverwriteAt(ch, pos, text);
    ++pos;
    return t;
}

QString TVorqStandardMask::CalcInsert(QChar ch, int index, const QString& text)
{
    // The new digit goes to the last editable index before index, and every earlier integer digit
    // moves one editable place left. The call is refused when the text is empty or the first
    // editable index is not blank, meaning the integer part is full. '3' at 3 in "_12.00" gives
    // "123.00".
    int t = PriorEditPos(index - 1);
    const int f = GetFirstEditChar();
    if (text.isEmpty() || (f >= 0 && f < text.size() && text[f] != FMaskBlank)) {
        FWrongCharInput = true; // the integer part is full
        return text;
    }
    // t is kept between the first editable index and the end of the text.
    if (t < f)
        t = f;
    if (t > text.size() - 1)
        t = int(text.size()) - 1;
    QString r = text;
    for (int i = 0; i < t; ++i) {
        if (IsLiteralIndex(i))
            continue;
        const int d = NextEditPos(i + 1);
        if (d <= t)
            r[i] = r[d];
    }
    r[t] = ch;
    return r;
}

int TVorqStandardMask::LastIntegerBlank(const QString& text) const
{
    // Returns the last editable index holding the blank before the decimal point, or -1 when there
    // is none; the walk stops at the first literal at or past the point.
    int r = -1;
    const int s = DecimalPos(text);
    for (int j = 1; j <= text.size(); ++j) {
        if (!IsLiteralIndex(j - 1)) {
            if (text[j - 1] == FMaskBlank)
                r = j - 1;
        } else if (s > 0 && j >= s) {
            break;
        }
    }
    return r;
}

QString TVorqStandardMask::InsertSign(const QString& text, QChar ch, int& pos)
{
    // An existing sign is replaced in place, such as '+' over '-'. Otherwise the sign takes the
    // last integer blank, right before the leading digit, so "_12.00" gives "-12.00". A caret at
    // or before that place moves past it.
    int a = int(text.indexOf(u'-')) + 1;
    if (a == 0)
        a = int(text.indexOf(u'+')) + 1;
    const int lb = LastIntegerBlank(text);
    int b = a != 0 ? a - 1 : lb;
    const bool ok = b >= 0;
    if (b >= 0 && b >= pos)
        pos = b + 1;
    // No sign and no blank: the integer part is full, and a sign would take a digit's place.
    if (!ok) {
        FWrongCharInput = true;
        return text;
    }
    return OverwriteAt(ch, b, text);
}

bool TVorqStandardMask::NumNormalize(QString& text, bool strict)
{
    // Walks the integer part. A sign before the first digit is taken out and put back later,
    // leading zeros go except a units zero, and any other character after a digit goes. Each
    // removal shifts the part right with ShiftRightDelete, so "_05.00" becomes "__5.00".
    bool result = true, seen = false, unitsZero = false, wipe = false;
    QChar sign;
    const int s = DecimalPos(text);
    // A value that did not fit stays all filler until it is cleared or replaced.
    if (IsNumOverflow(text))
        return true;
    for (int j = 1; j <= text.size(); ++j) {
        if (IsLiteralIndex(j - 1))
            continue;
        if (s > 0 && j > s) {
            // Fraction characters that are not digits, and all of them once wipe is set, become
            // '0'.
            if (!IsDigit(text[j - 1]) || wipe)
                text[j - 1] = u'0';
            continue;
        }
        const QChar c = text[j - 1];
        bool del = false, counted = true;
        if ((c == u'-' || c == u'+') && !seen) {
            sign = c;
            del = true;
            counted = false;
        } else if (IsDigit(c)) {
            if (c == u'0' && !seen) {
                // A zero before the units place (the one right before the point, or the last
                // without one) is leading; the zero at the units place is kept.
                if ((s > 0 && j < s - 1) || (s == 0 && j < text.size())) {
                    del = true; // a leading zero
                } else {
                    unitsZero = true;
                    seen = true;
                }
            } else {
                seen = true;
            }
        } else {
            // Non-digits are removed only after a digit or the units zero; blanks before the
            // number stay.
            del = seen || unitsZero;
        }
        // In strict mode, the first removal after a digit, or of a non-zero after the units zero,
        // sets wipe, which removes every later integer character and zeroes the fraction. Any
        // strict removal of a counted character makes the result false.
        if (del && strict && (seen || (unitsZero && c != u'0')))
            wipe = true;
        if (del || wipe) {
            text = ShiftRightDelete(text, j - 1);
            if (strict && del && counted)
                result = false;
        }
    }
    // The units zero first, then the sign before the number, so that a sign
    // never takes the only place of a digit.
    if (!seen || (unitsZero && wipe)) {
        const int q = s > 0 ? s : int(text.size());
        // With no digit left, or when wipe followed a units zero, a '0' is placed by CalcInsert.
        const int u = PriorEditPos(q);
        // A mask without an editable place has no place for it.
        if (u >= 0 && GetFirstEditChar() < FMaxChars)
            text = CalcInsert(u'0', u, text);
    }
    // The sign returns to the last integer blank; with none left, it is dropped.
    if (!sign.isNull()) {
        int p = LastIntegerBlank(text);
        if (p >= 0)
            text = OverwriteAt(sign, p, text);
    }
    return result;
}

} // namespace vorq
