#pragma once
// Ed25519 keys and the signature file published beside an update archive.
//
// Signature file (<archive>.sig, UTF-8):
//   <manifest text, see update_manifest.h, through its "end" line>
//   key <public key, 64 hex digits>
//   signature <Ed25519 signature of the manifest text, 128 hex digits>
// Public key file: one line of 64 hex digits (lines starting with '#' ignored).
// Secret key file: one line of 128 hex digits, mode 0600.

#include "update_manifest.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace vorq {

// A signature file holds the manifest and two lines: "key " and 64 hex digits,
// "signature " and 128; so the largest manifest accepted fixes its cap.
inline constexpr qint64 SignatureLinesBytes = 4 + 64 + 1 + 10 + 128 + 1;
inline constexpr qint64 MaxSignatureFileBytes = MaxManifestBytes + SignatureLinesBytes;

struct TSigningKeyPair {
    QByteArray PublicKey; // 32 bytes
    QByteArray SecretKey; // 64 bytes
};

TSigningKeyPair GenerateSigningKeyPair();

QByteArray PublicKeyToText(const QByteArray& publicKey);
QByteArray SecretKeyToText(const QByteArray& secretKey);
// Raise EVorqError for text that is not a key of the right length.
QByteArray PublicKeyFromText(const QByteArray& text);
QByteArray SecretKeyFromText(const QByteArray& text);

// The publisher keys an update may be signed with: the keys compiled in plus
// the key files of the trusted folder. A key file counts only when it and the
// folder are owned by root and not writable by group or others.
class TTrustedKeys {
public:
    // Compiled-in keys plus those of folder (TrustedKeysFolder() by default):
    // a folder named replaces the default one.
    static TTrustedKeys Load();
    static TTrustedKeys Load(const QString& folder);
    // The folder of trusted key files: env VORQ_UPDATE_KEYS, else /etc/vorq/update-keys.
    static QString TrustedKeysFolder();

    void Add(const QByteArray& publicKey);
    // Skips files that do not count; a counted file that holds no key is
    // skipped with a log line.
    void AddFolder(const QString& folder);
    bool Contains(const QByteArray& publicKey) const;
    bool IsEmpty() const { return FKeys.empty(); }

private:
    std::vector<QByteArray> FKeys;
};

// The signature file of manifest, signed with the key pair; raises EVorqError
// for a manifest above MaxManifestBytes, which no service would take.
QByteArray SignUpdateManifest(const TUpdateManifest& manifest, const TSigningKeyPair& keys);

// Checks the signature file against the trusted keys and returns its manifest;
// raises EVorqError (Polish message) when the file is malformed, its key is not
// trusted or the signature does not match. Reads the bytes in place.
TUpdateManifest VerifyUpdateSignature(QByteArrayView signatureFile, const TTrustedKeys& trusted);
// The manifest of a signature file, its signature NOT checked: for keeping
// a record of what a checked file said. Raises EVorqError when malformed.
TUpdateManifest ManifestOfSignature(QByteArrayView signatureFile);

// Same for a file on disk: a regular file of at most MaxSignatureFileBytes,
// read once without following a link or waiting on a FIFO; a larger one
// raises "Plik podpisu aktualizacji jest za duży (ponad 8 MiB): <path>".
TUpdateManifest VerifyUpdateSignatureFile(const QString& path, const TTrustedKeys& trusted);

} // namespace vorq
