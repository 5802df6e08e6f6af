#pragma once
// The installer's logging category, "vorq.installer".

#include <QLoggingCategory>

namespace vorq {

Q_DECLARE_LOGGING_CATEGORY(lcInstaller)

} // namespace vorq
