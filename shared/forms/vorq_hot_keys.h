#pragma once
// Hot-key marks in captions: "&" before a character makes it the hot key,
// "&&" stands for a literal "&".

#include <QChar>
#include <QString>

namespace vorq {

// The characters that may become hot keys.
inline constexpr char kValidHotKeys[] = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The hot-key character as written in the caption; null when there is none.
QChar GetHotkey(const QString& caption);
// The caption without its marking "&"; every "&&" stays as it is.
QString StripHotkey(const QString& caption);
// a to z turned into A to Z; every other character stays.
QChar AsciiUpper(QChar c);
bool IsValidHotKey(QChar c);

} // namespace vorq
