#pragma once
// The named-value block of an update request or reply: entries of a UTF-16LE
// name and a raw value, back to back, without count or padding.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace vorq {

// Widths and caps of the block.
inline constexpr int WireBooleanSize = 1;
inline constexpr int WireIntegerSize = 4;
inline constexpr qint64 WireMaxIdBytes = 1024;          // ID text of a frame
inline constexpr qint64 WireMaxDataBytes = 1024 * 1024; // data block of a frame
// Entries of a block: a request holds Command, MainParam and SecParam, a reply
// Error and Result.
inline constexpr int WireMaxNamedValues = 3;

// Raised by a typed read whose entry is malformed (a value size that is not the
// type's width, a text that is not well-formed UTF-16). A reader of the wire
// treats it like a malformed frame.
class EWireFormat : public std::exception {
public:
    explicit EWireFormat(const char* what) : FWhat(what) {}
    const char* what() const noexcept override { return FWhat; }

private:
    const char* FWhat;
};

// True when the UTF-16LE bytes are of even length and hold no U+0000 and no lone
// surrogate; the decoded text goes to *text when given.
bool DecodeWireText(const QByteArray& bytes, QString* text);
QByteArray EncodeWireText(const QString& text);

class TNamedValues {
public:
    struct TEntry {
        QString Name;
        QByteArray Value;
    };

    // Writers; a name already present has its value replaced in place.
    void WriteInteger(const QString& name, qint32 value);
    void WriteBoolean(const QString& name, bool value);
    // An empty text is not written; an entry of that name already present is removed.
    void WriteString(const QString& name, const QString& value);

    // Readers; an absent name reads 0, false or the empty text. A present entry
    // whose value is not of the type's width (or not well-formed text) raises
    // EWireFormat. A Boolean byte other than 0 reads true.
    qint32 ReadInteger(const QString& name) const;
    bool ReadBoolean(const QString& name) const;
    QString ReadString(const QString& name) const;
    bool Contains(const QString& name) const;

    const std::vector<TEntry>& Entries() const { return FEntries; }
    bool IsEmpty() const { return FEntries.empty(); }

    QByteArray Encode() const;
    // Strict parse, in time linear in the block's size: every length
    // non-negative, name lengths even, names well-formed, unique and non-empty,
    // no entry running past the end, at most WireMaxNamedValues entries.
    // Returns nothing for a malformed block.
    static std::optional<TNamedValues> Decode(const QByteArray& block);

private:
    const TEntry* Find(const QString& name) const;
    void Put(const QString& name, QByteArray value);

    std::vector<TEntry> FEntries;
};

} // namespace vorq
