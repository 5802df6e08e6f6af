#include "root_guarded.h"

namespace vorq {

bool IsRootGuarded(const QFileInfo& info)
{
    if (info.ownerId() != 0)
        return false;
    const QFile::Permissions p = info.permissions();
    return !(p & QFile::WriteOther) && (!(p & QFile::WriteGroup) || info.groupId() == 0);
}

} // namespace vorq
