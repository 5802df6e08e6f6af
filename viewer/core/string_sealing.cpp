/*
 * Implements the sealed-value format: a CRC-16 helper, key preparation, a Blowfish schedule over
 * nettle, in-place ECB on buffers, and the envelope that seals and opens text. SealText converts
 * to Windows-1250 and calls SealToHex. SealToHex calls SealString, which prepares the key, builds
 * the envelope and enciphers it through ProcessBuffer and BlowfishInitKey. Opening runs the same
 * chain backwards. SealString and UnsealString catch errors and return empty, while UnsealFromHex
 * throws on bad hex before any deciphering.
 */
#include "string_sealing.h"

#include "code_page_1250.h"
#include "vorq_error.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

#include <nettle/blowfish.h>

#include <cstring>

namespace vorq {
namespace {
Q_LOGGING_CATEGORY(lcSealing, "vorq.viewer.sealing")

constexpr qsizetype PrefixLength = 8;
// 64 bytes of envelope are 128 hex digits, the size of every sealed value whose text is at most 56
// bytes.
constexpr qsizetype MinimumEnvelope = 64;
constexpr qsizetype BlockSize = BLOWFISH_BLOCK_SIZE;
constexpr char Filler = 'X';
// PrepareSealKey keeps every key between these bounds, so BlowfishInitKey's size check never fails
// on the sealing path.
constexpr qsizetype MinimumKey = 16;
constexpr qsizetype MaximumKey = BLOWFISH_MAX_KEY_SIZE;

// Accepts both letter cases and returns -1 for anything else, which callers treat as not
// hexadecimal.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

enum class TDirection { Encrypt, Decrypt };

// Rounds the length up to whole 8-byte blocks, so 13 bytes become 16, and works on a zero-filled
// copy. Only the original 13 bytes are written back. SealString always passes whole blocks, so
// nothing is cut there.
void ProcessBuffer(const QByteArray& preparedKey, char* buffer, qsizetype length, TDirection direction)
{
    // An empty buffer returns before the key is checked, so no error is raised for it.
    if (length <= 0)
        return;
    const auto schedule = BlowfishInitKey(preparedKey);
    const qsizetype padded = (length + BlockSize - 1) / BlockSize * BlockSize;
    QByteArray copy(padded, '\0');
    std::memcpy(copy.data(), buffer, static_cast<size_t>(length));
    if (direction == TDirection::Encrypt)
        schedule->EncryptBlocks(copy.data(), padded);
    else
        schedule->DecryptBlocks(copy.data(), padded);
    std::memcpy(buffer, copy.constData(), static_cast<size_t>(length));
}

} // namespace

quint16 Crc16(const void* data, qsizetype length)
{
    quint16 crc = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < length; ++i) {
        // Each byte enters the high half of the register and is shifted out bit by bit, XOR-ing
        // the polynomial whenever the top bit falls out.
        crc ^= static_cast<quint16>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
    }
    return crc;
}

quint16 Crc16Of(const QByteArray& bytes)
{
    return Crc16(bytes.constData(), bytes.size());
}

QByteArray PrepareSealKey(const QByteArray& key)
{
    QByteArray prepared = key;
    // Short keys grow with "X", so a 13-byte key gets three; anything past 56 bytes is cut.
    while (prepared.size() < MinimumKey)
        prepared.append(Filler);
    prepared.truncate(MaximumKey);
    return prepared;
}

struct TBlowfishSchedule::TState {
    blowfish_ctx Context;
};

TBlowfishSchedule::TBlowfishSchedule() : FState(std::make_unique<TState>()) {}

TBlowfishSchedule::~TBlowfishSchedule()
{
    // The schedule is key material.
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(&FState->Context);
    // Writes go through a volatile pointer so they are kept even though the memory is freed right
    // after.
    for (size_t i = 0; i < sizeof FState->Context; ++i)
        p[i] = 0;
}

void TBlowfishSchedule::EncryptBlocks(char* data, qsizetype length) const
{
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    // nettle ciphers in place, block by block with no chaining; the length must be whole blocks.
    blowfish_encrypt(&FState->Context, static_cast<size_t>(length), bytes, bytes);
}

void TBlowfishSchedule::DecryptBlocks(char* data, qsizetype length) const
{
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    blowfish_decrypt(&FState->Context, static_cast<size_t>(length), bytes, bytes);
}

std::unique_ptr<TBlowfishSchedule> BlowfishInitKey(const QByteArray& preparedKey)
{
    // Only direct callers can hit this, since keys from PrepareSealKey are always 16 to 56 bytes.
    if (preparedKey.isEmpty() || preparedKey.size() > MaximumKey)
        throw EVorqError(QStringLiteral("BlowfishInitKey - nieprawidłowa długość klucza: %1").arg(preparedKey.size()));
    std::unique_ptr<TBlowfishSchedule> schedule(new TBlowfishSchedule);
    // The return value only reports weak keys; such keys still work as the
    // published cipher defines them.
    blowfish_set_key(&schedule->FState->Context, static_cast<size_t>(preparedKey.size()),
                     reinterpret_cast<const uint8_t*>(preparedKey.constData()));
    return schedule;
}

void BlowfishEncryptBuffer(const QByteArray& preparedKey, char* buffer, qsizetype length)
{
    ProcessBuffer(preparedKey, buffer, length, TDirection::Encrypt);
}

void BlowfishDecryptBuffer(const QByteArray& preparedKey, char* buffer, qsizetype length)
{
    ProcessBuffer(preparedKey, buffer, length, TDirection::Decrypt);
}

void BlowfishEncryptStr(const QByteArray& preparedKey, QByteArray& bytes)
{
    BlowfishEncryptBuffer(preparedKey, bytes.data(), bytes.size());
}

void BlowfishDecryptStr(const QByteArray& preparedKey, QByteArray& bytes)
{
    BlowfishDecryptBuffer(preparedKey, bytes.data(), bytes.size());
}

QByteArray SealString(const QByteArray& key, const QByteArray& text)
{
    try {
        const QByteArray prepared = PrepareSealKey(key);
        // The prefix is the text length in 8 upper-case hex digits, so 5 bytes give "00000005".
        QByteArray envelope = QByteArray::number(text.size(), 16).toUpper().rightJustified(PrefixLength, '0');
        envelope.append(text);
        // Short envelopes are filled to 64 bytes with random bytes, so the same text seals
        // differently on each call. For example, 5 bytes of text plus the 8-byte prefix get 51
        // random bytes.
        if (envelope.size() < MinimumEnvelope) {
            QRandomGenerator* random = QRandomGenerator::system();
            while (envelope.size() < MinimumEnvelope)
                envelope.append(static_cast<char>(random->bounded(256)));
        }
        // Longer envelopes are padded with "X" to whole blocks: 100 bytes of text make 108, padded
        // to 112.
        while (envelope.size() % BlockSize != 0)
            envelope.append(Filler);
        BlowfishEncryptStr(prepared, envelope);
        return envelope;
    } catch (const std::exception& error) {
        // The line names the step and the cause, never the text or the key.
        qCWarning(lcSealing) << "sealing failed:" << error.what();
        return {};
    }
}

QByteArray UnsealString(const QByteArray& key, const QByteArray& sealed)
{
    try {
        const QByteArray prepared = PrepareSealKey(key);
        QByteArray envelope = sealed;
        // The whole input is deciphered first; input that is not whole blocks goes through
        // ProcessBuffer's zero-filled copy.
        BlowfishDecryptStr(prepared, envelope);
        if (envelope.size() < PrefixLength)
            return {};
        quint32 length = 0;
        // Any prefix byte that is not a hex digit yields empty, which is how input that does not
        // decipher to this format is refused.
        for (qsizetype i = 0; i < PrefixLength; ++i) {
            const int digit = HexValue(QChar(static_cast<char16_t>(static_cast<unsigned char>(envelope.at(i)))));
            if (digit < 0)
                return {};
            length = (length << 4) | static_cast<quint32>(digit);
        }
        // Lengths from 0x80000000 up turn negative and are refused along with zero, so a sealed
        // empty text opens as empty.
        const auto signedLength = static_cast<qint32>(length);
        if (signedLength <= 0)
            return {};
        // mid stops at the end of the envelope, so a prefix claiming more than is there returns
        // what remains.
        return envelope.mid(PrefixLength, signedLength);
    } catch (const std::exception& error) {
        qCWarning(lcSealing) << "opening failed:" << error.what();
        return {};
    }
}

QString SealToHex(const QByteArray& key, const QByteArray& text)
{
    return QString::fromLatin1(SealString(key, text).toHex().toUpper());
}

QByteArray UnsealFromHex(const QByteArray& key, const QString& hex)
{
    // Drops an odd last character: 129 characters are read as 128.
    const qsizetype paired = hex.size() / 2 * 2;
    for (qsizetype i = 0; i < paired; i += 2)
        if (HexValue(hex.at(i)) < 0 || HexValue(hex.at(i + 1)) < 0)
            throw EVorqError(QStringLiteral("'%1' nie jest prawidłową wartością szesnastkową").arg(hex.mid(i, 2)));
    return UnsealString(key, QByteArray::fromHex(hex.left(paired).toLatin1()));
}

QString SealText(const QByteArray& key, const QString& text)
{
    return SealToHex(key, ToWindows1250(text));
}

QString UnsealText(const QByteArray& key, const QString& hex)
{
    return FromWindows1250(UnsealFromHex(key, hex));
}

} // namespace vorq
