#pragma once
// The status bar's progress bar: its text shows in the busy (marquee) state
// too, where a plain progress bar draws none, and leaving that state ends the
// style's busy animation, which the style would otherwise keep running.

#include <QProgressBar>

namespace vorq {

class TLoadingProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    QString text() const override;

    // Busy (marquee) or a position of 0..100.
    void SetBusy(bool busy);
    // Whether a style animation still runs on the bar.
    bool Animating() const;
};

} // namespace vorq
