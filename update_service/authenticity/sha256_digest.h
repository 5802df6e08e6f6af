#pragma once
// Streaming SHA-256.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>

namespace vorq {

class TSha256 {
public:
    static constexpr int Size = 32;

    TSha256();
    void Update(const void* data, std::size_t count);
    void Update(const QByteArray& data) { Update(data.constData(), static_cast<std::size_t>(data.size())); }
    // The digest of everything given so far; the object is then spent.
    QByteArray Final();

    static QByteArray Of(const QByteArray& data);
    // Digest of a whole file; raises EVorqError when it cannot be read. The
    // file's size goes to *size when given.
    static QByteArray OfFile(const QString& path, qint64* size = nullptr);

private:
    alignas(64) std::array<unsigned char, 256> FState; // room for the library's state
    bool FDone = false;
};

} // namespace vorq
