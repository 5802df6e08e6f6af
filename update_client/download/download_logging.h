#pragma once
// The logging category of the download, the archive password and the unpacking.

#include <QLoggingCategory>

namespace vorq {

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

} // namespace vorq
