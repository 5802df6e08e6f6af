#pragma once
// Windows-1250, the code page the shop server expects for sealed texts, on Qt's converter
// (ICU), which maps every byte both ways.

#include <QByteArray>
#include <QString>

namespace vorq {

// Characters the code page lacks become "?" (one per character).
QByteArray ToWindows1250(const QString& text);
// Every byte decodes; the five unassigned bytes become the C1 controls of the
// same value, so that decoding and encoding again keeps the bytes.
QString FromWindows1250(const QByteArray& bytes);

} // namespace vorq
