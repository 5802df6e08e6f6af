#pragma once
// The download window: starts the download thread, shows progress, speed and
// time left, then checks and unpacks the archive into a new private folder
// and closes with QDialog::Accepted; the unpack folder is then the caller's.
// Any other result means no update, and the window removes what it wrote.

#include "download_prompts.h"
#include "update_unpacker.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vorq {

class TIndyInAThread;

class TFrmDownloadUpdate : public QDialog {
    Q_OBJECT

public:
    // The modal result of the cancel button.
    static constexpr int mrAbort = 3;

    // prompts: null for message boxes on the screen.
    explicit TFrmDownloadUpdate(TDownloadPrompts* prompts = nullptr, QWidget* parent = nullptr);
    ~TFrmDownloadUpdate() override;

    // What the authenticity check compares the archive with.
    void SetUpdateIdentity(const QString& appName, const QDateTime& installedRelease);
    // Lets the caller adjust the unpacker (tests: trusted keys).
    void SetUnpackerSetup(std::function<void(TUpdateUnpacker&)> setup) { FUnpackerSetup = std::move(setup); }

    // Starts the download; the window owns its thread and, when it closes
    // or goes, cancels what still runs and waits for it.
    void CreateThread(const QString& AURL);
    // Null before CreateThread.
    const TIndyInAThread* DownloadThread() const { return FIndyThread.get(); }

    // The unpack folder, with a trailing "/"; valid after the result OK.
    const QString& TempFolder() const { return FTempFolder; }
    const QString& TempFile() const { return FTempFile; }
    bool Done() const { return FDone; }
    // The archive was refused as not newer than the installed release: the
    // installed program already holds it.
    bool RefusedAsNotNewer() const { return FRefusedAsNotNewer; }

    // The controls, for tests.
    QLabel* lblTitle = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblEstimated = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblSpeed = nullptr;
    QPushButton* Button1 = nullptr;
    QTimer* Timer = nullptr;

    // The progress bar's range and position in bytes, as the download
    // reports them (the bar itself shows them clamped and scaled to its range).
    qint64 BarMaximum() const { return FBarMax; }
    qint64 BarPosition() const { return FBarPos; }

    // The one-second tick: speed and time left.
    void TimerTimer();
    // The time left from the bar's range and position and the milliseconds
    // since the body began; position is not 0.
    static std::int64_t SecondsLeft(qint64 maximum, qint64 position, qint64 elapsedMs);

public slots:
    // The download thread's reports, queued in the order it sends them; the
    // end of the body needs nothing.
    void OnDownloadBegin(qint64 expected);
    void OnDownloadProgress(qint64 done);
    // digest: the archive's, as the download took it.
    void OnDownloadDone(const std::optional<TFileDigest>& digest = std::nullopt);
    // The cause, when known, follows the fixed text on its own line.
    void OnDownloadFailed(const QString& cause = QString());

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Button1Click();
    bool FormCloseQuery();
    // Cancels a download still under way and waits for its thread; its
    // reports still queued are dropped.
    void StopDownload();
    // Removes the archive and the unpack folder of a road that ends here.
    void RemoveLeftovers();
    // Closes the cancel question left open when the unpacking has ended.
    void WithdrawCancelQuestion();
    void Unpack();
    // Runs work on a thread of its own while the window's events go on;
    // rethrows what it raised.
    void RunOffTheWindowThread(const std::function<void()>& work);
    void PlaceValueColumn();
    void SetBar(qint64 maximum, qint64 position);

    TDownloadPrompts* FPrompts;
    std::unique_ptr<TDownloadPrompts> FOwnPrompts;
    QFrame* Panel1 = nullptr;

    QDateTime FStartDownload;
    qint64 FTimerLastVal = 0;
    QString FTempFile;
    bool FDone = false;
    bool FRefusedAsNotNewer = false;
    bool FUnpacking = false;
    bool FCloseRequested = false; // while unpacking
    bool FAsking = false;         // the cancel question is open
    std::optional<TFileDigest> FArchiveDigest;
    std::unique_ptr<TIndyInAThread> FIndyThread;
    bool FListening = false; // the window takes the thread's reports
    QString FTempFolder;
    QString FURL;
    QString FAppName;
    QDateTime FInstalledRelease;
    std::function<void(TUpdateUnpacker&)> FUnpackerSetup;
    qint64 FBarMax = 100;
    qint64 FBarPos = 0;
    int FCloseResult = QDialog::Rejected;
};

} // namespace vorq
