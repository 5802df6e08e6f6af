/*
 * Checks the Windows-1250 conversion against the C library's iconv for every single byte. It also
 * checks Polish letters and characters the code page lacks, which must each become one "?".
 */
#include "code_page_1250.h"

#include <gtest/gtest.h>

#include <iconv.h>

namespace vorq {
namespace {

// The C library's converter, as an independent reference; nothing when it
// refuses the byte.
std::optional<char16_t> ReferenceDecode(unsigned char byte)
{
    // A new converter for each byte, so no state carries over from an earlier call.
    iconv_t cd = iconv_open("UTF-16LE", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    char out[4] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // outLeft of 2 means exactly one UTF-16 unit was written (4 - 2); any other count counts as
    // refused.
    if (rc == static_cast<size_t>(-1) || outLeft != 2)
        return std::nullopt;
    // Little-endian order: the low byte comes first, so out[0]=0x34 and out[1]=0x12 give 0x1234.
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

TEST(CodePage1250Test, EveryByteAgreesWithTheCLibrary)
{
    int unassigned = 0;
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        const QString decoded = FromWindows1250(byte);
        ASSERT_EQ(decoded.size(), 1);
        const std::optional<char16_t> reference = ReferenceDecode(static_cast<unsigned char>(b));
        if (reference) {
            EXPECT_EQ(decoded.at(0).unicode(), *reference) << std::hex << b;
        } else {
            // For a byte iconv refuses, the decoder must give the code point with the same value.
            ++unassigned;
            EXPECT_EQ(decoded.at(0).unicode(), b) << std::hex << b;
        }
        // Every one of the 256 bytes must encode back to itself after decoding.
        EXPECT_EQ(ToWindows1250(decoded), byte) << std::hex << b;
    }
    EXPECT_EQ(unassigned, 5); // 81 83 88 90 98
}

TEST(CodePage1250Test, PolishLetters)
{
    EXPECT_EQ(ToWindows1250(QStringLiteral("ąćęłńóśźż")), QByteArray("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"));
    EXPECT_EQ(ToWindows1250(QStringLiteral("ĄĆĘŁŃÓŚŹŻ")), QByteArray("\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"));
    EXPECT_EQ(FromWindows1250("\x84Za\xBF\xF3\xB3\xE6\x94 \x80"), QStringLiteral("„Zażółć” €"));
}

TEST(CodePage1250Test, MissingCharactersBecomeQuestionMarks)
{
    struct Case {
        // A surrogate pair and a lone surrogate each give one "?"; tabs and control bytes pass
        // through unchanged.
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("日本"), "??"},
        {QStringLiteral("a😀b"), "a?b"},                    // one character outside the BMP
        {QStringLiteral("àñ"), "??"},                      // Latin-1 letters the code page lacks
        {QString(QChar(0xD800)) + QLatin1Char('x'), "?x"}, // lone surrogate
        {QString(), ""},
        {QStringLiteral("abc\tXYZ\x01"), "abc\tXYZ\x01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToWindows1250(c.text), c.bytes) << c.text.toStdString();
}

} // namespace
} // namespace vorq
