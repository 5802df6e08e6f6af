#include "download_thread.h"

#include "download_logging.h"
#include "http_client.h"
#include "sha256_digest.h"
#include "update_http_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>

namespace vorq {

Q_LOGGING_CATEGORY(lcDownload, "vorq.download")

namespace {

// Threads whose body has begun and not yet returned.
std::atomic<int> RunningThreads{0};

} // namespace

// The GET's events on the thread: the body goes to the file and its digest,
// the counts to the signals.
class TIndyInAThread::TWork final : public HttpTransfer {
public:
    // digest has seen the resumeFrom bytes already in the file.
    TWork(TIndyInAThread& thread, QFile& file, qint64 resumeFrom, TSha256OnThread& digest)
        : FThread(thread), FFile(file), FResumeFrom(resumeFrom), FDigest(digest)
    {}

    void ResponseStarted(long, qint64, bool partial) override
    {
        // A whole body in answer to a range request starts the file afresh.
        if (!partial && FResumeFrom > 0) {
            if (!FFile.resize(0) || !FFile.seek(0))
                throw EVorqError(QStringLiteral("Nie można zapisać pliku: %1").arg(FFile.fileName()));
            FDigest.Reset();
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
    // A cancel seen between the work events ends the GET the same way.
    bool Cancelled() override
    {
        if (FThread.Terminated())
            throw EUserCancelledDownloadException();
        return false;
    }

private:
    TIndyInAThread& FThread;
    QFile& FFile;
    qint64 FResumeFrom;
    TSha256OnThread& FDigest;
};

namespace {

// Digest of the first size bytes of file (open for reading); the file
// position is left at size.
bool DigestOfStart(QFile& file, qint64 size, TSha256OnThread& digest)
{
    if (!file.seek(0))
        return false;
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

TIndyInAThread::TIndyInAThread(const QString& URL_, const QString& LocalFilename_, int UniqueID_, QObject* parent)
    : QThread(parent), UniqueID(UniqueID_), URL(URL_), LocalFilename(LocalFilename_),
      HTTPClientInsideAThread(std::make_unique<HttpClient>())
{
    ApplyUpdateClientHeaders(*HTTPClientInsideAThread);
}

TIndyInAThread::~TIndyInAThread()
{
    CancelAndWait();
}

void TIndyInAThread::CancelAndWait()
{
    Cancel();
    wait();
}

int TIndyInAThread::RunningCount()
{
    return RunningThreads.load();
}

void TIndyInAThread::run()
{
    ++RunningThreads;
    Execute();
    --RunningThreads;
}

void TIndyInAThread::Failed(const QString& cause)
{
    // An empty cause stands for a cancel: a failure always names one.
    const QString text = cause.isEmpty() ? QStringLiteral("Nieznany błąd pobierania.") : cause;
    // The address may carry a user name and password: only the file is named.
    qCWarning(lcDownload) << "download to" << LocalFilename << "failed:" << text;
    emit DownloadFailed(UniqueID, text);
}

void TIndyInAThread::Execute()
{
    QFile file(LocalFilename);
    try {
        if (!QDir().mkpath(QFileInfo(LocalFilename).absolutePath()))
            throw EVorqError(
                QStringLiteral("Nie można utworzyć folderu: %1").arg(QFileInfo(LocalFilename).absolutePath()));
        qint64 resumeFrom = 0;
        TSha256OnThread digest; // hashed beside the download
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
        const qint64 size = file.size();
        file.close();
        emit DownloadDone(UniqueID, size, digest.Final());
    } catch (const EUserCancelledDownloadException&) {
        file.close();
        emit DownloadFailed(UniqueID, QString());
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
    HTTPClientInsideAThread.reset();
    ShowProgress = false;
}

void TIndyInAThread::OnWorkBegin(qint64 expected)
{
    if (Terminated())
        throw EUserCancelledDownloadException();
    if (ShowProgress) {
        fWorkCountMax = expected;
        emit DownloadBegin(UniqueID, expected);
    }
}

void TIndyInAThread::OnWork(qint64 done)
{
    if (Terminated() && done < fWorkCountMax)
        throw EUserCancelledDownloadException();
    if (ShowProgress) {
        fWorkDone = done;
        emit DownloadProgress(UniqueID, done);
    }
}

void TIndyInAThread::OnWorkEnd()
{
    if (ShowProgress)
        emit DownloadEnd(UniqueID);
}

} // namespace vorq
