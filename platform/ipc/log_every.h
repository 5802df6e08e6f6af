#pragma once
// Log lines that a client can cause, at most one a second of each kind, each
// with the count of the events it stands for.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace vorq {

// One kind of line; the caller serialises the calls.
class TLogEvery {
public:
    // How many events the line to write now stands for; 0 when it waits.
    int Note();

private:
    std::chrono::steady_clock::time_point FLast{};
    bool FAny = false;
    int FPending = 0;
};

// One TLogEvery for each user and kind; safe from several threads.
class TLogEveryPerUser {
public:
    int Note(std::uint64_t user, int kind);

private:
    std::mutex FMutex;
    std::map<std::pair<std::uint64_t, int>, TLogEvery> FLines;
};

} // namespace vorq
