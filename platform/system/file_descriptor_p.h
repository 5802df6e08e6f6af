#pragma once
// Owns one file descriptor and closes it when it goes.

#include <unistd.h>

namespace vorq {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return FFd; }

private:
    int FFd;
};

} // namespace vorq
