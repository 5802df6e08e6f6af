#pragma once
// The status bar's progress bar: its text shows in the busy (marquee) state
// too, where a plain progress bar draws none.

#include <QProgressBar>

namespace vorq {

class TLoadingProgressBar : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    QString text() const override;
};

} // namespace vorq
