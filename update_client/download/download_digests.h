#pragma once
// SHA-256 of the files the download thread wrote in this process, taken while
// the bytes arrived, so that checking a downloaded archive needs no second
// pass over it. A digest counts only while the file keeps the size and
// modification time it had when the download ended.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorq {

struct TFileDigest {
    qint64 Size = 0;
    QByteArray Sha256;
};

class TDownloadDigests {
public:
    // Called once the file is complete and closed.
    static void Record(const QString& file, const QByteArray& sha256);
    static std::optional<TFileDigest> Find(const QString& file);
    static void Forget(const QString& file);
};

} // namespace vorq
