#pragma once
// Test helpers of the mask engine: the editor stand-in and presets, and the
// printing of texts in test failures.

#include "mask_edit_stand_in.h"

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
