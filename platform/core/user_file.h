#pragma once
// Reading a file that another user controls without ever waiting on it: the
// path's last component is not followed when it is a link, opening does not
// block (a FIFO), and only a regular file of at most maxBytes is read, through
// the descriptor that was checked.

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorq {

// The file's bytes, or nothing; *error (when given) gets errno, EINVAL for a
// file that is not regular, EFBIG for one above maxBytes.
std::optional<QByteArray> ReadUserFile(const QString& path, qint64 maxBytes, int* error = nullptr);

} // namespace vorq
