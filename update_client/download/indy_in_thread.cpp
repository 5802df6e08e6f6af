/*
 * Runs one download on a detached thread. The constructor counts the thread into a process-wide
 * tally and starts it. Execute then opens the target file, or resumes it after hashing the bytes
 * it already holds, and drives the GET through TWork, which writes each body chunk and extends the
 * digest. Progress, completion and failure reach the window only as posted messages, and the
 * finished file's digest is recorded under its path. TerminateAll raises one shared flag, which
 * each thread's progress callbacks turn into a cancellation, and waits for the tally to reach
 * zero.
 */
#include "indy_in_thread.h"

#include "download_digests.h"
#include "download_messages.h"
#include "http_client.h"
#include "sha256_digest.h"
#include "update_http_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vorq {

Q_LOGGING_CATEGORY(lcDownload, "vorq.download")

namespace {

// The threads that have not yet ended, for the end of the process.
struct TLiveThreads {
    std::mutex Lock;
    std::condition_variable Changed;
    int Count = 0;
    std::atomic<bool> TerminateAll{false};

    static TLiveThreads& Get()
    {
        // Allocated once and never destroyed, so detached threads still running during static
        // destruction at process end can still lock it and count themselves out.
        static TLiveThreads* live = new TLiveThreads; // outlives every thread
        return *live;
    }
};

} // namespace

// The GET's events on the thread: the body goes to the file and its digest,
// the counts to the window.
class TIndyInAThread::TWork final : public HttpTransfer {
public:
    // digest has seen the resumeFrom bytes already in the file.
    TWork(TIndyInAThread& thread, QFile& file, qint64 resumeFrom, TSha256& digest)
        : FThread(thread), FFile(file), FResumeFrom(resumeFrom), FDigest(digest) {}

    void ResponseStarted(long, qint64, bool partial) override
    {
        // A whole body in answer to a range request starts the file afresh.
        if (!partial && FResumeFrom > 0) {
            // A plain 200 answer to a range request would duplicate the bytes already written and
            // hashed, so both the file and the digest start over.
            if (!FFile.resize(0) || !FFile.seek(0))
                throw EVorqError(QStringLiteral("Nie można zapisać pliku: %1").arg(FFile.fileName()));
            FDigest = TSha256();
        }
    }
    void BodyData(const char* data, std::size_t size) override
    {
        if (FFile.write(data, qint64(size)) != qint64(size))
            throw EVorqError(QStringLiteral("Nie można zapisać pliku: %1").arg(FFile.fileName()));
        FDigest.Update(data, size);
    }
    void WorkBegin(qint64 expected) override { FThread.OnWorkBegin(expected); }
    void Work(qint64 done) override { FThread.OnWork(done); }
    void WorkEnd() override { FThread.OnWorkEnd(); }
    // Tracks the shared flag, so TerminateAll stops every download, not only this one.
    bool Cancelled() override { return FThread.Terminated(); }

private:
    TIndyInAThread& FThread;
    QFile& FFile;
    qint64 FResumeFrom;
    TSha256& FDigest;
};

namespace {

// Digest of the first size bytes of file (open for reading); the file
// position is left at size.
bool DigestOfStart(QFile& file, qint64 size, TSha256& digest)
{
    if (!file.seek(0))
        return false;
    // Reads in 1 MiB chunks: a 2.5 MiB file takes reads of 1, 1 and 0.5 MiB. A short or failed
    // read before size bytes gives false.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const qint64 got = file.read(buffer.data(), std::min<qint64>(left, buffer.size()));
        if (got <= 0)
            return false;
        digest.Update(buffer.constData(), std::size_t(got));
        left -= got;
    }
    return file.pos() == size;
}

} // namespace

TIndyInAThread::TIndyInAThread(const QString& URL_, const QString& LocalFilename_, int UniqueID_,
                               TWindowHandle HandleToPostTo_, TNotifyEvent fOnComplete)
    : UniqueID(UniqueID_), URL(URL_), LocalFilename(LocalFilename_), HandleToPostTo(HandleToPostTo_),
      FOnTerminate(std::move(fOnComplete)), HTTPClientInsideAThread(std::make_unique<HttpClient>())
{
    ApplyUpdateClientHeaders(*HTTPClientInsideAThread);
    {
        TLiveThreads& live = TLiveThreads::Get();
        std::lock_guard<std::mutex> guard(live.Lock);
        ++live.Count;
    }
    try {
        std::thread([this] {
            Execute();
            // The callback is moved out before delete this because the member goes with the
            // object. It then runs after the object is freed, and Ended comes last, so
            // TerminateAll sees the count drop only once the callback has returned.
            TNotifyEvent onTerminate = std::move(FOnTerminate);
            delete this;
            if (onTerminate)
                onTerminate();
            Ended();
        }).detach();
    } catch (...) {
        Ended();
        throw;
    }
}

void TIndyInAThread::Ended()
{
    TLiveThreads& live = TLiveThreads::Get();
    std::lock_guard<std::mutex> guard(live.Lock);
    --live.Count;
    live.Changed.notify_all();
}

TIndyInAThread::~TIndyInAThread() = default;

bool TIndyInAThread::TerminateAll(int timeoutMs)
{
    TLiveThreads& live = TLiveThreads::Get();
    live.TerminateAll = true;
    std::unique_lock<std::mutex> guard(live.Lock);
    return live.Changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return live.Count == 0; });
}

int TIndyInAThread::RunningCount()
{
    TLiveThreads& live = TLiveThreads::Get();
    std::lock_guard<std::mutex> guard(live.Lock);
    return live.Count;
}

bool TIndyInAThread::Terminated() const
{
    return TLiveThreads::Get().TerminateAll.load();
}

void TIndyInAThread::Post(int message, qint64 lParam) const
{
    // Only the low 32 bits of lParam travel: 5 GiB (5368709120) arrives as 1073741824.
    TWindowHandles::PostMessage(HandleToPostTo, new TDownloadMessage(message, UniqueID, qint32(quint32(lParam))));
}

void TIndyInAThread::Failed(const QString& cause) const
{
    // The address may carry a user name and password: only the file is named.
    qCWarning(lcDownload) << "download to" << LocalFilename << "failed:" << (cause.isEmpty() ? QStringLiteral("?") : cause);
    TWindowHandles::PostMessage(HandleToPostTo, new TDownloadMessage(WM_DOWNLOAD_FAILED, UniqueID, 0, cause));
}

void TIndyInAThread::Execute()
{
    QFile file(LocalFilename);
    try {
        if (!QDir().mkpath(QFileInfo(LocalFilename).absolutePath()))
            throw EVorqError(QStringLiteral("Nie można utworzyć folderu: %1").arg(QFileInfo(LocalFilename).absolutePath()));
        qint64 resumeFrom = 0;
        TSha256 digest;
        // Drops any digest recorded for this path before the file changes, so a failed run leaves
        // no earlier digest standing for it.
        TDownloadDigests::Forget(LocalFilename);
        // An existing file is resumed: its bytes are hashed first, and the GET asks for the rest
        // from resumeFrom on.
        if (file.exists()) {
            if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered) || !DigestOfStart(file, file.size(), digest))
                throw EVorqError(QStringLiteral("Nie można otworzyć pliku: %1").arg(LocalFilename));
            resumeFrom = file.size();
        } else if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            throw EVorqError(QStringLiteral("Nie można utworzyć pliku: %1").arg(LocalFilename));
        }
        ShowProgress = true;
        TWork work(*this, file, resumeFrom, digest);
        HTTPClientInsideAThread->Get(URL, resumeFrom, work);
        if (!file.flush())
            throw EVorqError(QStringLiteral("Nie można zapisać pliku: %1").arg(LocalFilename));
        file.close();
        // Recorded only after the whole body was flushed and the file closed.
        TDownloadDigests::Record(LocalFilename, digest.Final());
        Post(WM_DOWNLOAD_DONE, 0);
    } catch (const EUserCancelledDownloadException&) {
        file.close();
        Post(WM_DOWNLOAD_FAILED, 0);
    } catch (const EVorqError& error) {
        file.close();
        Failed(error.Message());
    } catch (const std::exception& error) {
        file.close();
        Failed(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        file.close();
        Failed(QString());
    }
    // Guarded so nothing thrown while freeing the client escapes the thread function, where an
    // uncaught exception would end the process.
    try {
        HTTPClientInsideAThread.reset();
    } catch (...) {
    }
    ShowProgress = false;
}

void TIndyInAThread::OnWorkBegin(qint64 expected)
{
    if (Terminated())
        throw EUserCancelledDownloadException();
    if (ShowProgress) {
        fWorkCountMax = expected;
        Post(WM_DOWNLOAD_BEGIN, expected);
    }
}

void TIndyInAThread::OnWork(qint64 done)
{
    // A cancel that comes once all expected bytes have arrived is ignored, so the download
    // completes. fWorkCountMax is set only while ShowProgress is true.
    if (Terminated() && done < fWorkCountMax)
        throw EUserCancelledDownloadException();
    if (ShowProgress) {
        fWorkDone = done;
        Post(WM_DOWNLOAD_PROGRESS, done);
    }
}

void TIndyInAThread::OnWorkEnd()
{
    if (ShowProgress)
        Post(WM_DOWNLOAD_END, 0);
}

} // namespace vorq
