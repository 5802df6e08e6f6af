// SHA-256 throughput of the project's digest against each well-kept library
// on Debian (libsodium, nettle, OpenSSL's libcrypto), side by side in one run
// over the same buffer, fed in the installer's 1 MiB chunks.
//
// VORQ_BENCH_HASH_MB (default 512) sets the bytes hashed per library.

#include "sha256_digest.h"

#include <QByteArray>
#include <QtGlobal>

#include <nettle/sha2.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace {

// Every hasher is fed slices of 1048576 bytes; the min in each loop shortens the final slice when
// the size is not a whole number of MiB.
constexpr std::size_t Chunk = 1 << 20;

using THash = std::function<QByteArray(const QByteArray& data)>;

// Incremental libsodium SHA-256 over the same slices, producing a 32-byte digest.
QByteArray Sodium(const QByteArray& data)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (qsizetype at = 0; at < data.size(); at += Chunk)
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(data.constData()) + at,
                                  std::min<std::size_t>(Chunk, std::size_t(data.size() - at)));
    QByteArray digest(32, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

QByteArray Nettle(const QByteArray& data)
{
    sha256_ctx context;
    sha256_init(&context);
    for (qsizetype at = 0; at < data.size(); at += Chunk)
        sha256_update(&context, std::min<std::size_t>(Chunk, std::size_t(data.size() - at)),
                      reinterpret_cast<const uint8_t*>(data.constData()) + at);
    QByteArray digest(32, Qt::Uninitialized);
    sha256_digest(&context, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

QByteArray Libcrypto(const QByteArray& data)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    for (qsizetype at = 0; at < data.size(); at += Chunk)
        EVP_DigestUpdate(context, data.constData() + at, std::min<std::size_t>(Chunk, std::size_t(data.size() - at)));
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    // size receives the digest length; the digest buffer was already sized to 32 bytes.
    EVP_DigestFinal_ex(context, reinterpret_cast<unsigned char*>(digest.data()), &size);
    EVP_MD_CTX_free(context);
    return digest;
}

// The project's digest, fed through the same slicing so that all four hashers see identical calls.
QByteArray Project(const QByteArray& data)
{
    vorq::TSha256 digest;
    for (qsizetype at = 0; at < data.size(); at += Chunk)
        digest.Update(data.constData() + at, std::min<std::size_t>(Chunk, std::size_t(data.size() - at)));
    return digest.Final();
}

// MB/s of the best of three passes; *digest receives the result.
double Rate(const THash& hash, const QByteArray& data, QByteArray* digest)
{
    // Best of three passes in MiB/s; 512 MiB in 0.25 s gives 2048.
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        *digest = hash(data);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(data.size()) / 1048576.0 / seconds);
    }
    return best;
}

} // namespace

int main()
{
    // A negative return means libsodium could not initialise, so no figures are printed.
    if (sodium_init() < 0)
        return 1;
    bool ok = false;
    // If unset or unparsable, ok is false and 512 MiB is used; a parsed 0 or negative value is
    // raised to 1.
    const qint64 megabytes = std::max<qint64>(1, qEnvironmentVariable("VORQ_BENCH_HASH_MB").toLongLong(&ok));
    QByteArray data(qsizetype((ok ? megabytes : 512) * 1048576), Qt::Uninitialized);
    std::mt19937_64 random(20261216);
    // Eight bytes at a time; the size is a whole number of MiB, so no tail is left unfilled.
    for (qsizetype at = 0; at + 8 <= data.size(); at += 8) {
        const quint64 word = random();
        std::memcpy(data.data() + at, &word, 8);
    }

    QByteArray expected;
    // The project's digest becomes the reference that every library must reproduce.
    const double ours = Rate(Project, data, &expected);
    std::printf("sha256 project digest: %.0f MB/s\n", ours);
    const struct {
        const char* Name;
        THash Hash;
    } peers[] = {{"libsodium", Sodium}, {"nettle", Nettle}, {"libcrypto", Libcrypto}};
    int status = 0;
    for (const auto& peer : peers) {
        QByteArray digest;
        const double rate = Rate(peer.Hash, data, &digest);
        // A mismatch sets the exit status but the figure is still printed.
        if (digest != expected) {
            std::printf("%s: digest differs\n", peer.Name);
            status = 1;
        }
        std::printf("FIGURE sha256 %dMB project vs %s: ours=%.0f peer=%.0f unit=MB/s ratio=%.2f (ours/peer, higher is "
                    "better)\n",
                    int(data.size() >> 20), peer.Name, ours, rate, ours / rate);
        std::fflush(stdout);
    }
    // 1 if any library's digest differed, otherwise 0.
    return status;
}
