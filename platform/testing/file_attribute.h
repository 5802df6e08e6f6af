#pragma once
// A file attribute (immutable, append-only) that a test sets on a file and
// that is taken off again, at the latest when the holder goes, so the test's
// folder can be removed.

#include "unique_fd.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace vorq::test {

class TScopedFileAttribute {
public:
    // flag: FS_IMMUTABLE_FL, FS_APPEND_FL. Setting it needs root.
    TScopedFileAttribute(const QString& path, int flag)
        : FFd(OpenFd(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        if (FFd.Valid() && ::ioctl(FFd.Get(), FS_IOC_GETFLAGS, &FPlain) == 0) {
            int flags = FPlain | flag;
            FSet = ::ioctl(FFd.Get(), FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~TScopedFileAttribute() { Clear(); }
    TScopedFileAttribute(const TScopedFileAttribute&) = delete;
    TScopedFileAttribute& operator=(const TScopedFileAttribute&) = delete;

    // False when the file system keeps no such attribute.
    bool IsSet() const { return FSet; }

    // Takes the attribute off now; true when it is off.
    bool Clear()
    {
        if (FSet && ::ioctl(FFd.Get(), FS_IOC_SETFLAGS, &FPlain) == 0)
            FSet = false;
        return !FSet;
    }

private:
    UniqueFd FFd;
    int FPlain = 0;
    bool FSet = false;
};

} // namespace vorq::test
