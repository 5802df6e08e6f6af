/*
 * Tests ReadUpToCap on three kinds of outcome: data that fit or exceed the cap, reads that fail,
 * and a read cut short by a signal. The size test feeds the same bytes through a regular file,
 * whose size is known in advance, and through a pipe, where the buffer must grow, so both ways of
 * meeting the cap are checked. The /proc test compares against a plain read loop. The signal test
 * watches a reader thread's current system call in /proc, so SIGUSR1 lands only while the thread
 * waits in read(2); it then gives the thread data so it can finish.
 */
#include "capped_read.h"

#include "test_support.h"
#include "unique_fd.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorq {
namespace {

// A repeating a–z pattern, for example size 3 gives "abc", so a dropped or misplaced chunk changes
// the compared bytes.
QByteArray Bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A file's size and a pipe (no size known) around the cap, and past the first buffer of 16 KiB.
TEST(CappedRead, ReadsToTheEndUnlessTheDataExceedTheCap)
{
    QTemporaryDir dir;
    // A size equal to the cap fits and one byte more does not. For a pipe with cap 40000 the limit
    // is 40001, so the buffer goes 16384, then 32768, then min(40001, 65536) = 40001, which covers
    // both growth and the final clamp.
    const struct {
        qsizetype Size;
        qint64 Cap;
        bool Fits;
    } cases[] = {{0, 0, true},         {1, 0, false},         {5, 5, true},
                 {5, 4, false},        {16384, 16384, true},  {16385, 16384, false},
                 {40000, 40000, true}, {40000, 39999, false}, {40000, 1000000, true}};
    for (const auto& c : cases) {
        const QByteArray data = Bytes(c.Size);
        const QString file = dir.filePath(QStringLiteral("f%1").arg(c.Size));
        test::WriteTestFile(file, data);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        UniqueFd pipeIn(fds[0]), pipeOut(fds[1]);
        // All bytes go in before any reader runs, so they must fit in the pipe's buffer or this
        // write would block the test.
        ASSERT_EQ(::write(pipeOut.Get(), data.constData(), size_t(data.size())), ssize_t(data.size())); // < 64 KiB
        // Closing the write end makes the reader's last read give 0; without it ReadUpToCap would
        // wait forever.
        pipeOut.Reset();
        const UniqueFd plain = OpenFd(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(plain.Valid());
        for (const int fd : {plain.Get(), pipeIn.Get()}) {
            int error = -1;
            // error starts at -1, so the test sees it set on success as well as on failure.
            const std::optional<QByteArray> read = ReadUpToCap(fd, c.Cap, &error);
            const std::string what = std::to_string(c.Size) + " bytes, cap " + std::to_string(c.Cap) +
                (fd == plain.Get() ? ", file" : ", pipe");
            EXPECT_EQ(error, c.Fits ? 0 : EFBIG) << what;
            ASSERT_EQ(read.has_value(), c.Fits) << what;
            if (read) {
                EXPECT_EQ(*read, data) << what;
            }
        }
    }
}

// A regular file whose reads give less than asked before its end, as a network or FUSE file
// system may: /proc gives a page a read. A waiting child's map of its memory stays as it is.
TEST(CappedRead, ShortReadsOfARegularFileAreNotItsEnd)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    // Both reads use the same paused child, so the second read should give exactly the bytes of
    // the first.
    const QByteArray path = "/proc/" + QByteArray::number(child) + "/maps";
    QByteArray whole;
    {
        const UniqueFd fd = OpenFd(path.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(fd.Valid());
        char buffer[65536];
        ssize_t first = -1;
        // first keeps only the first read's size; the later reads just gather the whole content.
        for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) > 0;) {
            first = first < 0 ? n : first;
            whole.append(buffer, n);
        }
        ASSERT_LT(first, whole.size()); // the first read was short
    }
    const UniqueFd fd = OpenFd(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(fd.Valid());
    struct stat info {};
    ASSERT_EQ(::fstat(fd.Get(), &info), 0);
    // The file must count as regular so ReadUpToCap takes the known-size path, and still ends its
    // reads early.
    ASSERT_TRUE(S_ISREG(info.st_mode));
    int error = -1;
    const std::optional<QByteArray> read = ReadUpToCap(fd.Get(), 1 << 20, &error);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read, std::optional<QByteArray>(whole));
}

// A folder descriptor makes read(2) fail with EISDIR and a write-only one with EBADF; each must
// give no data and that errno.
TEST(CappedRead, FailedReadGivesItsErrno)
{
    QTemporaryDir dir;
    const UniqueFd folder = OpenFd(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const QString file = dir.filePath(QStringLiteral("w"));
    test::WriteTestFile(file, "data");
    const UniqueFd writeOnly = OpenFd(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    const struct {
        int Fd;
        int Error;
    } cases[] = {{folder.Get(), EISDIR}, {writeOnly.Get(), EBADF}};
    for (const auto& c : cases) {
        int error = -1;
        EXPECT_FALSE(ReadUpToCap(c.Fd, 100, &error).has_value());
        EXPECT_EQ(error, c.Error);
    }
}

// Atomic because the handler runs on the reader thread while the main thread reads the count.
std::atomic<int> GSignals{0};

void CountSignal(int)
{
    GSignals.fetch_add(1);
}

// True once the thread waits inside read(2), false when it ended first or after 20 s.
bool WaitUntilInRead(pid_t thread, const std::atomic<bool>& ended)
{
    const QString path = QStringLiteral("/proc/self/task/%1/syscall").arg(thread);
    // The trailing space stops the read syscall's number from matching the start of a longer
    // number.
    const QByteArray read = QByteArray::number(SYS_read) + ' ';
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // ended stops the wait early when ReadUpToCap has already returned, since then the thread
    // never blocks in read.
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (test::ReadTestFile(path).startsWith(read))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(CappedRead, ReadCutBySignalIsTriedAgain)
{
    struct sigaction action {
    }, previous{};
    action.sa_handler = CountSignal; // without SA_RESTART the waiting read ends with EINTR
    sigemptyset(&action.sa_mask);
    // The previous handler is kept so it can be restored at the end.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd in(fds[0]), out(fds[1]);
    GSignals = 0;
    std::atomic<pid_t> tid{0};
    std::atomic<bool> ended{false};
    std::optional<QByteArray> read;
    int error = -1;
    std::thread reader([&] {
        // The thread id is published for the /proc check; the yield loop below waits for it.
        tid = ::gettid();
        read = ReadUpToCap(in.Get(), 100, &error);
        ended = true;
    });
    while (tid == 0)
        std::this_thread::yield();
    // The signal must arrive while the thread blocks in read, or no read is interrupted and the
    // retry path is never exercised.
    EXPECT_TRUE(WaitUntilInRead(tid, ended));
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    // Back in read(2) after the handler ran: the cut read was tried again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GSignals == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(GSignals, 1);
    // Seeing the thread in read again after the handler shows that EINTR led to a new read, not an
    // early return.
    EXPECT_TRUE(WaitUntilInRead(tid, ended));
    // Four bytes, then closing the write end, so the retried read gets "late" and then 0.
    EXPECT_EQ(::write(out.Get(), "late", 4), 4);
    out.Reset();
    // Joining first makes the thread's writes to read and error visible before they are checked.
    reader.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read, std::optional<QByteArray>(QByteArrayLiteral("late")));
}

} // namespace
} // namespace vorq
