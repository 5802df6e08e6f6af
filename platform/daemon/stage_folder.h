#pragma once
// A root-owned folder in which new files are written before they are renamed
// into place: created exclusively (mode 0700), never reached through a link,
// one flat level of files. Copies into it may run on several threads at once.

#include "unique_fd.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace vorq {

class TStageFolder {
public:
    // Nothing when path exists or cannot be made; *error gets errno.
    static std::unique_ptr<TStageFolder> Create(const QString& path, int* error);
    // Removes the files inside path (on up to threads threads: a deletion
    // mostly waits for the disk) and path itself; 0 also when it is missing.
    // A folder found inside is removed with what it holds, no link followed.
    static int Remove(const QString& path, int threads = 1);

    ~TStageFolder();
    TStageFolder(const TStageFolder&) = delete;
    TStageFolder& operator=(const TStageFolder&) = delete;

    const QString& Path() const { return FPath; }
    QString PathOf(const QString& name) const { return FPath + QLatin1Char('/') + name; }

    // Reads sourceFd into the new file name (which must not exist): owned by
    // root when running as root, mode (mode & 0755). Every chunk goes to sink;
    // when sink returns false, or accept() is false at the end, the file is
    // removed and *rejected set. Writing out a large file starts at once, so
    // that a later sync finds little left. Returns 0 or errno.
    int CopyIn(int sourceFd, const QString& name, unsigned mode,
               const std::function<bool(const char*, std::size_t)>& sink, const std::function<bool()>& accept,
               bool* rejected) const;

    // Renames the file name out of the folder to target (reached by its
    // path), never replacing target; 0 or errno.
    int MoveOut(const QString& name, const QString& target) const;
    // Renames file (reached by its path) into the folder as name, which must
    // not exist; 0 or errno.
    int MoveIn(const QString& file, const QString& name) const;
    // The same for the entry leaf of the folder open at folderFd.
    int MoveInAt(int folderFd, const char* leaf, const QString& name) const;

private:
    TStageFolder(QString path, UniqueFd fd) : FPath(std::move(path)), FFd(std::move(fd)) {}
    QString FPath;
    UniqueFd FFd;
};

} // namespace vorq
