/*
 * Holds an ordered list of named binary values and converts it to and from a flat block, with
 * integers little-endian and text as UTF-16 little-endian units. Writers replace a value of the
 * same name in place. Readers return 0, false or an empty string for an absent name and throw
 * EWireFormat for a value of the wrong shape. Decode refuses a malformed block by returning no
 * value instead of throwing.
 */
#include "named_values.h"

#include <QSet>
#include <QtEndian>

#include <cstring>

namespace vorq {

namespace {

template <class T> void AppendLittle(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

// Accepts only an even byte count, no NUL unit and only properly paired surrogates: bytes 41 00
// decode to "A", while 00 DC alone, a lone low surrogate, is refused. *text is written only on
// success.
bool DecodeWireText(const QByteArray& bytes, QString* text)
{
    if (bytes.size() % 2 != 0)
        return false;
    const qsizetype units = bytes.size() / 2;
    QString decoded(units, Qt::Uninitialized);
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = qFromLittleEndian<quint16>(raw + 2 * i);
        decoded[i] = QChar(unit);
    }
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = decoded[i].unicode();
        if (unit == 0)
            return false;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 >= units || !QChar::isLowSurrogate(decoded[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        }
    }
    if (text)
        *text = std::move(decoded);
    return true;
}

// Writes the UTF-16 units as they are, without the checks DecodeWireText makes.
QByteArray EncodeWireText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        AppendLittle<quint16>(out, c.unicode());
    return out;
}

const TNamedValues::TEntry* TNamedValues::Find(const QString& name) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

// Replacing in place keeps an entry at its first position, which is the order Encode writes.
void TNamedValues::Put(const QString& name, QByteArray value)
{
    for (TEntry& entry : FEntries)
        if (entry.Name == name) {
            entry.Value = std::move(value);
            return;
        }
    FEntries.push_back({name, std::move(value)});
}

void TNamedValues::WriteInteger(const QString& name, qint32 value)
{
    QByteArray bytes;
    AppendLittle<qint32>(bytes, value);
    Put(name, bytes);
}

void TNamedValues::WriteBoolean(const QString& name, bool value)
{
    Put(name, QByteArray(1, value ? '\1' : '\0'));
}

void TNamedValues::WriteString(const QString& name, const QString& value)
{
    // An empty string removes the entry instead of storing an empty value; reading it back still
    // gives an empty string through the absent-name path.
    if (value.isEmpty()) {
        std::erase_if(FEntries, [&](const TEntry& e) { return e.Name == name; });
        return;
    }
    Put(name, EncodeWireText(value));
}

qint32 TNamedValues::ReadInteger(const QString& name) const
{
    const TEntry* entry = Find(name);
    if (!entry)
        return 0;
    if (entry->Value.size() != WireIntegerSize)
        throw EWireFormat("integer value of the wrong size");
    return qFromLittleEndian<qint32>(entry->Value.constData());
}

bool TNamedValues::ReadBoolean(const QString& name) const
{
    const TEntry* entry = Find(name);
    if (!entry)
        return false;
    if (entry->Value.size() != WireBooleanSize)
        throw EWireFormat("boolean value of the wrong size");
    return entry->Value.at(0) != 0;
}

QString TNamedValues::ReadString(const QString& name) const
{
    const TEntry* entry = Find(name);
    if (!entry)
        return QString();
    QString text;
    if (!DecodeWireText(entry->Value, &text))
        throw EWireFormat("malformed text value");
    return text;
}

bool TNamedValues::Contains(const QString& name) const
{
    return Find(name) != nullptr;
}

// Each entry is a 32-bit name byte length, the UTF-16LE name, a 64-bit value length and the value.
// A name "id" with a four-byte value takes 4 + 4 + 8 + 4 = 20 bytes.
QByteArray TNamedValues::Encode() const
{
    QByteArray out;
    for (const TEntry& entry : FEntries) {
        const QByteArray name = EncodeWireText(entry.Name);
        AppendLittle<qint32>(out, static_cast<qint32>(name.size()));
        out.append(name);
        AppendLittle<qint64>(out, static_cast<qint64>(entry.Value.size()));
        out.append(entry.Value);
    }
    return out;
}

std::optional<TNamedValues> TNamedValues::Decode(const QByteArray& block)
{
    TNamedValues values;
    QSet<QString> names;
    const char* data = block.constData();
    const qint64 size = block.size();
    qint64 pos = 0;
    while (pos < size) {
        // The entry cap is checked before each entry, and the 4-byte length is read only when 4
        // bytes remain.
        if (values.FEntries.size() >= static_cast<std::size_t>(WireMaxNamedValues) || size - pos < 4)
            return std::nullopt;
        const qint32 nameLength = qFromLittleEndian<qint32>(data + pos);
        pos += 4;
        // Zero, odd or overrunning name lengths are refused, so no empty name ever decodes.
        if (nameLength <= 0 || nameLength % 2 != 0 || nameLength > size - pos)
            return std::nullopt;
        QString name;
        if (!DecodeWireText(QByteArray(data + pos, nameLength), &name))
            return std::nullopt;
        pos += nameLength;
        if (size - pos < 8)
            return std::nullopt;
        const qint64 valueSize = qFromLittleEndian<qint64>(data + pos);
        pos += 8;
        // Comparing against size - pos before the cast keeps a huge or negative length from
        // reaching the QByteArray constructor.
        if (valueSize < 0 || valueSize > size - pos)
            return std::nullopt;
        // A repeated name invalidates the whole block rather than letting one value override
        // another.
        if (names.contains(name))
            return std::nullopt;
        names.insert(name);
        values.FEntries.push_back({name, QByteArray(data + pos, static_cast<qsizetype>(valueSize))});
        pos += valueSize;
    }
    return values;
}

} // namespace vorq
