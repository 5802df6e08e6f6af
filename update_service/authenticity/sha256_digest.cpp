#include "sha256_digest.h"

#include "vorq_error.h"

#include <QFile>

#include <sodium.h>

namespace vorq {

namespace {

crypto_hash_sha256_state* State(std::array<unsigned char, 256>& storage)
{
    static_assert(sizeof(crypto_hash_sha256_state) <= 256);
    return reinterpret_cast<crypto_hash_sha256_state*>(storage.data());
}

} // namespace

TSha256::TSha256()
{
    crypto_hash_sha256_init(State(FState));
}

void TSha256::Update(const void* data, std::size_t count)
{
    crypto_hash_sha256_update(State(FState), static_cast<const unsigned char*>(data), count);
}

QByteArray TSha256::Final()
{
    QByteArray digest(Size, Qt::Uninitialized);
    if (!FDone)
        crypto_hash_sha256_final(State(FState), reinterpret_cast<unsigned char*>(digest.data()));
    FDone = true;
    return digest;
}

QByteArray TSha256::Of(const QByteArray& data)
{
    TSha256 digest;
    digest.Update(data);
    return digest.Final();
}

QByteArray TSha256::OfFile(const QString& path, qint64* size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVorqError(QStringLiteral("Nie można odczytać pliku: ") + path);
    TSha256 digest;
    qint64 total = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            throw EVorqError(QStringLiteral("Nie można odczytać pliku: ") + path);
        if (got == 0)
            break;
        digest.Update(buffer.constData(), static_cast<std::size_t>(got));
        total += got;
    }
    if (size)
        *size = total;
    return digest.Final();
}

} // namespace vorq
