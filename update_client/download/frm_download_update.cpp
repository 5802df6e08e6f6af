/*
 * Downloads one address into a temporary file on a TIndyInAThread, shows the progress, speed and
 * time left, and on success unpacks the archive off the window thread, then closes with OK. The
 * thread's signals arrive queued and are dropped once FListening is false; StopDownload clears it
 * before cancelling and waiting, so a stale report never reaches the window. A close asks the
 * prompts to confirm unless the update is done, and a close during unpacking is deferred through
 * FCloseRequested. Any close or destruction before success removes the temporary archive and
 * unpack folder.
 */
#include "frm_download_update.h"

#include "archive_password.h"
#include "download_logging.h"
#include "download_thread.h"
#include "parallel_work.h"
#include "update_client_routines.h"
#include "update_unpacker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <climits>
#include <cmath>
#include <exception>

namespace vorq {

namespace {

// Labels are placed by absolute position; the minimum width of 280 leaves room for later text
// until PlaceValueColumn sizes the caption and value labels exactly.
QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->setMinimumWidth(280);
    return label;
}

} // namespace

TFrmDownloadUpdate::TFrmDownloadUpdate(TDownloadPrompts* prompts, QWidget* parent)
    : QDialog(parent,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      FPrompts(prompts)
{
    // Without prompts from the caller the window owns message-box prompts, and FPrompts points
    // into FOwnPrompts so both live as long as the window.
    if (!FPrompts) {
        FOwnPrompts = std::make_unique<TMessageBoxDownloadPrompts>();
        FPrompts = FOwnPrompts.get();
    }
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(435, 162);
    setWindowIcon(QApplication::windowIcon());
    // The window takes the button colour, while the white Panel1 covers only the top 123 pixels,
    // leaving the strip under it for the cancel button.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 435, 123);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    Panel1->setAutoFillBackground(true);

    lblTitle = MakeLabel(Panel1, 13, 14, QStringLiteral("Trwa aktualizacja programu"));
    QFont titleFont = font;
    titleFont.setPixelSize(15);
    lblTitle->setFont(titleFont);
    lblTitle->setMinimumWidth(Panel1->width() - 13 - 2); // room for the longest progress text
    QPalette hot = lblTitle->palette();
    hot.setColor(QPalette::WindowText, hot.color(QPalette::Link));
    lblTitle->setPalette(hot);

    ProgressBar = new QProgressBar(Panel1);
    ProgressBar->setGeometry(14, 42, 404, 17);
    ProgressBar->setTextVisible(false);
    SetBar(FBarMax, FBarPos);
    Label1 = MakeLabel(Panel1, 13, 73, QStringLiteral("Pozostały czas:"));
    lblEstimated = MakeLabel(Panel1, 136, 72);
    Label2 = MakeLabel(Panel1, 14, 91, QStringLiteral("Prędkość pobierania:"));
    lblSpeed = MakeLabel(Panel1, 136, 91);
    // Must run after all four labels exist, since it measures the captions and moves the values.
    PlaceValueColumn();

    Button1 = new QPushButton(QStringLiteral("Anuluj"), this);
    Button1->setGeometry(352, 129, 75, 25);
    // Without auto-default, focusing the button does not make Enter press it.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    Timer = new QTimer(this);
    // The speed shown is the byte count gained since the last tick, so the one-second interval
    // makes it a per-second figure.
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();

    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrmDownloadUpdate::~TFrmDownloadUpdate()
{
    // The thread is cancelled and waited for before any member goes, so no queued signal reaches a
    // half-destroyed window.
    StopDownload();
    if (!FDone)
        RemoveLeftovers();
}

void TFrmDownloadUpdate::PlaceValueColumn()
{
    // The values keep their column unless a caption, in the font at hand,
    // reaches into it; then the column moves right of the wider caption.
    constexpr int gap = 6;
    int valueLeft = 136;
    for (QLabel* caption : {Label1, Label2}) {
        const int width = caption->fontMetrics().horizontalAdvance(caption->text()) + 2;
        caption->setMinimumWidth(0);
        caption->resize(width, caption->fontMetrics().height() + 2);
        // Example: a caption at x 14 measuring 130 wide gives 14 + 130 + 6 = 150, so both values
        // move from 136 to 150.
        valueLeft = std::max(valueLeft, caption->x() + width + gap);
    }
    for (QLabel* value : {lblEstimated, lblSpeed}) {
        value->setMinimumWidth(0);
        // Values stretch to 13 pixels short of the panel's right edge, the same margin the title
        // keeps.
        value->setGeometry(valueLeft, value->y(), Panel1->width() - 13 - valueLeft, value->fontMetrics().height() + 2);
    }
}

void TFrmDownloadUpdate::keyPressEvent(QKeyEvent* event)
{
    // Only the button and the close box ask to cancel.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape is swallowed here; passed on, QDialog would treat it as reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmDownloadUpdate::SetUpdateIdentity(const QString& appName, const QDateTime& installedRelease)
{
    FAppName = appName;
    FInstalledRelease = installedRelease;
}

void TFrmDownloadUpdate::CreateThread(const QString& AURL)
{
    // Any earlier thread is silenced and waited for before it is replaced; FListening is set again
    // only once the new thread exists.
    StopDownload();
    FDone = false;
    FCloseRequested = false;
    FURL = AURL;
    FTempFile = MakeTempFileName();
    // The tag is always 0 and the handlers ignore it, since only one thread is listened to at a
    // time.
    FIndyThread = std::make_unique<TIndyInAThread>(AURL, FTempFile, 0);
    FListening = true;
    // Queued, the handlers run on the window thread rather than on the download thread.
    const auto queued = Qt::QueuedConnection;
    connect(
        FIndyThread.get(), &TIndyInAThread::DownloadBegin, this,
        [this](int, qint64 expected) {
            // A signal already queued when StopDownload ran is dropped here.
            if (FListening)
                OnDownloadBegin(expected);
        },
        queued);
    connect(
        FIndyThread.get(), &TIndyInAThread::DownloadProgress, this,
        [this](int, qint64 done) {
            if (FListening)
                OnDownloadProgress(done);
        },
        queued);
    connect(
        FIndyThread.get(), &TIndyInAThread::DownloadDone, this,
        [this](int, qint64 size, const QByteArray& sha256) {
            if (FListening)
                OnDownloadDone(TFileDigest{size, sha256});
        },
        queued);
    connect(
        FIndyThread.get(), &TIndyInAThread::DownloadFailed, this,
        [this](int, const QString& cause) {
            if (FListening)
                OnDownloadFailed(cause);
        },
        queued);
    FIndyThread->Start();
}

void TFrmDownloadUpdate::StopDownload()
{
    FListening = false;
    if (FIndyThread)
        FIndyThread->CancelAndWait();
}

void TFrmDownloadUpdate::SetBar(qint64 maximum, qint64 position)
{
    FBarMax = maximum;
    FBarPos = position;
    if (maximum <= 0) {
        // No length from the server: an empty bar (a range of 0 to 0 would be the busy bar).
        ProgressBar->setRange(0, 1);
        ProgressBar->setValue(0);
        return;
    }
    // The bar counts in int: a size beyond its range is shown in larger steps.
    int shift = 0;
    // Example: 5 GiB is 5368709120, above INT_MAX; one shift still exceeds it, two give
    // 1342177280, so the bar counts in steps of 4 bytes.
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    ProgressBar->setRange(0, int(maximum >> shift));
    // The position is clamped into 0..maximum first, so the value never passes the range.
    ProgressBar->setValue(int(std::clamp<qint64>(position, 0, maximum) >> shift));
}

void TFrmDownloadUpdate::OnDownloadBegin(qint64 expected)
{
    FStartDownload = QDateTime::currentDateTime();
    // Only the maximum changes; the position already shown is kept.
    SetBar(expected, FBarPos);
    lblTitle->setText(QStringLiteral("Trwa pobieranie aktualizacji..."));
}

void TFrmDownloadUpdate::OnDownloadProgress(qint64 done)
{
    // The text uses FBarPos as it stands, before SetBar below stores done.
    lblTitle->setText(QStringLiteral("Trwa pobieranie aktualizacji... (") + FormatByteSize(1, FBarPos) +
                      QStringLiteral(" z ") + FormatByteSize(1, FBarMax) + QStringLiteral(")"));
    SetBar(FBarMax, done);
}

void TFrmDownloadUpdate::OnDownloadDone(const std::optional<TFileDigest>& digest)
{
    // Stopping the timer freezes the last speed and time-left texts.
    Timer->stop();
    FArchiveDigest = digest;
    try {
        // A successful Unpack closes the window itself, so the handling below is skipped.
        Unpack();
        return;
    } catch (const EUpdateNotNewer& error) {
        // A not-newer archive is reported like any other error but also recorded in
        // FRefusedAsNotNewer.
        FRefusedAsNotNewer = true;
        FPrompts->ShowError(this, error.Message());
    } catch (const EVorqError& error) {
        FPrompts->ShowError(this, error.Message());
    } catch (const std::exception& error) {
        FPrompts->ShowError(this, QString::fromLocal8Bit(error.what()));
    }
    // A close asked for while unpacking now takes the usual road.
    if (FCloseRequested) {
        FCloseRequested = false;
        close();
    }
}

void TFrmDownloadUpdate::OnDownloadFailed(const QString& cause)
{
    QString text = QStringLiteral("Wystąpił błąd w pobieraniu aktualizacji.");
    // After a cancel the cause is empty and only the general text is shown.
    if (!cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    FPrompts->ShowError(this, text);
}

void TFrmDownloadUpdate::TimerTimer()
{
    // Example: 3000000 bytes now and 2000000 at the last tick shows a speed of 1000000.
    lblSpeed->setText(FormatTransferSpeed(FBarPos - FTimerLastVal));
    FTimerLastVal = FBarPos;
    // No estimate before the first byte, which also keeps SecondsLeft from dividing by zero.
    if (FBarPos == 0)
        return;
    const qint64 elapsed = FStartDownload.isValid() ? FStartDownload.msecsTo(QDateTime::currentDateTime()) : 0;
    lblEstimated->setText(FormatDuration(SecondsLeft(FBarMax, FBarPos, elapsed)));
}

std::int64_t TFrmDownloadUpdate::SecondsLeft(qint64 maximum, qint64 position, qint64 elapsedMs)
{
    // Example: maximum 10000000, position 2000000, 4000 ms elapsed: 8000000 × 0.002 ms = 16000 ms,
    // giving 16 seconds.
    const double seconds = double(maximum - position) * (double(elapsedMs) / double(position)) / 1000.0;
    return std::int64_t(std::nearbyint(seconds)); // halves to even
}

void TFrmDownloadUpdate::Button1Click()
{
    // The button asks for mrAbort as the result; the close box and reject leave Rejected.
    FCloseResult = mrAbort;
    close();
}

void TFrmDownloadUpdate::reject()
{
    // Routed through close so closeEvent's confirmation applies instead of QDialog hiding the
    // window at once.
    close();
}

bool TFrmDownloadUpdate::FormCloseQuery()
{
    if (FDone)
        return true;
    // FAsking lets WithdrawCancelQuestion dismiss boxes only while this question is open.
    FAsking = true;
    const bool yes = FPrompts->ConfirmCancel(this);
    FAsking = false;
    return yes;
}

void TFrmDownloadUpdate::closeEvent(QCloseEvent* event)
{
    // The wanted result is taken and reset at once, so a refused close leaves no mrAbort behind
    // for a later close.
    const int wanted = FCloseResult;
    FCloseResult = QDialog::Rejected;
    if (FUnpacking) {
        // The download is over and nothing asks about it: the end of the
        // unpacking closes the window with OK (after a failure, the close
        // takes the usual road).
        FCloseRequested = true;
        event->ignore();
        return;
    }
    // The archive may finish unpacking while the question is open; its end
    // withdraws the question and the window closes with OK.
    if (!FormCloseQuery() && !FDone) {
        event->ignore();
        return;
    }
    event->accept();
    // Once accepted, the thread is stopped before leftovers are removed, so the file is no longer
    // being written.
    StopDownload();
    if (!FDone)
        RemoveLeftovers();
    // Success always closes with Accepted, whatever result the close asked for.
    done(FDone ? QDialog::Accepted : wanted);
}

void TFrmDownloadUpdate::RemoveLeftovers()
{
    // A later run downloads afresh under a new name: nothing here is used again.
    if (!FTempFile.isEmpty() && QFile::exists(FTempFile) && !QFile::remove(FTempFile))
        qCWarning(lcDownload) << "cannot remove the archive" << FTempFile;
    if (!FTempFolder.isEmpty()) {
        // FTempFolder keeps a trailing slash; the folder itself is named without it.
        const QString folder = FTempFolder.chopped(1);
        try {
            // A failed removal is only logged, so the signature file is still removed after it.
            DeleteFolderTree(folder);
        } catch (const EVorqError& error) {
            qCWarning(lcDownload) << "unpack folder not removed:" << error.Message();
        }
        const QString signature = TUpdateUnpacker::SignatureFileOf(folder);
        if (QFile::exists(signature) && !QFile::remove(signature))
            qCWarning(lcDownload) << "cannot remove" << signature;
    }
}

void TFrmDownloadUpdate::WithdrawCancelQuestion()
{
    if (!FAsking)
        return;
    // Answering No makes the pending close query return false; closeEvent then sees FDone and
    // closes anyway.
    for (QMessageBox* box : findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly))
        box->done(QMessageBox::No);
}

void TFrmDownloadUpdate::Unpack()
{
    lblTitle->setText(windowTitle());
    try {
        FTempFolder = MakePrivateTempSubfolder(QStringLiteral("vorq_")) + QLatin1Char('/');
    } catch (const EVorqError& error) {
        qCWarning(lcDownload) << "temporary folder not made:" << error.Message();
        QString base;
        try {
            base = PrivateTempFolder();
        } catch (const EVorqError& inner) {
            qCWarning(lcDownload) << "private temporary folder unknown:" << inner.Message();
        }
        // When the folder cannot be made, the message still names where it was wanted; the base is
        // empty if the private folder is unknown.
        FTempFolder = base + QStringLiteral("/vorq_XXXXXX/");
        throw EVorqError(QStringLiteral("Nie można utworzyć wymaganego folderu tymczasowego: ") + FTempFolder);
    }

    TUpdateUnpackJob job;
    job.ArchiveFile = FTempFile;
    job.ArchiveDigest = FArchiveDigest;
    job.ArchiveUrl = FURL;
    job.AppName = FAppName;
    job.InstalledRelease = FInstalledRelease;
    const TArchivePassword password = ReadArchivePassword();
    job.Password = password.Password;
    job.PasswordNote = password.StoreUnreadable;
    job.Folder = FTempFolder.chopped(1);
    TUpdateUnpacker unpacker(job);
    // An optional hook may adjust the unpacker before it runs.
    if (FUnpackerSetup)
        FUnpackerSetup(unpacker);

    // A range of 0 to 0 is the busy bar; repaint draws it before the long work starts.
    ProgressBar->setRange(0, 0);
    repaint();
    // The downloaded archive is removed when Unpack is left, whether by success or by an
    // exception.
    struct TDeleteArchive {
        QString File;
        ~TDeleteArchive() { QFile::remove(File); }
    } deleteArchive{FTempFile};
    {
        // FUnpacking is true for exactly the run and is reset even when Run throws, so closeEvent
        // defers closes only meanwhile.
        struct TUnpacking {
            bool& Flag;
            explicit TUnpacking(bool& flag) : Flag(flag) { Flag = true; }
            ~TUnpacking() { Flag = false; }
        } unpacking(FUnpacking);
        RunOffTheWindowThread([&unpacker] { unpacker.Run(); });
    }

    // From here a close needs no confirmation, and a deferred close request is dropped because
    // this close replaces it.
    FDone = true;
    FCloseRequested = false;
    WithdrawCancelQuestion();
    FCloseResult = QDialog::Accepted;
    close();
}

void TFrmDownloadUpdate::RunOffTheWindowThread(const std::function<void()>& work)
{
    // The signature fetch, the hashing and the unpacking take a while: the
    // window keeps answering meanwhile.
    QEventLoop loop;
    TWorkOnThread worker([&work, &loop] {
        // The quit is posted even when work throws, and queued, so it takes effect inside
        // loop.exec even if the work ends before the loop starts.
        struct TQuitLoop {
            QEventLoop& Loop;
            ~TQuitLoop() { QMetaObject::invokeMethod(&Loop, &QEventLoop::quit, Qt::QueuedConnection); }
        } quit{loop};
        work();
    });
    loop.exec();
    worker.Wait(); // at once, unless the application quit the loop early
}

} // namespace vorq
