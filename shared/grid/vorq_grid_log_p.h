#pragma once
// The grid's logging category.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVorqGrid)
