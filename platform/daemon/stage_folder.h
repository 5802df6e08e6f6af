#pragma once
// A root-owned folder in which new files are written before they are renamed
// into place: created exclusively (mode 0700), never reached through a link,
// one flat level of files. Copies into it may run on several threads at once.

#include "unique_fd.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

namespace vorq {

class TBeneathFolder;

class TStageFolder {
public:
    // Makes the folder name (one level) in the folder open at parentFd; path
    // names it in messages. Nothing when it exists or cannot be made; *error
    // gets errno.
    static std::unique_ptr<TStageFolder> Create(int parentFd, const QString& name, const QString& path, int* error);
    // Removes a stage folder left by an earlier run: the folder name of the
    // folder open at parentFd, opened once, with what it holds (its files on
    // up to threads threads: a deletion mostly waits for the disk),
    // descriptor by descriptor: a folder inside swapped for a link fails the
    // removal and is never followed. A folder that is not root's 0700 one,
    // or that no longer stands at name once emptied, stays (ESTALE, when
    // nothing else failed). 0 also when it is missing. beforeFolder, when set, runs before the folder is
    // opened, before each folder inside is (see TTreeRemoval) and before the
    // emptied folder's name is checked and removed.
    static int Remove(int parentFd, const QString& name, int threads = 1,
                      const std::function<void(int parentFd, const char* name)>& beforeFolder = {});
    // The same for this folder, emptied through the descriptor that created
    // it; its name in parentFd (the folder it was created in) is removed only
    // while it is still this folder. The descriptor is closed.
    int RemoveCreated(int parentFd, int threads = 1,
                      const std::function<void(int parentFd, const char* name)>& beforeFolder = {});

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

    // Renames the file name out of the folder to relative below folder,
    // never replacing it; 0 or errno.
    int MoveOut(const QString& name, const TBeneathFolder& folder, const QString& relative) const;
    // Renames the entry leaf of the folder open at folderFd into the folder
    // as name, which must not exist; 0 or errno.
    int MoveInAt(int folderFd, const char* leaf, const QString& name) const;
    // Takes the file relative out of folder: when deleting it would wait for
    // the disk (its data is on disk) it is moved in as name, to go with the
    // folder; otherwise it is deleted. Never a folder. 0 or errno.
    int TakeOut(const TBeneathFolder& folder, const QString& relative, const QString& name) const;

private:
    TStageFolder(QString path, QByteArray name, UniqueFd fd)
        : FPath(std::move(path)), FName(std::move(name)), FFd(std::move(fd))
    {}
    QString FPath;
    QByteArray FName;
    UniqueFd FFd;
};

} // namespace vorq
