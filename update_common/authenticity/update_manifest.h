#pragma once
// The signed text of an update: the application, the archive's size and
// SHA-256, the release time and the files inside the archive.
//
// Text form (UTF-8, "\n" line ends, fields separated by one space):
//   VORQ-UPDATE-MANIFEST 1
//   app <application name, percent-encoded>
//   released <YYYY-MM-DDTHH:MM:SSZ>
//   archive <size> <sha256 hex>
//   dir <relative path, "/" separated, percent-encoded>
//   ...                          (folders sorted by path, byte order)
//   file <size> <sha256 hex> <relative path, "/" separated, percent-encoded>
//   ...                          (files sorted by path, byte order)
//   end
// Every folder of the tree is listed, empty ones included, and so is the
// folder of every listed file and folder.
// Percent-encoding applies to '%', every byte below 0x21 and 0x7F.

#include "sha256_digest.h"
#include "vorq_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vorq {

// The largest manifest text the service accepts: room for some 60,000 files
// and folders with paths of about 60 characters, where a program's tree holds
// a few thousand. Every request makes the service read a signature file of
// up to this much (plus its key and signature lines), so the cap bounds the
// memory a request can claim.
inline constexpr qint64 MaxManifestBytes = 8 * 1024 * 1024;

struct TManifestFile {
    QString Path; // relative, "/" separated
    qint64 Size = 0;
    QByteArray Sha256; // 32 bytes
};

struct TUpdateManifest {
    QString App;
    QDateTime Released; // UTC, whole seconds
    qint64 ArchiveSize = 0;
    QByteArray ArchiveSha256;
    std::vector<QString> Folders;     // sorted by path
    std::vector<TManifestFile> Files; // sorted by path

    const TManifestFile* FindFile(const QString& relativePath) const;
    bool HasFolder(const QString& relativePath) const;

    QByteArray ToText() const; // sorts copies of Folders and Files
    // Strict parse; raises EVorqError for anything off the form above, for a
    // path that is absolute, has empty, "." or ".." components or a backslash,
    // for a path listed twice, for an entry whose folder is not listed and
    // for a text above MaxManifestBytes. Reads text in place.
    static TUpdateManifest FromText(QByteArrayView text);
};

// A relative path fit for a manifest entry.
bool IsSafeManifestPath(const QString& relativePath);

// Lists the regular files below folder (a link, device, FIFO or socket
// anywhere below it raises EVorqError) with their sizes and digests, sorted;
// *folders (when given) receives the folders below it, sorted.
std::vector<TManifestFile> ScanManifestTree(const QString& folder, std::vector<QString>* folders = nullptr);

// Builds a manifest of app for archiveFile, whose contents are the files below
// treeFolder.
TUpdateManifest MakeUpdateManifest(const QString& app, const QDateTime& released, const QString& archiveFile,
                                   const QString& treeFolder);

// Raises EVorqError unless the archive has the manifest's size and digest.
void CheckArchiveAgainstManifest(const TUpdateManifest& manifest, const QString& archiveFile);
// The same for an archive whose size and digest are known already.
void CheckArchiveAgainstManifest(const TUpdateManifest& manifest, const QString& archiveFile, qint64 size,
                                 const QByteArray& sha256);
// Raises EVorqError unless folder holds exactly the manifest's folders and
// files, each file of its size and digest (links, devices and the like refused).
void CheckTreeAgainstManifest(const TUpdateManifest& manifest, const QString& folder);
// The refusal of a release that is not newer than the installed one, by the
// client's check and in the update service's reply alike.
class EUpdateNotNewer : public EVorqError {
public:
    // message: the refusal as the caller words it around Text().
    explicit EUpdateNotNewer(const QString& message = Text()) : EVorqError(message) {}
    static QString Text();
};

// Raises EUpdateNotNewer unless the manifest was released after
// installedRelease (an invalid installedRelease accepts any).
void CheckNoDowngrade(const TUpdateManifest& manifest, const QDateTime& installedRelease);

// Checks one file's bytes against its manifest entry while they are copied.
class TManifestFileCheck {
public:
    explicit TManifestFileCheck(const TManifestFile& expected);
    // False once more bytes came than the entry's size (the copy can stop).
    bool Update(const void* data, std::size_t count);
    // True when the bytes given had the entry's size and digest.
    bool Finish();
    const TManifestFile& Expected() const { return FExpected; }

private:
    TManifestFile FExpected;
    qint64 FSeen = 0;
    TSha256 FDigest;
};

} // namespace vorq
