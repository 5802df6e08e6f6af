#pragma once
// Children that flood a socket server: one process for each uid, holding
// connectionsEach connections, each sending request and reading its answer
// again and again, connecting anew at once when closed, until killed with
// the object. A child keeps no descriptor it inherits (the server's accepted
// sockets among them, which would keep connections the server closes open)
// and no supplementary group.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vorq::test {

class TFloodChildren {
public:
    // Reads one answer from fd; false when the connection ended. It runs in
    // a child of a threaded process: system calls only.
    using TReadAnswer = bool (*)(int fd);

    TFloodChildren(const QString& socket, const std::vector<uid_t>& uids, int connectionsEach, QByteArray request,
                   TReadAnswer readAnswer)
        : FRequest(std::move(request))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socket);
        std::memcpy(address.sun_path, path.constData(),
                    std::min<std::size_t>(static_cast<std::size_t>(path.size()), sizeof address.sun_path - 1));
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        FReady = ready[0];
        for (const uid_t uid : uids) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(ready[0]);
                Run(address, uid, std::min(connectionsEach, MaxConnections), readAnswer, ready[1]);
            }
            if (child > 0)
                FChildren.push_back(child);
        }
        ::close(ready[1]);
    }
    ~TFloodChildren()
    {
        for (const pid_t child : FChildren)
            ::kill(child, SIGKILL);
        for (const pid_t child : FChildren)
            ::waitpid(child, nullptr, 0);
        if (FReady >= 0)
            ::close(FReady);
    }
    TFloodChildren(const TFloodChildren&) = delete;
    TFloodChildren& operator=(const TFloodChildren&) = delete;

    const std::vector<pid_t>& Pids() const { return FChildren; }

    // Waits until every child has sent its first requests; false when that
    // did not happen within timeoutMs.
    bool WaitUntilFlooding(int timeoutMs) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t reported = 0;
        while (FReady >= 0 && reported < FChildren.size()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready{FReady, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char bytes[256];
            const ssize_t got = ::read(FReady, bytes, sizeof bytes);
            if (got <= 0)
                return false; // every child gone
            reported += static_cast<std::size_t>(got);
        }
        return reported >= FChildren.size();
    }

private:
    static constexpr int MaxConnections = 64;

    // Closes every descriptor from 3 on but keep.
    static void CloseInherited(int keep)
    {
        const auto kept = static_cast<unsigned>(keep);
        if ((kept == 3 || ::close_range(3, kept - 1, 0) == 0) && ::close_range(kept + 1, ~0u, 0) == 0)
            return;
        rlimit limit{}; // a kernel without close_range
        ::getrlimit(RLIMIT_NOFILE, &limit);
        for (rlim_t fd = 3; fd < limit.rlim_cur; ++fd)
            if (static_cast<int>(fd) != keep)
                ::close(static_cast<int>(fd));
    }

    [[noreturn]] void Run(const sockaddr_un& address, uid_t uid, int count, TReadAnswer readAnswer, int ready) const
    {
        CloseInherited(ready);
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fds[MaxConnections];
        for (int i = 0; i < count; ++i)
            fds[i] = -1;
        const char* request = FRequest.constData();
        const auto length = static_cast<std::size_t>(FRequest.size());
        for (bool first = true;; first = false) {
            for (int i = 0; i < count; ++i) {
                if (fds[i] < 0) {
                    fds[i] = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    if (::connect(fds[i], reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                        ::close(fds[i]);
                        fds[i] = -1;
                        continue;
                    }
                }
                if (::send(fds[i], request, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
            if (first) {
                [[maybe_unused]] const ssize_t told = ::write(ready, "r", 1);
                ::close(ready);
            }
            for (int i = 0; i < count; ++i) {
                if (fds[i] >= 0 && !readAnswer(fds[i])) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
        }
    }

    QByteArray FRequest;
    std::vector<pid_t> FChildren;
    int FReady = -1;
};

} // namespace vorq::test
