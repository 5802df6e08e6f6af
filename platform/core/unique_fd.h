#pragma once
// The one holder of a file descriptor: owns it and closes it when it goes.
// Every routine that opens a descriptor hands it over in one of these.

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace vorq {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : FFd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : FFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    ~UniqueFd() { Reset(); }

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release()
    {
        int fd = FFd;
        FFd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = fd;
    }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close()
    {
        int fd = Release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int FFd = -1;
};

// open(2) and openat(2), tried again when a signal interrupts them; an
// invalid holder with errno set on failure.
inline UniqueFd OpenFd(const char* path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

inline UniqueFd OpenAtFd(int folder, const char* name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::openat(folder, name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

} // namespace vorq
