#pragma once
// The one walk that opens a folder below another, component by component,
// never following a link.

#include "unique_fd.h"

#include <QByteArrayList>

namespace vorq {

// Opens the folder below the one open at root named by components (none: root
// itself, as a new descriptor); with create, a missing component is made (0755).
// A "." or ".." component is refused (EINVAL). An invalid holder with errno set
// on failure; root stays the caller's.
UniqueFd OpenFolderPath(int root, const QByteArrayList& components, bool create = false);

} // namespace vorq
