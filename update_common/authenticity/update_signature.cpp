/*
 * Creates and parses Ed25519 key material through libsodium, signs a manifest text and verifies a
 * signature file against a set of trusted public keys. A signature file is the manifest text
 * followed by a key line and a signature line. SignUpdateManifest writes that layout;
 * VerifyUpdateSignature splits it, checks that the key is trusted and verifies the signature over
 * the manifest bytes. Only after that does it parse them with TUpdateManifest::FromText.
 * TTrustedKeys gathers the keys built into the program plus those read from a root-guarded folder.
 */
#include "update_signature.h"

#include "folders.h"
#include "root_guarded.h"
#include "user_file.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sodium.h>

#include <algorithm>
#include <cerrno>

#ifndef VORQ_BUILTIN_UPDATE_KEYS
#define VORQ_BUILTIN_UPDATE_KEYS ""
#endif

namespace vorq {

Q_LOGGING_CATEGORY(lcAuthenticity, "vorq.authenticity")

namespace {

// Called at the start of each function that uses libsodium; a negative result means the library
// could not start.
void InitSodium()
{
    if (sodium_init() < 0)
        throw EVorqError(QStringLiteral("Nie można zainicjować biblioteki kryptograficznej."));
}

[[noreturn]] void BadSignature(const QString& what)
{
    throw EVorqError(QStringLiteral("Nieprawidłowy podpis aktualizacji: ") + what);
}

// An empty result signals failure: a wrong length or a character outside lowercase hex. For 32
// bytes the text must be exactly 64 digits.
QByteArray HexField(QByteArrayView text, int bytes)
{
    if (text.size() != bytes * 2 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return QByteArray();
    return QByteArray::fromHex(text.toByteArray());
}

// Returns the first line that is neither blank nor a '#' comment, trimmed; later lines are
// ignored.
QByteArray KeyLine(const QByteArray& text)
{
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            return line;
    }
    return QByteArray();
}

} // namespace

TSigningKeyPair GenerateSigningKeyPair()
{
    InitSodium();
    TSigningKeyPair keys;
    keys.PublicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.SecretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(keys.PublicKey.data()),
                        reinterpret_cast<unsigned char*>(keys.SecretKey.data()));
    return keys;
}

QByteArray PublicKeyToText(const QByteArray& publicKey)
{
    return publicKey.toHex() + '\n';
}

QByteArray SecretKeyToText(const QByteArray& secretKey)
{
    return secretKey.toHex() + '\n';
}

QByteArray PublicKeyFromText(const QByteArray& text)
{
    const QByteArray key = HexField(KeyLine(text), crypto_sign_PUBLICKEYBYTES);
    if (key.isEmpty())
        throw EVorqError(QStringLiteral("Nieprawidłowy klucz publiczny."));
    return key;
}

QByteArray SecretKeyFromText(const QByteArray& text)
{
    const QByteArray key = HexField(KeyLine(text), crypto_sign_SECRETKEYBYTES);
    if (key.isEmpty())
        throw EVorqError(QStringLiteral("Nieprawidłowy klucz prywatny."));
    return key;
}

QString TTrustedKeys::TrustedKeysFolder()
{
    return PathFromEnvironment("VORQ_UPDATE_KEYS", QStringLiteral("/etc/vorq/update-keys"));
}

TTrustedKeys TTrustedKeys::Load()
{
    return Load(TrustedKeysFolder());
}

TTrustedKeys TTrustedKeys::Load(const QString& folder)
{
    TTrustedKeys keys;
    const QByteArray builtin = VORQ_BUILTIN_UPDATE_KEYS;
    // Built-in keys are separated by spaces; a malformed one throws, while a bad file in the
    // folder is only logged.
    for (const QByteArray& item : builtin.split(' '))
        if (!item.trimmed().isEmpty())
            keys.Add(PublicKeyFromText(item.trimmed()));
    keys.AddFolder(folder);
    return keys;
}

void TTrustedKeys::Add(const QByteArray& publicKey)
{
    // Duplicates are dropped, so a key that is both built in and in the folder is held once.
    if (!Contains(publicKey))
        FKeys.push_back(publicKey);
}

void TTrustedKeys::AddFolder(const QString& folder)
{
    const std::unique_ptr<TRootGuardedFolder> guarded = TRootGuardedFolder::Open(folder);
    // If the folder cannot be opened as a guarded folder, no keys are added and no error is
    // raised.
    if (!guarded)
        return;
    for (const QString& name : guarded->Names()) {
        // Each file is read up to 4096 bytes; a file that yields nothing is skipped.
        const std::optional<QByteArray> text = guarded->Read(name, 4096);
        if (!text)
            continue;
        try {
            Add(PublicKeyFromText(*text));
        } catch (const EVorqError& error) {
            qCWarning(lcAuthenticity) << "trusted key file ignored:" << folder + QLatin1Char('/') + name
                                      << error.Message();
        }
    }
}

bool TTrustedKeys::Contains(const QByteArray& publicKey) const
{
    return std::find(FKeys.begin(), FKeys.end(), publicKey) != FKeys.end();
}

QByteArray SignUpdateManifest(const TUpdateManifest& manifest, const TSigningKeyPair& keys)
{
    InitSodium();
    // The signing call takes the secret key without a length, so its size is checked first.
    if (keys.SecretKey.size() != crypto_sign_SECRETKEYBYTES)
        throw EVorqError(QStringLiteral("Nieprawidłowy klucz prywatny."));
    const QByteArray text = manifest.ToText();
    // The same limit FromText applies, so a manifest signed here is never refused later for its
    // size.
    if (text.size() > MaxManifestBytes)
        throw EVorqError(
            QStringLiteral("Manifest aktualizacji jest za duży (ponad %1 MiB).").arg(MaxManifestBytes >> 20));
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.constData()),
                         static_cast<unsigned long long>(text.size()),
                         reinterpret_cast<const unsigned char*>(keys.SecretKey.constData()));
    // The public key is derived from the secret key, so the key line always names the key that
    // made the signature.
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<const unsigned char*>(keys.SecretKey.constData()));
    return text + "key " + publicKey.toHex() + "\nsignature " + signature.toHex() + '\n';
}

TUpdateManifest VerifyUpdateSignature(QByteArrayView signatureFile, const TTrustedKeys& trusted)
{
    InitSodium();
    // Percent-encoding escapes every newline inside fields, so the first "\nend\n" closes the
    // manifest; end + 5 keeps the whole marker.
    const qsizetype end = signatureFile.indexOf("\nend\n");
    if (end < 0)
        BadSignature(QStringLiteral("brak końca"));
    const QByteArrayView text = signatureFile.first(end + 5);
    QByteArrayView tail = signatureFile.sliced(end + 5);
    // The rest must be exactly "key <hex>\nsignature <hex>\n".
    if (!tail.startsWith("key ") || !tail.endsWith('\n'))
        BadSignature(QStringLiteral("brak klucza lub podpisu"));
    const qsizetype keyEnd = tail.indexOf('\n');
    // keyEnd is found because tail ends with '\n'. The signature line loses its final newline, and
    // any newline left inside it means extra lines.
    const QByteArrayView keyLine = tail.first(keyEnd), signatureLine = tail.sliced(keyEnd + 1).chopped(1);
    if (!signatureLine.startsWith("signature ") || signatureLine.contains('\n'))
        BadSignature(QStringLiteral("brak klucza lub podpisu"));
    const QByteArray key = HexField(keyLine.sliced(4), crypto_sign_PUBLICKEYBYTES);
    const QByteArray signature = HexField(signatureLine.sliced(10), crypto_sign_BYTES);
    if (key.isEmpty() || signature.isEmpty())
        BadSignature(QStringLiteral("klucz lub podpis"));
    // Trust is checked before the signature, so an untrusted key gets its own message whether or
    // not its signature holds.
    if (!trusted.Contains(key))
        throw EVorqError(QStringLiteral("Aktualizacja jest podpisana niezaufanym kluczem."));
    // The signature covers the manifest bytes exactly as received, through "end\n"; FromText runs
    // only on bytes that verified.
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<unsigned long long>(text.size()),
                                    reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        throw EVorqError(QStringLiteral("Podpis aktualizacji jest nieprawidłowy."));
    return TUpdateManifest::FromText(text);
}

TUpdateManifest ManifestOfSignature(QByteArrayView signatureFile)
{
    const qsizetype end = signatureFile.indexOf("\nend\n");
    if (end < 0)
        BadSignature(QStringLiteral("brak końca"));
    // Makes the same cut as VerifyUpdateSignature, but the key and signature lines are neither
    // read nor checked.
    return TUpdateManifest::FromText(signatureFile.first(end + 5));
}

TUpdateManifest VerifyUpdateSignatureFile(const QString& path, const TTrustedKeys& trusted)
{
    int error = 0;
    const std::optional<QByteArray> bytes = ReadUserFile(path, MaxSignatureFileBytes, &error);
    // EFBIG from the read is reported as a size error with the manifest limit, 8 MiB; any other
    // failure reads as a missing signature.
    if (!bytes && error == EFBIG)
        throw EVorqError(
            QStringLiteral("Plik podpisu aktualizacji jest za duży (ponad %1 MiB): ").arg(MaxManifestBytes >> 20) +
            path);
    if (!bytes)
        throw EVorqError(QStringLiteral("Brak podpisu aktualizacji: ") + path);
    return VerifyUpdateSignature(*bytes, trusted);
}

} // namespace vorq
