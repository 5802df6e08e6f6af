#pragma once
// The editors' logging category.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVorqEdit)
