#pragma once
// The download thread: fetches one address into a file and reports by
// signals that carry the caller's tag; connect them queued. Start() runs the
// download; Cancel() asks this download alone to stop; the destructor cancels
// what still runs and waits for the thread, so the owner never leaves it
// running.

#include "vorq_error.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace vorq {

class HttpClient;

class EUserCancelledDownloadException : public EVorqError {
public:
    EUserCancelledDownloadException() : EVorqError(QStringLiteral("Asked to disconnect by software")) {}
};

class TIndyInAThread : public QThread {
    Q_OBJECT

public:
    TIndyInAThread(const QString& URL_, const QString& LocalFilename_, int UniqueID_, QObject* parent = nullptr);
    ~TIndyInAThread() override;

    void Start() { start(); }
    // Ends a GET under way with a failure; from any thread.
    void Cancel() { requestInterruption(); }
    // Cancels and waits until the thread has ended.
    void CancelAndWait();

    // The download threads of the process that have started and not yet ended.
    static int RunningCount();

    const int UniqueID;
    const QString URL;
    const QString LocalFilename;

signals:
    // expected: -1 when the server sends no length.
    void DownloadBegin(int uniqueId, qint64 expected);
    void DownloadProgress(int uniqueId, qint64 done);
    void DownloadEnd(int uniqueId);
    // The file's size and SHA-256, taken while the bytes arrived.
    void DownloadDone(int uniqueId, qint64 size, const QByteArray& sha256);
    // cause: empty after a cancel.
    void DownloadFailed(int uniqueId, const QString& cause);

protected:
    void run() override;

private:
    class TWork;
    void Execute();
    bool Terminated() const { return isInterruptionRequested(); }
    // Logs the failure and reports it with its cause (one of its own when
    // the failure names none).
    void Failed(const QString& cause);
    void OnWorkBegin(qint64 expected);
    void OnWork(qint64 done);
    void OnWorkEnd();

    std::atomic<bool> ShowProgress{false};
    qint64 fWorkCountMax = 0;
    qint64 fWorkDone = 0;
    std::unique_ptr<HttpClient> HTTPClientInsideAThread;
};

} // namespace vorq
