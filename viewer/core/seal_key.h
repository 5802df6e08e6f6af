#pragma once
// The key that seals the viewer's stored values and login parameters. It is a
// setting: a root-owned file may replace the built-in default, which is the key
// the shop server opens the login parameters with. The key is never logged.

#include <QByteArray>
#include <QString>

namespace vorq {

inline constexpr char DefaultSealKey[] = "QW40395mebk";

// "/etc/vorq/viewer/seal.key": its first line, as text, is the key.
QString SealKeyFileName();

// The key from the given file when the file is root-owned, not writable by
// group or others and holds a non-empty first line; the built-in default
// otherwise. The result is in Windows-1250.
QByteArray LoadSealKey(const QString& fileName);

// LoadSealKey(SealKeyFileName()).
QByteArray ViewerSealKey();

} // namespace vorq
