/*
 * Tests the string sealing routines: Blowfish encryption of buffers in place, a 16-bit CRC, key
 * preparation, and the sealed envelope, which holds an eight-digit hexadecimal length prefix, then
 * the text, then filler. The envelope is tested as raw bytes, as hex strings and as Windows-1250
 * text. OpenEnvelope deciphers with nettle directly, so the envelope layout is checked apart from
 * the unseal path. The tests pin known vectors, envelope sizes and filler, round trips over many
 * key and text lengths, and how unsealing treats broken hex, broken prefixes and a wrong key.
 */
#include "string_sealing.h"

#include "code_page_1250.h"
#include "vorq_error.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <nettle/blowfish.h>

#include <set>

namespace vorq {
namespace {

// The key used throughout the sealing tests; at 11 bytes it is short enough that preparation pads
// it to 16.
const QByteArray DefaultKey("QW40395mebk");

// Deciphers with nettle directly, apart from the code under test.
QByteArray OpenEnvelope(const QByteArray& rawKey, const QByteArray& sealed)
{
    QByteArray key = rawKey;
    // Mirrors the preparation checked in SealKeyTest: pad with 'X' up to 16 bytes, then cut to the
    // 56-byte maximum Blowfish key.
    while (key.size() < 16)
        key.append('X');
    key.truncate(56);
    blowfish_ctx ctx;
    blowfish_set_key(&ctx, static_cast<size_t>(key.size()), reinterpret_cast<const uint8_t*>(key.constData()));
    QByteArray out(sealed.size(), '\0');
    // Works in 8-byte blocks, so sealed must be a whole number of blocks; every envelope these
    // tests open is.
    blowfish_decrypt(&ctx, static_cast<size_t>(sealed.size()), reinterpret_cast<uint8_t*>(out.data()),
                     reinterpret_cast<const uint8_t*>(sealed.constData()));
    return out;
}

// Each vector is encrypted in place, compared as upper-case hex, then decrypted back to the
// plaintext.
TEST(BlowfishTest, PublishedVectors)
{
    struct Case {
        QByteArray key;
        QByteArray plain;
        const char* cipherHex;
    } cases[] = {
        {QByteArray(8, '\0'), QByteArray(8, '\0'), "4EF997456198DD78"},
        {"abcdefghijklmnopqrstuvwxyz", "BLOWFISH", "324ED0FEF413A203"},
        {QByteArray::fromHex("FFFFFFFFFFFFFFFF"), QByteArray::fromHex("FFFFFFFFFFFFFFFF"), "51866FD5B85ECB8A"},
        {QByteArray::fromHex("0123456789ABCDEF"), QByteArray::fromHex("1111111111111111"), "61F9C3802281B096"},
    };
    for (const Case& c : cases) {
        QByteArray data = c.plain;
        BlowfishEncryptStr(c.key, data);
        EXPECT_EQ(data.toHex().toUpper(), QByteArray(c.cipherHex)) << c.key.toHex().constData();
        BlowfishDecryptStr(c.key, data);
        EXPECT_EQ(data, c.plain);
    }
}

TEST(BlowfishTest, PartialLastBlockKeepsOnlyBufferBytes)
{
    const QByteArray key("0123456789abcdef");
    QByteArray whole("ABCDEFGHIJKL");
    whole.append(QByteArray(4, '\0')); // the zero-filled copy the routine works on
    BlowfishEncryptStr(key, whole);

    QByteArray part("ABCDEFGHIJKL");
    BlowfishEncryptStr(key, part);
    // The buffer keeps its 12 bytes: the second block is encrypted as if zero-padded, and only the
    // four bytes that fit are kept.
    EXPECT_EQ(part.size(), 12);
    EXPECT_EQ(part, whole.left(12));
}

// An empty key and a 57-byte key, one past the Blowfish maximum, both throw.
TEST(BlowfishTest, UnusableKeysRaise)
{
    QByteArray data(8, 'a');
    EXPECT_THROW(BlowfishEncryptStr(QByteArray(), data), EVorqError);
    EXPECT_THROW(BlowfishEncryptStr(QByteArray(57, 'k'), data), EVorqError);
    // The throw comes before any byte of the buffer is changed.
    EXPECT_EQ(data, QByteArray(8, 'a'));
}

// CRC-16/XMODEM starts from zero, so an empty input and a single zero byte both give 0.
TEST(Crc16Test, XmodemValues)
{
    struct Case {
        QByteArray data;
        quint16 crc;
    } cases[] = {
        {"123456789", 0x31C3},
        {"", 0x0000},
        {"A", 0x58E5},
        {QByteArray(1, '\0'), 0x0000},
        {QByteArray::fromHex("FF"), 0x1EF0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc16Of(c.data), c.crc) << c.data.toHex().constData();
    // A null pointer with zero length is accepted and yields the starting value.
    EXPECT_EQ(Crc16(nullptr, 0), 0);
}

// Keys under 16 bytes are padded with 'X', keys over 56 are cut to 56, and anything in between
// passes unchanged; for example "abc" becomes abc followed by 13 X's.
TEST(SealKeyTest, Preparation)
{
    struct Case {
        QByteArray key;
        QByteArray prepared;
    } cases[] = {
        {"", QByteArray(16, 'X')},
        {"abc", "abc" + QByteArray(13, 'X')},
        {"QW40395mebk", "QW40395mebkXXXXX"},
        {QByteArray(16, 'k'), QByteArray(16, 'k')},
        {QByteArray(56, 'k'), QByteArray(56, 'k')},
        {QByteArray(60, 'k'), QByteArray(56, 'k')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrepareSealKey(c.key), c.prepared) << c.key.constData();
}

// Vectors made with another Blowfish implementation on hand-built envelopes:
// texts of 56 and more bytes carry no random filler.
TEST(SealingTest, FixedVectorsUnderTheBuiltInKey)
{
    const QString text56 = QStringLiteral("Zażółć gęślą jaźń, ŁÓDŹ 2026: sklep Ordana – test 56 B!!");
    // Guards the vector: the text must be exactly 56 bytes in Windows-1250, so prefix plus text
    // fill 64 bytes and no random filler is added.
    ASSERT_EQ(ToWindows1250(text56).size(), 56);
    const QString hex56 = QStringLiteral("799A343D59369DF497E40D2FF8A9044EBB73214586CCA162713C55A94D024BD4"
                                         "646A3A8A82CC1B6ACBE449BE7BE6D79932D223CEB3D5D5FDA2309DDAA34F4DAF");
    // One more character makes 57 text bytes and a 72-byte envelope; since the blocks are
    // enciphered one by one, only the first block, which holds the length prefix, differs from
    // hex56.
    const QString hex57 = QStringLiteral("361DE505698B98ED97E40D2FF8A9044EBB73214586CCA162713C55A94D024BD4"
                                         "646A3A8A82CC1B6ACBE449BE7BE6D79932D223CEB3D5D5FDA2309DDAA34F4DAF"
                                         "DA50B1A0A825CF0E");
    EXPECT_EQ(SealText(DefaultKey, text56), hex56);
    EXPECT_EQ(SealText(DefaultKey, text56 + QLatin1Char('?')), hex57);
    EXPECT_EQ(UnsealText(DefaultKey, hex56), text56);
    // Unsealing accepts lower-case hex digits.
    EXPECT_EQ(UnsealText(DefaultKey, hex57.toLower()), text56 + QLatin1Char('?'));
}

// The envelope is the 8-byte prefix plus the text, raised to at least 64 and rounded up to a
// multiple of 8. For example, 57 bytes of text give 65, rounded to 72, which leaves 7 'X' bytes of
// filler.
TEST(SealingTest, EnvelopeLayout)
{
    struct Case {
        int textLength;
        int envelopeLength;
        int xFiller;
    } cases[] = {{0, 64, 0},  {1, 64, 0},  {26, 64, 0}, {55, 64, 0},  {56, 64, 0},
                 {57, 72, 7}, {63, 72, 1}, {64, 72, 0}, {200, 208, 0}};
    for (const Case& c : cases) {
        const QByteArray text(c.textLength, 't');
        const QByteArray sealed = SealString(DefaultKey, text);
        ASSERT_EQ(sealed.size(), c.envelopeLength) << c.textLength;
        const QByteArray envelope = OpenEnvelope(DefaultKey, sealed);
        // The prefix is the text length in upper-case hexadecimal, zero-padded to eight digits;
        // for example 26 becomes 0000001A.
        EXPECT_EQ(envelope.left(8), QByteArray::number(c.textLength, 16).toUpper().rightJustified(8, '0'));
        EXPECT_EQ(envelope.mid(8, c.textLength), text);
        const QByteArray tail = envelope.mid(8 + c.textLength);
        // Only envelopes already at 64 bytes or more are padded with 'X'; shorter ones are filled
        // with random bytes, so only their count can be checked.
        if (8 + c.textLength >= 64)
            EXPECT_EQ(tail, QByteArray(c.xFiller, 'X')) << c.textLength;
        else
            EXPECT_EQ(tail.size(), 64 - 8 - c.textLength);
    }
    const QString hex = SealToHex(DefaultKey, QByteArray(26, 'a'));
    EXPECT_EQ(OpenEnvelope(DefaultKey, QByteArray::fromHex(hex.toLatin1())).left(8), QByteArray("0000001A"));
    // SealToHex emits upper-case digits only.
    EXPECT_EQ(hex, hex.toUpper());
}

// Each empty text is sealed with 56 random filler bytes, so 200 seals must all differ, and their
// filler should reach nearly every byte value.
TEST(SealingTest, RandomFillerDiffersAndCoversAllByteValues)
{
    std::set<QString> seen;
    std::set<unsigned char> fillerBytes;
    for (int i = 0; i < 200; ++i) {
        const QString hex = SealToHex(DefaultKey, QByteArray());
        EXPECT_EQ(hex.size(), 128);
        seen.insert(hex);
        for (char b : OpenEnvelope(DefaultKey, QByteArray::fromHex(hex.toLatin1())).mid(8))
            fillerBytes.insert(static_cast<unsigned char>(b));
        // Despite the filler, an empty text still unseals to empty.
        EXPECT_TRUE(UnsealFromHex(DefaultKey, hex).isEmpty());
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_GT(fillerBytes.size(), 250u); // 11200 draws: every value is all but certain
}

// Keys of 0 to 70 bytes cross both the 16-byte padding and the 56-byte cut. Text lengths step by 1
// when the key length is divisible by 10 and by 13 otherwise.
TEST(SealingTest, RoundTripsOverTextAndKeyLengths)
{
    for (int keyLength = 0; keyLength <= 70; ++keyLength) {
        QByteArray key;
        for (int i = 0; i < keyLength; ++i)
            key.append(static_cast<char>(0x21 + (i * 7 + keyLength) % 0xDE));
        for (int textLength = 0; textLength <= 200; textLength += (keyLength % 10 == 0 ? 1 : 13)) {
            QByteArray text;
            for (int i = 0; i < textLength; ++i)
                text.append(static_cast<char>((i * 31 + keyLength) & 0xFF));
            const QString hex = SealToHex(key, text);
            ASSERT_FALSE(hex.isEmpty());
            ASSERT_EQ(UnsealFromHex(key, hex), text) << keyLength << " " << textLength;
        }
    }
}

// Key bytes past the 56th are ignored, and a short key seals like the same key padded with 'X',
// since both go through the same preparation.
TEST(SealingTest, KeysBeyondTheFiftySixthByteSealAlike)
{
    const QByteArray base(56, 'q');
    const QByteArray text(60, 'p'); // no random filler
    EXPECT_EQ(SealToHex(base + "one", text), SealToHex(base + "two", text));
    EXPECT_EQ(UnsealFromHex(base + "zzzz", SealToHex(base, text)), text);
    EXPECT_EQ(SealToHex("abc", text), SealToHex("abc" + QByteArray(13, 'X'), text));
}

// Text is sealed as Windows-1250, so Polish letters survive a round trip, while characters outside
// that code page come back as '?'.
TEST(SealingTest, PolishTextRoundTrip)
{
    const QStringList texts = {QStringLiteral("zażółć gęślą jaźń"), QStringLiteral("ZAŻÓŁĆ GĘŚLĄ JAŹŃ"),
                               QStringLiteral("hasło€„”"), QString()};
    for (const QString& text : texts)
        EXPECT_EQ(UnsealText(DefaultKey, SealText(DefaultKey, text)), text);
    // Each of the two characters outside the code page becomes a single '?'.
    EXPECT_EQ(UnsealText(DefaultKey, SealText(DefaultKey, QStringLiteral("日本 ok"))), QStringLiteral("?? ok"));
    // Sealed as Windows-1250 bytes: the prefix counts bytes, not UTF-8 bytes.
    const QByteArray envelope =
        OpenEnvelope(DefaultKey, QByteArray::fromHex(SealText(DefaultKey, QStringLiteral("łóż")).toLatin1()));
    // Three letters take three bytes, so the prefix reads 3 and the code page bytes follow it
    // directly.
    EXPECT_EQ(envelope.left(11), QByteArray("00000003\xB3\xF3\xBF"));
}

TEST(OpeningTest, HexadecimalEdgeCases)
{
    const QByteArray text("sklep");
    const QString hex = SealToHex(DefaultKey, text);
    EXPECT_EQ(UnsealFromHex(DefaultKey, hex.toLower()), text);
    EXPECT_EQ(UnsealFromHex(DefaultKey, hex + QLatin1Char('F')), text); // odd length
    EXPECT_EQ(UnsealFromHex(DefaultKey, hex + QLatin1Char('#')), text); // unpaired, not even read
    EXPECT_TRUE(UnsealFromHex(DefaultKey, QString()).isEmpty());
    EXPECT_TRUE(UnsealFromHex(DefaultKey, hex.left(14)).isEmpty()); // under 8 bytes
    // Fifteen digits still make only 7 whole bytes, because the unpaired last digit is dropped.
    EXPECT_TRUE(UnsealFromHex(DefaultKey, hex.left(15)).isEmpty());
    EXPECT_EQ(UnsealFromHex(DefaultKey, hex.left(16)), QByteArray());                // prefix only
    EXPECT_EQ(UnsealFromHex(DefaultKey, hex.left(32)), QByteArray("sklep").left(8)); // data ends first

    // A non-hex character inside the paired digits throws, unlike a lone trailing one; a leading
    // space and an 0x prefix both count as broken.
    const QStringList broken = {QStringLiteral("ZZ") + hex.mid(2), hex.left(20) + QStringLiteral("G0") + hex.mid(22),
                                QStringLiteral(" 0"), QStringLiteral("0x12")};
    for (const QString& bad : broken)
        EXPECT_THROW(UnsealFromHex(DefaultKey, bad), EVorqError) << bad.toStdString();
}

// The envelopes are built by hand and encrypted with the prepared key, so only the way
// UnsealString reads the prefix is under test.
TEST(OpeningTest, PrefixRules)
{
    const QByteArray key = PrepareSealKey(DefaultKey);
    auto sealRaw = [&](QByteArray envelope) {
        BlowfishEncryptStr(key, envelope);
        return envelope;
    };
    struct Case {
        QByteArray envelope;
        QByteArray opened;
    } cases[] = {
        {"00000003abcdefgh", "abc"},      {"0000000aabcdefgh", "abcdefgh"}, // lower-case digits, data ends first
        {"0000000Aabcdefgh", "abcdefgh"}, {"80000003abcdefgh", ""},         // negative
        {"FFFFFFFFabcdefgh", ""},         {"7FFFFFFFabcdefgh", "abcdefgh"}, {"0000003Gabcdefgh", ""}, // not a digit
        {" 0000003abcdefgh", ""},         {"00000000abcdefgh", ""},
    };
    // The prefix is read as a signed 32-bit hexadecimal number in either letter case. A negative
    // value, a non-digit, a space or zero opens to nothing, and a length beyond the data returns
    // all the data there is.
    for (const Case& c : cases)
        EXPECT_EQ(UnsealString(DefaultKey, sealRaw(c.envelope)), c.opened) << c.envelope.constData();
    // Fewer than 8 bytes cannot hold a prefix and open to nothing.
    EXPECT_TRUE(UnsealString(DefaultKey, QByteArray(7, 'a')).isEmpty());
}

// With a wrong key the prefix check fails nearly every time: at least 45 of 50 tries must come
// back empty, and none may yield the text.
TEST(OpeningTest, AnotherKeyGivesNothingUseful)
{
    int empty = 0;
    for (int i = 0; i < 50; ++i) {
        const QByteArray opened = UnsealFromHex("another key", SealToHex(DefaultKey, "tajne hasło"));
        empty += opened.isEmpty() ? 1 : 0;
        EXPECT_NE(opened, QByteArray("tajne hasło"));
    }
    EXPECT_GE(empty, 45);
}

} // namespace
} // namespace vorq
