#pragma once
// The download thread: fetches one address into a file and reports to a
// window only by posted messages (download_messages.h). It starts at the end
// of its constructor and frees itself when its work ends; the creator keeps
// no duty towards it and must not touch it afterwards.

#include "vorq_error.h"
#include "window_handles.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace vorq {

class HttpClient;

class EUserCancelledDownloadException : public EVorqError {
public:
    EUserCancelledDownloadException() : EVorqError(QStringLiteral("Asked to disconnect by software")) {}
};

class TIndyInAThread {
public:
    using TNotifyEvent = std::function<void()>;

    TIndyInAThread(const QString& URL_, const QString& LocalFilename_, int UniqueID_,
                   TWindowHandle HandleToPostTo_, TNotifyEvent fOnComplete);

    // Asks every running download thread to end and waits up to timeoutMs
    // for them; true when none is left. For the end of the process.
    static bool TerminateAll(int timeoutMs);
    static int RunningCount();

    const int UniqueID;
    const QString URL;
    const QString LocalFilename;

private:
    class TWork;
    ~TIndyInAThread();
    // Counts the thread out of the running ones.
    static void Ended();
    void Execute();
    bool Terminated() const;
    void Post(int message, qint64 lParam) const;
    // Logs the failure and tells the window with its cause.
    void Failed(const QString& cause) const;
    void OnWorkBegin(qint64 expected);
    void OnWork(qint64 done);
    void OnWorkEnd();

    std::atomic<bool> ShowProgress{false};
    qint64 fWorkCountMax = 0;
    qint64 fWorkDone = 0;
    const TWindowHandle HandleToPostTo;
    TNotifyEvent FOnTerminate;
    std::unique_ptr<HttpClient> HTTPClientInsideAThread;
};

} // namespace vorq
