#pragma once
// Reading settings that only the administrator may set.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorq {

// The file's bytes when it is a regular file (not a link) owned by root and
// not writable by group or others, in a folder with the same properties, and
// no larger than maxBytes; nothing otherwise.
std::optional<QByteArray> ReadRootOwnedFile(const QString& path, qint64 maxBytes);

} // namespace vorq
