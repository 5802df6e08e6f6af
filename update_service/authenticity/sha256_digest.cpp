/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, either of a byte array or of a file
 * read in 1 MiB pieces. Each instance owns one digest context, released by TContextFree. Update
 * feeds the context, and Final finishes it and sets FDone, after which Update does nothing.
 */
#include "sha256_digest.h"

#include "vorq_error.h"

#include <QFile>

#include <openssl/evp.h>

#include <new>

namespace vorq {

namespace {

const EVP_MD* Sha256Method()
{
    // The method is resolved once, by the static's initializer. If EVP_MD_fetch finds no
    // implementation, the built-in EVP_sha256 is used.
    static const EVP_MD* method = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return method;
}

} // namespace

void TSha256::TContextFree::operator()(void* context) const
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

TSha256::TSha256() : FContext(EVP_MD_CTX_new())
{
    // A null context or a failed init throws std::bad_alloc, so a constructed instance always
    // holds an initialized context.
    if (!FContext || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(FContext.get()), Sha256Method(), nullptr) != 1)
        throw std::bad_alloc();
}

TSha256::~TSha256() = default;
TSha256::TSha256(TSha256&&) noexcept = default;
TSha256& TSha256::operator=(TSha256&&) noexcept = default;

void TSha256::Update(const void* data, std::size_t count)
{
    if (count > 0 && !FDone)
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(FContext.get()), data, count);
}

QByteArray TSha256::Final()
{
    QByteArray digest(Size, '\0');
    unsigned int size = 0;
    if (!FDone)
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(FContext.get()), reinterpret_cast<unsigned char*>(digest.data()), &size);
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
    // Reading stops when read returns 0. A negative return throws EVorqError with the path. When
    // size is given, it receives the number of bytes hashed.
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
