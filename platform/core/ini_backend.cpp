/*
 * Parses ini bytes into a list of lines that each keep their raw bytes, line ending included.
 * Data() rebuilds the input byte for byte, and an edit rewrites only the lines it touches. Each
 * line is classified as a section header, a key line or other (comment, blank, text without "=").
 * Names are decoded from UTF-8 and compared without case. Lookups use only the first section of a
 * name and the first matching key in it. FindValue does the same lookup directly on bytes, without
 * building lines.
 */
#include "ini_backend_p.h"

#include <QStringDecoder>

#include <cstring>

namespace vorq {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    // '\r' and '\n' are not blanks: a '\r' that does not come right before the line's '\n' stays
    // part of a name or value.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

enum class LineKind { Other, Section, Key };

// One line's content (line ending and byte order mark excluded), classified.
struct LineShape {
    // Every offset here is a position in the whole buffer, not within the line.
    LineKind kind = LineKind::Other;
    qsizetype nameBegin = 0, nameEnd = 0;   // trimmed name
    qsizetype afterEquals = 0;              // key lines
    qsizetype valueBegin = 0, valueEnd = 0; // trimmed value, quotes dropped
};

// A line counts as other when it is blank, starts with ';', has '[' with no later ']', has no '=',
// or has nothing before the '='.
LineShape Classify(const char* p, qsizetype begin, qsizetype end)
{
    LineShape s;
    qsizetype b = begin;
    while (b < end && IsBlank(p[b]))
        ++b;
    qsizetype e = end;
    while (e > b && IsBlank(p[e - 1]))
        --e;
    if (b == e || p[b] == ';')
        return s;
    if (p[b] == '[') {
        const void* close = nullptr;
        // The search runs from the end, so the last ']' closes the name and text after it is
        // ignored: "[a]b] x" gives the name "a]b".
        for (qsizetype i = e - 1; i > b; --i)
            if (p[i] == ']') {
                close = p + i;
                break;
            }
        if (!close)
            return s;
        qsizetype nb = b + 1, ne = static_cast<const char*>(close) - p;
        while (nb < ne && IsBlank(p[nb]))
            ++nb;
        while (ne > nb && IsBlank(p[ne - 1]))
            --ne;
        s.kind = LineKind::Section;
        s.nameBegin = nb;
        s.nameEnd = ne;
        return s;
    }
    // The first '=' splits the line, so "k=a=b" gives key "k" and value "a=b".
    const void* eq = std::memchr(p + b, '=', static_cast<size_t>(e - b));
    if (!eq)
        return s;
    qsizetype q = static_cast<const char*>(eq) - p;
    qsizetype ne = q;
    while (ne > b && IsBlank(p[ne - 1]))
        --ne;
    if (ne == b)
        return s;
    qsizetype vb = q + 1;
    while (vb < e && IsBlank(p[vb]))
        ++vb;
    qsizetype ve = e;
    // One pair of quotes is dropped only when the same quote character opens and closes a value of
    // at least two bytes: "x" in quotes gives x, while a lone quote or mixed quotes stay.
    if (ve - vb >= 2 && (p[vb] == '"' || p[vb] == '\'') && p[ve - 1] == p[vb]) {
        ++vb;
        --ve;
    }
    s.kind = LineKind::Key;
    s.nameBegin = b;
    s.nameEnd = ne;
    s.afterEquals = q + 1;
    s.valueBegin = vb;
    s.valueEnd = ve;
    return s;
}

// Walks the lines of a buffer: [begin, contentEnd) is the content, next the
// start of the following line.
struct LineCursor {
    const char* p;
    qsizetype size;
    qsizetype begin = 0, contentEnd = 0, next = 0;

    explicit LineCursor(const QByteArray& data) : p(data.constData()), size(data.size())
    {
        // A leading byte order mark is skipped by starting the first line after it.
        if (size >= 3 && std::memcmp(p, kBom, 3) == 0)
            next = 3;
    }
    bool Advance()
    {
        if (next >= size)
            return false;
        begin = next;
        const void* nl = std::memchr(p + begin, '\n', static_cast<size_t>(size - begin));
        qsizetype end = nl ? static_cast<const char*>(nl) - p : size;
        next = nl ? end + 1 : size;
        // One '\r' is dropped before the '\n', or at the end of a last line that has no '\n'.
        contentEnd = (end > begin && p[end - 1] == '\r') ? end - 1 : end;
        return true;
    }
};

// Text of a name or value. The file's byte order mark is skipped before any line is read, so a
// U+FEFF at the start of a name or value is its own character and stays.
QString Utf8Text(const char* p, qsizetype n)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(p, n));
}

bool IsAscii(const char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return false;
    return true;
}

// A name wanted by a lookup, kept in both forms so that plain ASCII compares
// without decoding.
struct WantedName {
    QString text;
    QByteArray utf8;
    bool ascii;
    // The wanted name is trimmed with QString::trimmed, which removes more kinds of space than
    // IsBlank. A stored name ending in '\r' therefore never matches a lookup.
    explicit WantedName(const QString& name)
        : text(name.trimmed()), utf8(text.toUtf8()), ascii(IsAscii(utf8.constData(), utf8.size()))
    {}

    bool Matches(const char* p, qsizetype n) const
    {
        // The length is checked first because qstrnicmp compares only n bytes; otherwise a stored
        // name could match just the start of the wanted one.
        if (ascii && IsAscii(p, n))
            return n == utf8.size() && qstrnicmp(p, utf8.constData(), static_cast<size_t>(n)) == 0;
        return Utf8Text(p, n).compare(text, Qt::CaseInsensitive) == 0;
    }
};

bool NameEquals(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreakOrNul(const QString& s)
{
    for (QChar c : s)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    return false;
}

} // namespace

// The raw text of line one starts at 0 so that the byte order mark stays with it. shift converts
// buffer positions to positions inside raw: with the mark and "k=v\n", cur.begin is 3, vb is 5,
// and valueBegin is 5 - 3 + 3 = 5, the 'v' in raw.
IniBackend::IniBackend(QByteArray data)
{
    LineCursor cur(data);
    const qsizetype bom = cur.next;
    bool first = true;
    while (cur.Advance()) {
        Line line;
        qsizetype rawBegin = first ? 0 : cur.begin; // the byte order mark stays with line one
        first = false;
        line.raw = data.mid(rawBegin, cur.next - rawBegin);
        LineShape s = Classify(cur.p, cur.begin, cur.contentEnd);
        const qsizetype shift = cur.begin - rawBegin;
        if (s.kind == LineKind::Section) {
            line.kind = Kind::Section;
            line.name = Utf8Text(cur.p + s.nameBegin, s.nameEnd - s.nameBegin);
        } else if (s.kind == LineKind::Key) {
            line.kind = Kind::Key;
            line.name = Utf8Text(cur.p + s.nameBegin, s.nameEnd - s.nameBegin);
            qsizetype vb = s.afterEquals;
            // valueBegin stops before any quote and before trailing blanks; Value trims and
            // unquotes again from raw, because SetValue may have rewritten it.
            while (vb < cur.contentEnd && IsBlank(cur.p[vb]))
                ++vb; // a replaced value keeps the blanks before it
            line.valueBegin = vb - cur.begin + shift;
        }
        FLines.push_back(std::move(line));
    }
    // When the buffer is only a byte order mark, Advance yields no line, so the mark is kept as
    // one other line for Data() to return.
    if (FLines.empty() && bom > 0) {
        Line line;
        line.raw = data;
        FLines.push_back(std::move(line));
    }
}

std::optional<QString> IniBackend::FindValue(const QByteArray& data, const QString& section, const QString& key)
{
    const WantedName wantSection(section), wantKey(key);
    LineCursor cur(data);
    bool inSection = false, seenSection = false;
    while (cur.Advance()) {
        LineShape s = Classify(cur.p, cur.begin, cur.contentEnd);
        if (s.kind == LineKind::Section) {
            // Returning at the header after the first matching section means a key in a later
            // section of the same name is never found, as with FindSection.
            if (inSection)
                return std::nullopt; // only the first section of a name counts
            if (!seenSection && wantSection.Matches(cur.p + s.nameBegin, s.nameEnd - s.nameBegin)) {
                inSection = true;
                seenSection = true;
            }
        } else if (s.kind == LineKind::Key && inSection &&
                   wantKey.Matches(cur.p + s.nameBegin, s.nameEnd - s.nameBegin)) {
            return Utf8Text(cur.p + s.valueBegin, s.valueEnd - s.valueBegin);
        }
    }
    return std::nullopt;
}

// Finds the first header with the name; end is the next header or the line count. header keeps its
// starting value when nothing matches, and callers treat a negative header as absent.
IniBackend::Range IniBackend::FindSection(const QString& section) const
{
    const QString want = section.trimmed();
    Range r;
    for (qsizetype i = 0; i < qsizetype(FLines.size()); ++i) {
        if (FLines[i].kind != Kind::Section)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (NameEquals(FLines[i].name, want))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = qsizetype(FLines.size());
    return r;
}

qsizetype IniBackend::FindKey(const Range& range, const QString& key) const
{
    const QString want = key.trimmed();
    if (range.header < 0)
        return -1;
    for (qsizetype i = range.header + 1; i < range.end; ++i)
        if (FLines[i].kind == Kind::Key && NameEquals(FLines[i].name, want))
            return i;
    return -1;
}

std::optional<QString> IniBackend::Value(const QString& section, const QString& key) const
{
    qsizetype i = FindKey(FindSection(section), key);
    if (i < 0)
        return std::nullopt;
    const QByteArray& raw = FLines[i].raw;
    // The value is taken again from raw with the rules Classify uses: line ending, blanks, then
    // one pair of matching quotes.
    qsizetype vb = FLines[i].valueBegin, ve = raw.size();
    if (ve > vb && raw[ve - 1] == '\n')
        --ve;
    if (ve > vb && raw[ve - 1] == '\r')
        --ve;
    while (vb < ve && IsBlank(raw[vb]))
        ++vb;
    while (ve > vb && IsBlank(raw[ve - 1]))
        --ve;
    if (ve - vb >= 2 && (raw[vb] == '"' || raw[vb] == '\'') && raw[ve - 1] == raw[vb]) {
        ++vb;
        --ve;
    }
    return Utf8Text(raw.constData() + vb, ve - vb);
}

// A header with no key line under it counts as no section.
bool IniBackend::HasSection(const QString& section) const
{
    Range r = FindSection(section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i)
        if (FLines[i].kind == Kind::Key)
            return true;
    return false;
}

QStringList IniBackend::SectionNames() const
{
    QStringList seen, result;
    for (qsizetype i = 0; i < qsizetype(FLines.size()); ++i) {
        if (FLines[i].kind != Kind::Section)
            continue;
        const QString& name = FLines[i].name;
        // A later section of a name already seen is skipped, so a name is listed only when its
        // first section has a key, in step with HasSection.
        if (seen.contains(name, Qt::CaseInsensitive))
            continue;
        seen << name;
        for (qsizetype j = i + 1; j < qsizetype(FLines.size()) && FLines[j].kind != Kind::Section; ++j)
            if (FLines[j].kind == Kind::Key) {
                result << name;
                break;
            }
    }
    return result;
}

QStringList IniBackend::KeyNames(const QString& section) const
{
    QStringList result;
    Range r = FindSection(section);
    for (qsizetype i = r.header + 1; r.header >= 0 && i < r.end; ++i)
        if (FLines[i].kind == Kind::Key && !result.contains(FLines[i].name, Qt::CaseInsensitive))
            result << FLines[i].name;
    return result;
}

QByteArray IniBackend::LineEnding() const
{
    // The first line that ends in '\n' decides the ending for new lines; "\n" when there is none.
    for (const Line& line : FLines)
        if (line.raw.endsWith('\n'))
            return line.raw.endsWith("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    return QByteArrayLiteral("\n");
}

void IniBackend::EnsureLineEnded(qsizetype index)
{
    // Without this, a line appended after an unterminated last line would join it.
    if (index >= 0 && index < qsizetype(FLines.size()) && !FLines[index].raw.endsWith('\n'))
        FLines[index].raw += LineEnding();
}

bool IniBackend::CanStoreSection(const QString& section)
{
    return !section.trimmed().isEmpty() && !HasLineBreakOrNul(section);
}

bool IniBackend::CanStoreKey(const QString& key)
{
    const QString k = key.trimmed();
    // A key with '=' would split in the wrong place, one starting with ';' would read as a
    // comment, and one starting with '[' as a header.
    return !k.isEmpty() && !k.contains(u'=') && !k.startsWith(u';') && !k.startsWith(u'[') && !HasLineBreakOrNul(k);
}

bool IniBackend::CanStoreValue(const QString& value)
{
    return !HasLineBreakOrNul(value);
}

// Returns whether the bytes changed. An existing key keeps everything up to valueBegin and its old
// line ending; anything after the old value is dropped.
bool IniBackend::SetValue(const QString& section, const QString& key, const QString& value)
{
    const QByteArray eol = LineEnding();
    const QByteArray valueUtf8 = value.toUtf8();
    Range r = FindSection(section);
    qsizetype k = FindKey(r, key);
    if (k >= 0) {
        Line& line = FLines[k];
        QByteArray ending;
        if (line.raw.endsWith("\r\n"))
            ending = "\r\n";
        else if (line.raw.endsWith('\n'))
            ending = "\n";
        // For "k = 'old'  " followed by "\r\n", valueBegin is at the quote, so the new line is "k
        // = new" followed by "\r\n".
        QByteArray raw = line.raw.left(line.valueBegin) + valueUtf8 + ending;
        if (raw == line.raw)
            return false;
        line.raw = raw;
        return true;
    }
    Line added;
    added.kind = Kind::Key;
    added.name = key.trimmed();
    const QByteArray name = added.name.toUtf8();
    // A new key is written as "name=value" with no spaces, using the file's line ending.
    added.raw = name + '=' + valueUtf8 + eol;
    added.valueBegin = name.size() + 1;
    // A missing section is appended at the end of the file with its header.
    if (r.header < 0) {
        EnsureLineEnded(qsizetype(FLines.size()) - 1);
        Line header;
        header.kind = Kind::Section;
        header.name = section.trimmed();
        header.raw = '[' + header.name.toUtf8() + ']' + eol;
        FLines.push_back(std::move(header));
        FLines.push_back(std::move(added));
        return true;
    }
    // The key goes after the section's last key, or right after the header, so blank lines and
    // comments that follow the keys stay below it.
    qsizetype after = r.header;
    for (qsizetype i = r.header + 1; i < r.end; ++i)
        if (FLines[i].kind == Kind::Key)
            after = i;
    // The section's last key may be the file's last line, with no ending.
    EnsureLineEnded(after);
    FLines.insert(FLines.begin() + after + 1, std::move(added));
    return true;
}

bool IniBackend::RemoveKey(const QString& section, const QString& key)
{
    qsizetype k = FindKey(FindSection(section), key);
    if (k < 0)
        return false;
    if (k == 0 && FLines[0].raw.startsWith(kBom)) {
        FLines[0].raw = kBom;
        FLines[0].kind = Kind::Other;
        return true;
    }
    FLines.erase(FLines.begin() + k);
    return true;
}

bool IniBackend::RemoveSection(const QString& section)
{
    const QString want = section.trimmed();
    bool changed = false;
    // Every section of the name goes, each with the lines up to the next header. After an erase, i
    // is not advanced, because the next line has moved into place i.
    for (qsizetype i = 0; i < qsizetype(FLines.size());) {
        if (FLines[i].kind != Kind::Section || !NameEquals(FLines[i].name, want)) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < qsizetype(FLines.size()) && FLines[end].kind != Kind::Section)
            ++end;
        const bool bom = FLines[i].raw.startsWith(kBom);
        FLines.erase(FLines.begin() + i, FLines.begin() + end);
        // A header on line one carries the byte order mark; the mark is put back as an other line,
        // and i moves past it.
        if (bom) {
            Line keep;
            keep.raw = kBom;
            FLines.insert(FLines.begin() + i, std::move(keep));
            ++i;
        }
        changed = true;
    }
    return changed;
}

QByteArray IniBackend::Data() const
{
    QByteArray out;
    qsizetype size = 0;
    for (const Line& line : FLines)
        size += line.raw.size();
    // Reserving the summed size lets the lines be appended without reallocation.
    out.reserve(size);
    for (const Line& line : FLines)
        out += line.raw;
    return out;
}

} // namespace vorq
