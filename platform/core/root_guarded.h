#pragma once
// Trust in settings that only root may change: a file or folder counts when
// root owns it and nobody else can write it (group write only for group root).

#include <QFileInfo>

namespace vorq {

bool IsRootGuarded(const QFileInfo& info);

} // namespace vorq
