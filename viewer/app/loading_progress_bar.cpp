#include "loading_progress_bar.h"

namespace vorq {

QString TLoadingProgressBar::text() const
{
    if (minimum() == 0 && maximum() == 0)
        return format();
    return QProgressBar::text();
}

} // namespace vorq
