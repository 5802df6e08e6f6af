#pragma once
// Test helper: stops a process at a known step by holding its opening of a
// file in one folder (fanotify permission events; needs root). The gate lets
// a number of opens through, then keeps the next one waiting, so a test can
// kill the process there without racing it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace vorq::test {

class TOpenGate {
public:
    // Watches the files directly inside folder, and with folders also the
    // folders there and folder itself; Valid() is false when the system does
    // not offer permission events.
    explicit TOpenGate(const QString& folder, bool folders = false)
    {
        FFan = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        const unsigned long long mask = FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | (folders ? FAN_ONDIR : 0);
        if (FFan >= 0 && ::fanotify_mark(FFan, FAN_MARK_ADD, mask, AT_FDCWD, folder.toUtf8().constData()) != 0) {
            ::close(FFan);
            FFan = -1;
        }
    }

    // Every open still held goes on.
    ~TOpenGate()
    {
        for (int fd : FHeld)
            Answer(fd, FAN_ALLOW);
        if (FFan >= 0)
            ::close(FFan);
    }

    TOpenGate(const TOpenGate&) = delete;
    TOpenGate& operator=(const TOpenGate&) = delete;

    bool Valid() const { return FFan >= 0; }

    // Lets pass opens of pid through and holds the next one; with only, just
    // the opens of that path count (the others pass). Opens by other
    // processes always pass. False when timeoutMs ran out first.
    bool PassThenHold(pid_t pid, int pass, int timeoutMs, const QString& only = QString())
    {
        const QDeadlineTimer deadline(timeoutMs);
        int passed = 0;
        while (!deadline.hasExpired()) {
            pollfd ready{FFan, POLLIN, 0};
            const int waitMs = static_cast<int>(qMax<qint64>(1, deadline.remainingTime()));
            if (::poll(&ready, 1, waitMs) <= 0)
                continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t length = ::read(FFan, buffer, sizeof buffer);
            if (length <= 0)
                continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            bool held = false;
            for (; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                if (event->fd < 0)
                    continue;
                if (!held && event->pid == pid && (only.isEmpty() || PathOf(event->fd) == only) && passed++ == pass) {
                    FHeld.push_back(event->fd);
                    held = true;
                    continue;
                }
                Answer(event->fd, FAN_ALLOW);
            }
            if (held)
                return true;
        }
        return false;
    }

private:
    static QString PathOf(int eventFd)
    {
        char target[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(eventFd);
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        return length > 0 ? QString::fromUtf8(target, static_cast<qsizetype>(length)) : QString();
    }

    void Answer(int eventFd, unsigned verdict)
    {
        const fanotify_response response{eventFd, verdict};
        while (::write(FFan, &response, sizeof response) < 0 && errno == EINTR) {}
        ::close(eventFd);
    }

    int FFan = -1;
    std::vector<int> FHeld;
};

} // namespace vorq::test
