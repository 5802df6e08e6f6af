#pragma once
// Keyboard shortcuts as the 16-bit values the settings store: the low byte is
// the key's virtual-key code (0x41 "A", 0x70 "F1"), 0x2000 Shift, 0x4000
// Ctrl, 0x8000 Alt; 0 is no shortcut. Texts name the modifiers in the order
// Shift, Ctrl, Alt, then the key: "Ctrl+A", "Shift+Ctrl+F1", "Del",
// "Shift+Alt+Backspace".

#include <QString>
#include <Qt>

#include <cstdint>

namespace vorq {

using TShortCut = std::uint16_t;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

constexpr TShortCut ShortCut(std::uint8_t key, TShortCut modifiers)
{
    return TShortCut(key | modifiers);
}

// The text of a value; "" for 0 and for a key without a name.
QString ShortCutToText(TShortCut shortCut);
// Modifiers in any order, case ignored; 0 for a text naming no key.
TShortCut TextToShortCut(const QString& text);

// Qt's key and modifiers for a value; Qt::Key_unknown for 0 and a key
// without a Qt counterpart. Keypad keys carry Qt::KeypadModifier.
QKeyCombination ShortCutToQt(TShortCut shortCut);
// The value for a Qt key combination; 0 when the key has no virtual-key code.
// Qt's Backtab is Tab with Shift.
TShortCut ShortCutFromQt(QKeyCombination combination);

} // namespace vorq
