/*
 * Keeps one map, for the whole process and under one mutex, from a file's absolute path to its
 * size, SHA-256 and modification time. Record stamps the file as it stands on disk at that call,
 * and Find returns the digest only while the file still has that size and time. Forget drops the
 * entry, and all three reach the same map through TRegistry::Get.
 */
#include "download_digests.h"

#include <QDateTime>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace vorq {

namespace {

struct TStamped {
    TFileDigest Digest;
    QDateTime Modified;
};

struct TRegistry {
    std::mutex Lock;
    std::map<QString, TStamped> Files;

    static TRegistry& Get()
    {
        // The registry is never deleted, so no static destructor can remove the map while a
        // download thread still calls in at exit.
        static TRegistry* registry = new TRegistry; // outlives the download threads
        return *registry;
    }
};

QString Key(const QString& file)
{
    // The absolute path is the key, so a relative and an absolute spelling of one file share one
    // entry.
    return QFileInfo(file).absoluteFilePath();
}

} // namespace

void TDownloadDigests::Record(const QString& file, const QByteArray& sha256)
{
    const QFileInfo info(file);
    TRegistry& registry = TRegistry::Get();
    std::lock_guard<std::mutex> guard(registry.Lock);
    registry.Files[Key(file)] = {{info.size(), sha256}, info.lastModified()};
}

std::optional<TFileDigest> TDownloadDigests::Find(const QString& file)
{
    const QFileInfo info(file);
    TRegistry& registry = TRegistry::Get();
    std::lock_guard<std::mutex> guard(registry.Lock);
    const auto found = registry.Files.find(Key(file));
    // A file that is gone, has changed size or has a different modification time gets no digest,
    // so the caller must hash it again.
    if (found == registry.Files.end() || !info.isFile() || info.size() != found->second.Digest.Size ||
        info.lastModified() != found->second.Modified)
        return std::nullopt;
    return found->second.Digest;
}

void TDownloadDigests::Forget(const QString& file)
{
    TRegistry& registry = TRegistry::Get();
    std::lock_guard<std::mutex> guard(registry.Lock);
    registry.Files.erase(Key(file));
}

} // namespace vorq
