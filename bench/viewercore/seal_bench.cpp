// Throughput of sealing and opening against nettle's raw Blowfish ECB on the
// same bytes. Each value is sealed on its own, so both sides derive the key
// schedule once per value: the difference is the envelope, the filler and the
// hexadecimal form.

#include "string_sealing.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <nettle/blowfish.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray Key("QW40395mebk");

// Runs the body over all values until at least the given time has passed;
// returns MB/s over the plain text bytes.
double Throughput(const QVector<QByteArray>& values, const std::function<void(const QByteArray&, int)>& body,
                  double minimumSeconds = 0.4)
{
    qint64 bytes = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < values.size(); ++i) {
            body(values[i], i);
            bytes += values[i].size();
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minimumSeconds);
    return static_cast<double>(bytes) / 1e6 / elapsed;
}

void Figure(const char* name, double ours, double peer)
{
    std::printf("FIGURE %s: ours=%.2f peer=%.2f unit=MB/s ratio=%.3f (ours/peer)\n", name, ours, peer, ours / peer);
}

void RawEcb(const QByteArray& preparedKey, const QByteArray& envelope, bool encrypt)
{
    blowfish_ctx ctx;
    blowfish_set_key(&ctx, static_cast<size_t>(preparedKey.size()),
                     reinterpret_cast<const uint8_t*>(preparedKey.constData()));
    QByteArray out(envelope.size(), '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const auto* src = reinterpret_cast<const uint8_t*>(envelope.constData());
    if (encrypt)
        blowfish_encrypt(&ctx, static_cast<size_t>(envelope.size()), dst, src);
    else
        blowfish_decrypt(&ctx, static_cast<size_t>(envelope.size()), dst, src);
    volatile char sink = out.at(0);
    (void)sink;
}

void Measure(const char* label, int textLength, int count)
{
    QVector<QByteArray> texts;
    for (int i = 0; i < count; ++i) {
        QByteArray t(textLength, '\0');
        for (int j = 0; j < textLength; ++j)
            t[j] = static_cast<char>('a' + (i + j) % 26);
        texts.append(t);
    }
    const QByteArray prepared = vorq::PrepareSealKey(Key);
    // The peer enciphers blocks of the envelope's size.
    QVector<QByteArray> envelopes;
    QVector<QString> sealed;
    for (const QByteArray& t : texts) {
        envelopes.append(QByteArray(vorq::SealString(Key, t).size(), 'e'));
        sealed.append(vorq::SealToHex(Key, t));
    }

    const double seal = Throughput(texts, [](const QByteArray& t, int) {
        volatile qsizetype n = vorq::SealToHex(Key, t).size();
        (void)n;
    });
    const double rawEncrypt =
        Throughput(texts, [&](const QByteArray&, int i) { RawEcb(prepared, envelopes[i], true); });
    const double open = Throughput(texts, [&](const QByteArray&, int i) {
        volatile qsizetype n = vorq::UnsealFromHex(Key, sealed[i]).size();
        (void)n;
    });
    const double rawDecrypt =
        Throughput(texts, [&](const QByteArray&, int i) { RawEcb(prepared, envelopes[i], false); });

    char name[64];
    std::snprintf(name, sizeof name, "seal_%s", label);
    Figure(name, seal, rawEncrypt);
    std::snprintf(name, sizeof name, "open_%s", label);
    Figure(name, open, rawDecrypt);
}

} // namespace

int main()
{
    Measure("32B", 32, 256);   // a login or password
    Measure("200B", 200, 256); // a shop address with its path
    Measure("4KiB", 4096, 64);
    return 0;
}
