#pragma once
// Sealed values: the text's length as 8 upper-case hexadecimal digits, the text
// and filler bytes, enciphered with Blowfish in ECB mode under the prepared key
// and written as upper-case hexadecimal. The shop server opens them with the
// same key and rules, so every byte of this format is fixed.
//
// All routines work on byte strings (Windows-1250 text); SealText and
// UnsealText do the code page conversion for QString callers.

#include <QByteArray>
#include <QString>

#include <memory>

namespace vorq {

// CRC-16/XMODEM: polynomial 0x1021, initial 0, not reflected, no final XOR.
quint16 Crc16(const void* data, qsizetype length);
quint16 Crc16Of(const QByteArray& bytes);

// Pads the key with "X" to 16 bytes and cuts it to 56 bytes.
QByteArray PrepareSealKey(const QByteArray& key);

// A derived Blowfish key schedule (P-array and S-boxes).
class TBlowfishSchedule {
public:
    ~TBlowfishSchedule();
    TBlowfishSchedule(const TBlowfishSchedule&) = delete;
    TBlowfishSchedule& operator=(const TBlowfishSchedule&) = delete;

    // Length must be a multiple of 8.
    void EncryptBlocks(char* data, qsizetype length) const;
    void DecryptBlocks(char* data, qsizetype length) const;

private:
    friend std::unique_ptr<TBlowfishSchedule> BlowfishInitKey(const QByteArray& preparedKey);
    TBlowfishSchedule();
    struct TState;
    std::unique_ptr<TState> FState;
};

// The standard key schedule; raises EVorqError for a key of 0 or more than
// 56 bytes.
std::unique_ptr<TBlowfishSchedule> BlowfishInitKey(const QByteArray& preparedKey);

// ECB in place. The schedule is derived anew on each call; a length that is
// not a multiple of 8 is processed on a zero-filled copy, of which only the
// buffer's own bytes are copied back. Raise EVorqError for an unusable key.
void BlowfishEncryptBuffer(const QByteArray& preparedKey, char* buffer, qsizetype length);
void BlowfishDecryptBuffer(const QByteArray& preparedKey, char* buffer, qsizetype length);
void BlowfishEncryptStr(const QByteArray& preparedKey, QByteArray& bytes);
void BlowfishDecryptStr(const QByteArray& preparedKey, QByteArray& bytes);

// The key given here is the raw key setting; these routines prepare it.
QByteArray SealString(const QByteArray& key, const QByteArray& text);     // empty on failure
QByteArray UnsealString(const QByteArray& key, const QByteArray& sealed); // empty when it does not open
QString SealToHex(const QByteArray& key, const QByteArray& text);         // empty on failure
// Raises EVorqError when a pair of characters is not hexadecimal; a last,
// unpaired character is ignored.
QByteArray UnsealFromHex(const QByteArray& key, const QString& hex);

// Text forms: the text converted to Windows-1250 and sealed; the opened bytes
// converted back.
QString SealText(const QByteArray& key, const QString& text);
QString UnsealText(const QByteArray& key, const QString& hex);

} // namespace vorq
