/*
 * Converts TWireMessage to and from the frame layout, both as whole byte arrays and over an
 * IWireChannel. Writer and reader move the data block in pieces of at most WireChunkBytes. They
 * record in FFailed the step whose channel call failed, and EWireStep::None after a full success.
 * Lengths are checked against the caps before any buffer is sized from them. The block becomes
 * named values only through Assemble, so every path that yields Message has passed
 * TNamedValues::Decode.
 */
#include "wire_frame.h"

#include <QtEndian>

#include <algorithm>

namespace vorq {

namespace {

// Eight little-endian bytes of value; -1 gives eight 0xFF bytes, which is the end marker.
QByteArray Little64(qint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 8);
}

// Checks both caps at once for ParseFrame, where the data size becomes known only after the ID
// length has been checked.
bool LengthsFit(qint64 idLength, qint64 dataSize)
{
    return idLength >= 0 && idLength % 2 == 0 && idLength <= WireMaxIdBytes && dataSize >= 0 &&
        dataSize <= WireMaxDataBytes;
}

bool IdFits(qint64 idLength)
{
    return idLength >= 0 && idLength % 2 == 0 && idLength <= WireMaxIdBytes;
}

bool DataFits(qint64 dataSize)
{
    return dataSize >= 0 && dataSize <= WireMaxDataBytes;
}

// The ID as it came: nobody reads it, so code units that do not form valid
// text (U+0000, a lone surrogate) are kept rather than refused.
QString IdText(const QByteArray& id)
{
    // One QChar is made per pair of bytes. The id here is always of even size, since IdFits
    // demands it, so no byte is dropped.
    QString text(id.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(id.constData() + 2 * i));
    return text;
}

// Builds the message from the checked ID bytes and block.
bool Assemble(const QByteArray& id, const QByteArray& data, TWireMessage& message)
{
    // A block that fails the strict parse makes the whole frame Malformed and leaves message
    // untouched.
    std::optional<TNamedValues> values = TNamedValues::Decode(data);
    if (!values)
        return false;
    message.ID = IdText(id);
    message.Data = std::move(*values);
    return true;
}

} // namespace

QString WireStepDescription(EWireStep step)
{
    switch (step) {
    case EWireStep::None: return QString();
    case EWireStep::WriteId: return QStringLiteral("WriteFile failed while writing message ID");
    case EWireStep::WriteDataSize: return QStringLiteral("WriteFile failed while writing message data size");
    case EWireStep::WriteChunk: return QStringLiteral("WriteFile failed while writing message chunk");
    case EWireStep::ReadIdLength: return QStringLiteral("ReadFile failed while reading message ID length");
    case EWireStep::ReadId: return QStringLiteral("ReadFile failed while reading message ID");
    case EWireStep::ReadDataSize: return QStringLiteral("ReadFile failed while reading message data size");
    case EWireStep::ReadData: return QStringLiteral("ReadFile failed while reading message data");
    }
    // Reached only for a value outside the enum's named members.
    return QString();
}

QByteArray EncodeWireFrame(const TWireMessage& message)
{
    const QByteArray id = EncodeWireText(message.ID);
    const QByteArray data = message.Data.Encode();
    // Gives the same bytes that TWireWriter::WriteMessage sends over its separate writes.
    return Little64(id.size()) + id + Little64(data.size()) + data;
}

QByteArray EncodeWireEndOfConnection()
{
    return Little64(WireEndOfConnection);
}

bool TWireWriter::WriteMessage(const TWireMessage& message)
{
    const QByteArray id = EncodeWireText(message.ID);
    const QByteArray data = message.Data.Encode();
    const QByteArray head = Little64(id.size()) + id;
    // The ID length and the ID go out in one write, so a failure here is reported as WriteId.
    if (!FChannel.WriteAll(head.constData(), static_cast<std::size_t>(head.size()))) {
        FFailed = EWireStep::WriteId;
        return false;
    }
    const QByteArray size = Little64(data.size());
    if (!FChannel.WriteAll(size.constData(), 8)) {
        FFailed = EWireStep::WriteDataSize;
        return false;
    }
    // For example, a 140014-byte block goes out as 65536, 65536 and 8942 bytes.
    for (qint64 pos = 0; pos < data.size(); pos += WireChunkBytes) {
        const qint64 count = std::min<qint64>(WireChunkBytes, data.size() - pos);
        if (!FChannel.WriteAll(data.constData() + pos, static_cast<std::size_t>(count))) {
            FFailed = EWireStep::WriteChunk;
            return false;
        }
    }
    FFailed = EWireStep::None;
    return true;
}

bool TWireWriter::WriteEndOfConnection()
{
    const QByteArray marker = EncodeWireEndOfConnection();
    if (!FChannel.WriteAll(marker.constData(), 8)) {
        // A failed marker write is reported as WriteId, the step that covers the ID length field
        // the marker takes the place of.
        FFailed = EWireStep::WriteId;
        return false;
    }
    return true;
}

TWireReader::EResult TWireReader::ReadMessage(TWireMessage& message)
{
    char number[8];
    if (!FChannel.ReadExact(number, 8)) {
        FFailed = EWireStep::ReadIdLength;
        return EResult::ReadFailed;
    }
    const qint64 idLength = qFromLittleEndian<qint64>(number);
    // Checked before IdFits, which would refuse -1 as a negative length.
    if (idLength == WireEndOfConnection)
        return EResult::EndOfConnection;
    // Refused before any ID byte is read or any buffer is sized, so a huge length costs no memory.
    if (!IdFits(idLength))
        return EResult::Malformed;
    QByteArray id(static_cast<qsizetype>(idLength), Qt::Uninitialized);
    // A zero-length ID skips the channel call altogether.
    if (idLength > 0 && !FChannel.ReadExact(id.data(), static_cast<std::size_t>(idLength))) {
        FFailed = EWireStep::ReadId;
        return EResult::ReadFailed;
    }
    if (!FChannel.ReadExact(number, 8)) {
        FFailed = EWireStep::ReadDataSize;
        return EResult::ReadFailed;
    }
    const qint64 dataSize = qFromLittleEndian<qint64>(number);
    // Both the global cap and this reader's cap are checked before the allocation. The test of
    // oversized lengths relies on this and sees exactly 16 bytes consumed.
    if (!DataFits(dataSize) || dataSize > FMaxDataBytes)
        return EResult::Malformed;
    QByteArray data(static_cast<qsizetype>(dataSize), Qt::Uninitialized);
    for (qint64 pos = 0; pos < dataSize; pos += WireChunkBytes) {
        const qint64 count = std::min<qint64>(WireChunkBytes, dataSize - pos);
        if (!FChannel.ReadExact(data.data() + pos, static_cast<std::size_t>(count))) {
            FFailed = EWireStep::ReadData;
            return EResult::ReadFailed;
        }
    }
    FFailed = EWireStep::None;
    // The data was read in full, so FFailed is cleared even when the block then proves Malformed.
    return Assemble(id, data, message) ? EResult::Message : EResult::Malformed;
}

TWireReader::EResult TWireReader::ParseFrame(const QByteArray& bytes, TWireMessage& message)
{
    const char* raw = bytes.constData();
    const qint64 size = bytes.size();
    // Eight bytes are the least that any frame or the end marker needs.
    if (size < 8)
        return EResult::Malformed;
    const qint64 idLength = qFromLittleEndian<qint64>(raw);
    if (idLength == WireEndOfConnection)
        return size == 8 ? EResult::EndOfConnection : EResult::Malformed;
    // Requires room for the ID and the 8-byte data size after it. Here idLength is at most
    // WireMaxIdBytes, so the sum cannot overflow.
    if (!IdFits(idLength) || size - 8 < idLength + 8)
        return EResult::Malformed;
    const qint64 dataSize = qFromLittleEndian<qint64>(raw + 8 + idLength);
    // Exact equality refuses both missing and left-over bytes. For example, an empty frame is 16
    // bytes with both lengths 0, which leaves 16 - 16 - 0 = 0 data bytes.
    if (!LengthsFit(idLength, dataSize) || size - 16 - idLength != dataSize)
        return EResult::Malformed;
    const QByteArray id(raw + 8, static_cast<qsizetype>(idLength));
    const QByteArray data(raw + 16 + idLength, static_cast<qsizetype>(dataSize));
    return Assemble(id, data, message) ? EResult::Message : EResult::Malformed;
}

} // namespace vorq
