#pragma once
// Log lines that a client can cause, at most one a second of each kind and
// user, each with the count of the events it stands for. What is held back is
// written once its second is over, whether or not another event comes, and at
// the latest when the object goes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vorq {

class TLogEvery {
public:
    // Writes the line of the events it stands for, given their count.
    using TLine = std::function<void(int count)>;

    TLogEvery();
    // Writes every line held back.
    ~TLogEvery();
    TLogEvery(const TLogEvery&) = delete;
    TLogEvery& operator=(const TLogEvery&) = delete;

    // An event of kind for user. Its line is written now when the last line
    // of that user and kind is a second old; otherwise it is held back, the
    // newest line standing for every event since, and written a second after
    // the last one. Safe from several threads; lines are written outside the
    // lock.
    void Note(std::uint64_t user, int kind, TLine line);

private:
    using TClock = std::chrono::steady_clock;
    struct TKind {
        TClock::time_point Last{};
        int Pending = 0;
        TLine Line;
    };
    using TDue = std::vector<std::pair<TLine, int>>;

    // Takes the lines held back whose second is over, all of them with
    // everything, and forgets kinds with nothing held back and an old line
    // (FMutex held).
    TDue TakeDue(TClock::time_point now, bool everything);
    // The earliest time a held-back line is due (FMutex held).
    TClock::time_point NextDue() const;
    static void Write(TDue& due);
    void WriteHeldBack();

    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    std::map<std::pair<std::uint64_t, int>, TKind> FKinds;
    std::thread FWriter;
};

} // namespace vorq
