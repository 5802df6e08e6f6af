#pragma once
// The data-set layer's logging category.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVorqData)
