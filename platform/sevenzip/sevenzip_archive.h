#pragma once
// A password-protected 7z archive read through the 7-Zip library: listing,
// and extracting into a folder. Extraction refuses the whole archive before
// writing anything when an entry is a link or special file, or its name is
// absolute, holds "." or ".." components, empty components, backslashes or
// control characters; files are created only below the target folder and
// never through an existing link.

#include "sevenzip_library.h"

#include <QString>

#include <functional>
#include <vector>

namespace vorq {

struct SevenZipEntry {
    quint32 Index = 0;
    QString Path;
    bool IsDir = false;
    bool IsLink = false;
    bool IsSpecial = false; // device, FIFO or socket
    bool Encrypted = false;
    quint64 Size = 0;
    quint32 UnixMode = 0; // 0 when the archive holds none
};

class SevenZipArchive {
public:
    // Called with the bytes done and the total; may come from the library's threads.
    using Progress = std::function<void(quint64 completed, quint64 total)>;

    SevenZipArchive(const SevenZipLibrary& library, const QString& archivePath);
    ~SevenZipArchive();
    SevenZipArchive(const SevenZipArchive&) = delete;
    SevenZipArchive& operator=(const SevenZipArchive&) = delete;

    void SetPassword(const QString& password) { FPassword = password; }
    void SetProgress(Progress progress) { FProgress = std::move(progress); }

    // Opens the archive on the first call. Raises on failure.
    const std::vector<SevenZipEntry>& ListFiles();
    // Extracts every entry into the existing folder, creating subfolders.
    void ExtractAll(const QString& folder);

    // The reason an entry may not be extracted, empty when it may.
    static QString RefusalOf(const SevenZipEntry& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    QString FPassword;
    Progress FProgress;
};

} // namespace vorq
