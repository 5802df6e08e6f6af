#pragma once
// The messages the download thread posts to its window, as Qt events:
// WParam is the caller's tag, LParam a byte count in its low 32 bits, Cause
// the reason of a failed download.

#include <QEvent>
#include <QString>

namespace vorq {

constexpr int WM_USER = QEvent::User;
constexpr int WM_DOWNLOAD_BEGIN = WM_USER + 100;
constexpr int WM_DOWNLOAD_PROGRESS = WM_USER + 101;
constexpr int WM_DOWNLOAD_END = WM_USER + 102;
constexpr int WM_DOWNLOAD_DONE = WM_USER + 103;
constexpr int WM_DOWNLOAD_FAILED = WM_USER + 104;

class TDownloadMessage : public QEvent {
public:
    TDownloadMessage(int message, qintptr wParam, qint32 lParam, const QString& cause = QString())
        : QEvent(static_cast<QEvent::Type>(message)), WParam(wParam), LParam(lParam), Cause(cause) {}
    TDownloadMessage* clone() const override { return new TDownloadMessage(*this); }

    const qintptr WParam;
    const qint32 LParam;
    const QString Cause;
};

} // namespace vorq
