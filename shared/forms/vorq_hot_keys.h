#pragma once
// Hot-key marks in captions: "&" before a character makes it the hot key,
// "&&" stands for a literal "&".

#include <QChar>
#include <QString>

namespace vorq {

// The characters that may become hot keys.
inline constexpr char kValidHotKeys[] = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Index of the "&" that marks the hot key, the last of several; -1 when there is none.
qsizetype HotkeyMarkPos(const QString& caption);
// The hot-key character as written in the caption (the last mark's); null when there is none.
QChar GetHotkey(const QString& caption);
// The caption without its marking "&"s; every "&&" stays as it is.
QString StripHotkey(const QString& caption);
// a to z turned into A to Z; every other character stays.
QChar AsciiUpper(QChar c);
bool IsValidHotKey(QChar c);

} // namespace vorq
