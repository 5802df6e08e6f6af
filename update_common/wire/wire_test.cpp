/*
 * Checks the wire format with gtest. It covers golden bytes for a request and for replies, round
 * trips through ParseFrame, and refusal of malformed frames both from bytes and over a channel. It
 * also covers typed reads of named values and the writer's chunking. Frames are built by hand with
 * little-endian helpers that do not use the encoder under test, so a change on either side shows
 * up as a mismatch. TMemoryChannel replays Input through ReadExact and records each WriteAll call,
 * which lets tests count writes and bytes consumed.
 */
#include "update_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vorq;

namespace {

// Spaces in the literal only group fields for reading; they are removed before fromHex.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Builds the bytes by shifting the unsigned value, so a negative number gives its two's
// complement; for example, -1 gives eight 0xFF bytes.
QByteArray Le64(qint64 v)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((static_cast<quint64>(v) >> (8 * i)) & 0xFF);
    return out;
}

QByteArray Le32(qint32 v)
{
    // Takes the low four bytes of the 64-bit form, which equal the 32-bit little-endian form for
    // any qint32; for example, -2 gives fe ff ff ff.
    return Le64(v).left(4);
}

// Writes the low byte first for each code unit, with no check, so lone surrogates and U+0000 can
// be put into test frames.
QByteArray Utf16(const std::u16string& s)
{
    QByteArray out;
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Builds one block entry: a 4-byte name length counted in bytes, the name, an 8-byte value size,
// then the value.
QByteArray Entry(const std::u16string& name, const QByteArray& value)
{
    const QByteArray n = Utf16(name);
    return Le32(static_cast<qint32>(n.size())) + n + Le64(value.size()) + value;
}

// Lays out a frame from raw parts without any check, so malformed lengths can be built.
QByteArray Frame(const QByteArray& id, const QByteArray& data)
{
    return Le64(id.size()) + id + Le64(data.size()) + data;
}

// A channel over memory that records every write separately.
class TMemoryChannel : public IWireChannel {
public:
    QByteArray Input;
    qsizetype Pos = 0;
    std::vector<QByteArray> Writes;
    qsizetype Consumed() const { return Pos; }

    bool ReadExact(void* buffer, std::size_t count) override
    {
        // Fails without consuming anything when too few bytes remain, which is how a frame cut
        // short shows up as ReadFailed.
        if (Input.size() - Pos < static_cast<qsizetype>(count))
            return false;
        std::memcpy(buffer, Input.constData() + Pos, count);
        Pos += static_cast<qsizetype>(count);
        return true;
    }
    bool WriteAll(const void* buffer, std::size_t count) override
    {
        // Always succeeds. Each call is kept as its own element so tests can see how a message was
        // split.
        Writes.emplace_back(static_cast<const char*>(buffer), static_cast<qsizetype>(count));
        return true;
    }
};

} // namespace

TEST(WireGolden, InstallRequest)
{
    TWireMessage message;
    message.ID = QStringLiteral("1");
    // Command 1 with two non-empty texts gives all three entries, in the order ToValues writes
    // them.
    message.Data = TUpdateRequest{1, QStringLiteral("/t"), QStringLiteral("/p/")}.ToValues();
    // The expected frame is an ID length, the ID, a data size and three entries, each a name
    // length, name, value size and value.
    const QByteArray expected = Hex("0200000000000000 3100"
                                    "6200000000000000"
                                    "0e000000 43006f006d006d0061006e006400 0400000000000000 01000000"
                                    "12000000 4d00610069006e0050006100720061006d00 0400000000000000 2f007400"
                                    "10000000 5300650063005000610072006100 6d00 0600000000000000 2f0070002f00");
    EXPECT_EQ(EncodeWireFrame(message).toHex().toStdString(), expected.toHex().toStdString());
}

TEST(WireGolden, Replies)
{
    // Result true gives only the Result entry, whatever Error holds. False with an empty Error
    // gives the same single entry with a 0 byte. Only false with a non-empty Error writes Error
    // first, here with the two bytes of U+0105.
    struct {
        TUpdateReply Reply;
        const char* Bytes;
    } cases[] = {
        {{true, QString()}, "0000000000000000 1900000000000000 0c000000 52006500730075006c007400 0100000000000000 01"},
        {{false, QString()}, "0000000000000000 1900000000000000 0c000000 52006500730075006c007400 0100000000000000 00"},
        {{true, QStringLiteral("x")},
         "0000000000000000 1900000000000000 0c000000 52006500730075006c007400 0100000000000000 01"},
        {{false, QStringLiteral("ą")},
         "0000000000000000 3100000000000000 0a000000 4500720072006f007200 0200000000000000 0501"
         "0c000000 52006500730075006c007400 0100000000000000 00"},
    };
    for (const auto& c : cases) {
        TWireMessage message;
        message.Data = c.Reply.ToValues();
        EXPECT_EQ(EncodeWireFrame(message).toHex().toStdString(), Hex(c.Bytes).toHex().toStdString());
    }
    // The end marker is -1 as eight little-endian bytes.
    EXPECT_EQ(EncodeWireEndOfConnection().toHex(), QByteArray("ffffffffffffffff"));
}

TEST(WireReader, RoundTripsRequestAndReadsAbsentValues)
{
    TWireMessage message;
    message.ID = QStringLiteral("16.12.2026 01:40:00");
    // Command 257 keeps a low byte of 1, so IsInstall is true even though Command is not 1. The
    // empty SecParam is left out of the block.
    message.Data = TUpdateRequest{257, QStringLiteral("/tmp/ż"), QString()}.ToValues();
    TWireMessage read;
    ASSERT_EQ(TWireReader::ParseFrame(EncodeWireFrame(message), read), TWireReader::EResult::Message);
    const TUpdateRequest request = TUpdateRequest::FromValues(read.Data);
    EXPECT_EQ(read.ID, message.ID);
    EXPECT_EQ(request.Command, 257);
    EXPECT_TRUE(request.IsInstall());
    EXPECT_EQ(request.MainParam, QStringLiteral("/tmp/ż"));
    EXPECT_FALSE(read.Data.Contains(WireSecParamName)); // empty texts are not written
    EXPECT_EQ(request.SecParam, QString());

    TWireMessage empty;
    // A frame of two zero lengths is well-formed, and its empty block reads as defaults.
    ASSERT_EQ(TWireReader::ParseFrame(Frame({}, {}), empty), TWireReader::EResult::Message);
    EXPECT_EQ(TUpdateRequest::FromValues(empty.Data).Command, 0);
    // Result reads false from an absent entry, unlike the struct's default of true.
    EXPECT_FALSE(TUpdateReply::FromValues(empty.Data).Result);
}

TEST(WireReader, RefusesMalformedFrames)
{
    // A well-formed entry that many of the cases below are built on.
    const QByteArray command = Entry(u"Command", Le32(1));
    struct {
        const char* What;
        QByteArray Bytes;
    } cases[] = {
        {"odd ID length", Le64(3) + "abc" + Le64(0)},
        {"negative ID length", Le64(-2) + Le64(0)},
        {"ID over the cap", Frame(QByteArray(WireMaxIdBytes + 2, 'a'), {})},
        {"negative data size", Le64(0) + Le64(-5)},
        {"data over the cap", Le64(0) + Le64(WireMaxDataBytes + 1) + QByteArray(WireMaxDataBytes + 1, '\0')},
        {"frame cut short", Frame({}, command).chopped(1)},
        {"bytes after the frame", Frame({}, command) + "x"},
        {"block cut inside a name length", Frame({}, command + "\x02\x00")},
        {"name running past the block", Frame({}, Le32(40) + Utf16(u"Command"))},
        {"odd name length", Frame({}, Le32(3) + "abc" + Le64(0))},
        {"negative name length", Frame({}, Le32(-2) + Le64(0))},
        {"empty name", Frame({}, Le32(0) + Le64(0))},
        {"name with U+0000", Frame({}, Entry(std::u16string(u"a\0", 2), Le32(1)))},
        {"name with lone surrogate", Frame({}, Entry(u"\xD801", Le32(1)))},
        {"negative value size", Frame({}, Le32(2) + Utf16(u"a") + Le64(-1))},
        {"value running past the block", Frame({}, Le32(2) + Utf16(u"a") + Le64(9) + "1234")},
        {"duplicate name", Frame({}, command + command)},
        {"more values than a request holds",
         Frame({},
               command + Entry(u"MainParam", Utf16(u"/a")) + Entry(u"SecParam", Utf16(u"/b")) + Entry(u"X", Le32(0)))},
        {"thousands of short names",
         Frame({},
               [] {
                   // Builds 4000 unique one-character names, each with an empty value, far beyond
                   // WireMaxNamedValues.
                   QByteArray block;
                   for (char16_t c = u'a'; c < u'a' + 4000; ++c)
                       block += Entry(std::u16string(1, c), QByteArray());
                   return block;
               }())},
    };
    // Each case is tried twice. As a whole buffer, ParseFrame must say Malformed. Over a channel,
    // a short input may give ReadFailed instead, so only Message is ruled out.
    for (const auto& c : cases) {
        TWireMessage message;
        EXPECT_EQ(TWireReader::ParseFrame(c.Bytes, message), TWireReader::EResult::Malformed) << c.What;
        if (std::strcmp(c.What, "bytes after the frame") == 0)
            continue; // on a channel they begin the next frame
        TMemoryChannel channel;
        channel.Input = c.Bytes;
        TWireReader reader(channel);
        const TWireReader::EResult result = reader.ReadMessage(message);
        EXPECT_NE(result, TWireReader::EResult::Message) << c.What;
    }
}

TEST(WireReader, IdThatIsNotValidTextIsStillRead)
{
    const QByteArray command = Entry(u"Command", Le32(2));
    struct {
        const char* What;
        std::u16string Id;
    } cases[] = {
        {"ID with U+0000", std::u16string(u"a\0b", 3)},
        {"ID with a lone high surrogate", u"a\xD800"},
        {"ID with a lone low surrogate", u"\xDC00z"},
    };
    for (const auto& c : cases) {
        // The ID is kept code unit by code unit, so its size matches the input count; for example,
        // 3 for a, U+0000, b.
        const QByteArray bytes = Frame(Utf16(c.Id), command);
        TWireMessage message;
        ASSERT_EQ(TWireReader::ParseFrame(bytes, message), TWireReader::EResult::Message) << c.What;
        EXPECT_EQ(message.ID.size(), static_cast<qsizetype>(c.Id.size())) << c.What;
        EXPECT_EQ(message.Data.ReadInteger(WireCommandName), 2) << c.What;
        TMemoryChannel channel;
        channel.Input = bytes;
        TWireReader reader(channel);
        EXPECT_EQ(reader.ReadMessage(message), TWireReader::EResult::Message) << c.What;
    }
}

TEST(WireReader, OversizedLengthsAreRefusedBeforeReadingData)
{
    TMemoryChannel channel;
    // An ID length of 0 and a data size one over the cap, with no data following.
    channel.Input = Le64(0) + Le64(WireMaxDataBytes + 1);
    TWireReader reader(channel);
    TWireMessage message;
    EXPECT_EQ(reader.ReadMessage(message), TWireReader::EResult::Malformed);
    // 16 is the two 8-byte lengths; none of the data was asked for.
    EXPECT_EQ(channel.Consumed(), 16);
}

TEST(WireValues, TypedReadsCheckWidthAndText)
{
    struct {
        const char* What;
        QByteArray Value;
        int Type; // 0 integer, 1 boolean, 2 text
    } bad[] = {
        {"integer of 2 bytes", QByteArray(2, '\1'), 0},
        {"integer of 8 bytes", QByteArray(8, '\1'), 0},
        {"boolean of 4 bytes", Le32(1), 1},
        {"boolean of 0 bytes", QByteArray(), 1},
        {"text of odd size", QByteArray("abc"), 2},
        {"text with U+0000", Utf16(std::u16string(u"a\0b", 3)), 2},
        {"text with lone surrogate", Utf16(u"\xDBFF"), 2},
    };
    // Each block parses, since Decode checks only names. The bad value shows only when the typed
    // read checks its width or text.
    for (const auto& c : bad) {
        TWireMessage message;
        ASSERT_EQ(TWireReader::ParseFrame(Frame({}, Entry(u"V", c.Value)), message), TWireReader::EResult::Message);
        const QString name = QStringLiteral("V");
        if (c.Type == 0)
            EXPECT_THROW(message.Data.ReadInteger(name), EWireFormat) << c.What;
        else if (c.Type == 1)
            EXPECT_THROW(message.Data.ReadBoolean(name), EWireFormat) << c.What;
        else
            EXPECT_THROW(message.Data.ReadString(name), EWireFormat) << c.What;
    }
    TWireMessage message;
    // A Boolean byte of 2, a well-formed surrogate pair and a negative integer are all accepted.
    const QByteArray block =
        Entry(u"B", QByteArray(1, '\2')) + Entry(u"S", Utf16(u"\xD83D\xDE00")) + Entry(u"I", Le32(-2));
    ASSERT_EQ(TWireReader::ParseFrame(Frame({}, block), message), TWireReader::EResult::Message);
    EXPECT_TRUE(message.Data.ReadBoolean(QStringLiteral("B")));
    EXPECT_EQ(message.Data.ReadString(QStringLiteral("S")), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(message.Data.ReadInteger(QStringLiteral("I")), -2);
    EXPECT_EQ(message.Data.ReadInteger(QStringLiteral("i")), 0); // names compare with case
    // A request whose values are malformed cannot be read.
    ASSERT_EQ(TWireReader::ParseFrame(Frame({}, Entry(u"Command", QByteArray(1, '\1'))), message),
              TWireReader::EResult::Message);
    // A one-byte Command instead of four makes FromValues throw rather than return a partial
    // request.
    EXPECT_THROW(TUpdateRequest::FromValues(message.Data), EWireFormat);
}

TEST(WireChannel, TwoRequestsThenEndMarker)
{
    TWireMessage first, second;
    first.Data.WriteInteger(WireCommandName, 1);
    second.Data.WriteInteger(WireCommandName, 2);
    TMemoryChannel channel;
    // Two frames and the marker back to back, as a peer would send them.
    channel.Input = EncodeWireFrame(first) + EncodeWireFrame(second) + EncodeWireEndOfConnection();
    TWireReader reader(channel);
    TWireMessage read;
    ASSERT_EQ(reader.ReadMessage(read), TWireReader::EResult::Message);
    EXPECT_EQ(read.Data.ReadInteger(WireCommandName), 1);
    ASSERT_EQ(reader.ReadMessage(read), TWireReader::EResult::Message);
    EXPECT_EQ(read.Data.ReadInteger(WireCommandName), 2);
    EXPECT_EQ(reader.ReadMessage(read), TWireReader::EResult::EndOfConnection);
    // After the marker the input is exhausted, so the next read fails at its first step.
    EXPECT_EQ(reader.ReadMessage(read), TWireReader::EResult::ReadFailed);
    EXPECT_EQ(reader.FailedStep(), EWireStep::ReadIdLength);
    EXPECT_EQ(WireStepDescription(reader.FailedStep()),
              QStringLiteral("ReadFile failed while reading message ID length"));
}

TEST(WireChannel, WriterSplitsDataIntoChunks)
{
    TWireMessage message;
    message.ID = QStringLiteral("id");
    // 70000 code units give a 140000-byte value. With the 4-byte name length, the 2-byte name and
    // the 8-byte value size, the block is 140014 bytes.
    message.Data.WriteString(QStringLiteral("S"), QString(70000, QChar('x')));
    TMemoryChannel channel;
    TWireWriter writer(channel);
    ASSERT_TRUE(writer.WriteMessage(message));
    // 140014 = 2 × 65536 + 8942, hence three data writes after the two header writes.
    ASSERT_EQ(channel.Writes.size(), 5u); // ID length + ID, data size, three chunks
    EXPECT_EQ(channel.Writes[0], Le64(4) + Utf16(u"id"));
    EXPECT_EQ(channel.Writes[1].size(), 8);
    EXPECT_EQ(channel.Writes[2].size(), WireChunkBytes);
    EXPECT_EQ(channel.Writes[3].size(), WireChunkBytes);
    QByteArray all;
    for (const QByteArray& w : channel.Writes)
        all += w;
    // Joined together, the writes must equal the single-buffer encoding.
    EXPECT_EQ(all, EncodeWireFrame(message));
}
