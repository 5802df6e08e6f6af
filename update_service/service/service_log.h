#pragma once
// The service's logging category, "vorq.service"; under systemd its lines go
// to the journal.

#include <QLoggingCategory>

namespace vorq {

Q_DECLARE_LOGGING_CATEGORY(lcService)

} // namespace vorq
