#include "loading_progress_bar.h"

#include <QAbstractAnimation>

namespace vorq {

QString TLoadingProgressBar::text() const
{
    if (minimum() == 0 && maximum() == 0)
        return format();
    return QProgressBar::text();
}

void TLoadingProgressBar::SetBusy(bool busy)
{
    setRange(0, busy ? 0 : 100);
    if (busy)
        return;
    // The style starts its animation for the busy state and stops it only
    // when it draws a position above the minimum: at 0 it would run, and
    // repaint, for as long as the bar exists. The style's animations are
    // children of the bar and leave the style's records when deleted.
    for (QAbstractAnimation* animation : findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly))
        delete animation;
}

bool TLoadingProgressBar::Animating() const
{
    for (const QAbstractAnimation* animation : findChildren<QAbstractAnimation*>(Qt::FindDirectChildrenOnly))
        if (animation->state() == QAbstractAnimation::Running)
            return true;
    return false;
}

} // namespace vorq
