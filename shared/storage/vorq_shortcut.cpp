/*
 * Converts 16-bit shortcut values to and from display text and Qt key combinations, all through
 * one table of named keys and one table of three modifiers. The key table is built once on first
 * use. It ties each virtual-key code to a name, a Qt key and a keypad flag. A code missing from it
 * has no text and no Qt key, and it cannot be read back. The modifier table's order, Shift, Ctrl,
 * Alt, fixes the order of the prefixes in every text made.
 */
#include "vorq_shortcut.h"

#include <array>
#include <optional>
#include <vector>

namespace vorq {

namespace {

// One named key: vk is the low byte of a shortcut value, text its display name, qtKey its Qt key,
// and keypad whether Qt reports it with KeypadModifier. The plain and keypad digits, minus, period
// and slash share a Qt key, so only keypad tells those pairs apart.
struct KeyName {
    std::uint8_t vk;
    QString text;
    Qt::Key qtKey;
    bool keypad;
};

std::vector<KeyName> BuildKeyNames()
{
    std::vector<KeyName> keys = {
        {0x08, QStringLiteral("Backspace"), Qt::Key_Backspace, false},
        {0x09, QStringLiteral("Tab"), Qt::Key_Tab, false},
        {0x0D, QStringLiteral("Enter"), Qt::Key_Return, false},
        {0x13, QStringLiteral("Pause"), Qt::Key_Pause, false},
        {0x1B, QStringLiteral("Esc"), Qt::Key_Escape, false},
        {0x20, QStringLiteral("Space"), Qt::Key_Space, false},
        {0x21, QStringLiteral("PgUp"), Qt::Key_PageUp, false},
        {0x22, QStringLiteral("PgDn"), Qt::Key_PageDown, false},
        {0x23, QStringLiteral("End"), Qt::Key_End, false},
        {0x24, QStringLiteral("Home"), Qt::Key_Home, false},
        {0x25, QStringLiteral("Left"), Qt::Key_Left, false},
        {0x26, QStringLiteral("Up"), Qt::Key_Up, false},
        {0x27, QStringLiteral("Right"), Qt::Key_Right, false},
        {0x28, QStringLiteral("Down"), Qt::Key_Down, false},
        {0x2D, QStringLiteral("Ins"), Qt::Key_Insert, false},
        {0x2E, QStringLiteral("Del"), Qt::Key_Delete, false},
        {0x6A, QStringLiteral("Num *"), Qt::Key_Asterisk, true},
        {0x6B, QStringLiteral("Num +"), Qt::Key_Plus, true},
        {0x6D, QStringLiteral("Num -"), Qt::Key_Minus, true},
        {0x6E, QStringLiteral("Num ."), Qt::Key_Period, true},
        {0x6F, QStringLiteral("Num /"), Qt::Key_Slash, true},
        {0xBA, QStringLiteral(";"), Qt::Key_Semicolon, false},
        {0xBB, QStringLiteral("="), Qt::Key_Equal, false},
        {0xBC, QStringLiteral(","), Qt::Key_Comma, false},
        {0xBD, QStringLiteral("-"), Qt::Key_Minus, false},
        {0xBE, QStringLiteral("."), Qt::Key_Period, false},
        {0xBF, QStringLiteral("/"), Qt::Key_Slash, false},
        {0xC0, QStringLiteral("`"), Qt::Key_QuoteLeft, false},
        {0xDB, QStringLiteral("["), Qt::Key_BracketLeft, false},
        {0xDC, QStringLiteral("\\"), Qt::Key_Backslash, false},
        {0xDD, QStringLiteral("]"), Qt::Key_BracketRight, false},
        {0xDE, QStringLiteral("'"), Qt::Key_Apostrophe, false},
    };
    // Digits are added in pairs, plain before keypad: d = 1 adds 0x31 "1" and 0x61 "Num 1", both
    // with Qt::Key_1.
    for (int d = 0; d <= 9; ++d) {
        keys.push_back({std::uint8_t(0x30 + d), QString::number(d), Qt::Key(Qt::Key_0 + d), false});
        keys.push_back({std::uint8_t(0x60 + d), QStringLiteral("Num %1").arg(d), Qt::Key(Qt::Key_0 + d), true});
    }
    for (int c = 0; c < 26; ++c)
        keys.push_back({std::uint8_t(0x41 + c), QString(QChar(u'A' + c)), Qt::Key(Qt::Key_A + c), false});
    // F-keys start one past 0x6F: f = 1 gives 0x70 "F1" and f = 24 gives 0x87 "F24".
    for (int f = 1; f <= 24; ++f)
        keys.push_back({std::uint8_t(0x6F + f), QStringLiteral("F%1").arg(f), Qt::Key(Qt::Key_F1 + f - 1), false});
    return keys;
}

const std::vector<KeyName>& KeyNames()
{
    // Built on the first call and never changed afterwards, so the pointers KeyByVk returns stay
    // valid for the program's life.
    static const std::vector<KeyName> keys = BuildKeyNames();
    return keys;
}

// A linear search. Each code occurs once in the table, so the first match is the only one. Null
// comes back for a code with no entry, 0 among them.
const KeyName* KeyByVk(std::uint8_t vk)
{
    for (const KeyName& k : KeyNames())
        if (k.vk == vk)
            return &k;
    return nullptr;
}

struct Modifier {
    TShortCut flag;
    QString text;
    Qt::KeyboardModifier qt;
};

const std::array<Modifier, 3>& Modifiers()
{
    static const std::array<Modifier, 3> modifiers = {{
        {scShift, QStringLiteral("Shift+"), Qt::ShiftModifier},
        {scCtrl, QStringLiteral("Ctrl+"), Qt::ControlModifier},
        {scAlt, QStringLiteral("Alt+"), Qt::AltModifier},
    }};
    return modifiers;
}

} // namespace

QString ShortCutToText(TShortCut shortCut)
{
    // Only the low byte selects the key, and bits other than the three modifiers are ignored. An
    // unnamed key gives an empty text even when modifiers are set, e.g. 0x40FF.
    const KeyName* key = KeyByVk(std::uint8_t(shortCut & 0xFF));
    if (!key)
        return QString();
    QString text;
    for (const Modifier& m : Modifiers())
        if (shortCut & m.flag)
            text += m.text;
    // 0x6070 collects "Shift+" and then "Ctrl+", and the key 0x70 adds "F1": "Shift+Ctrl+F1".
    return text + key->text;
}

TShortCut TextToShortCut(const QString& text)
{
    QStringView rest(text);
    TShortCut modifiers = 0;
    // Passes over the three prefixes repeat until a whole pass strips nothing, so "Alt+Ctrl+A"
    // reads like "Ctrl+Alt+A". A repeated prefix only sets its bit again.
    for (bool more = true; more;) {
        more = false;
        for (const Modifier& m : Modifiers()) {
            // The size test leaves at least one character after a prefix. "Ctrl+" therefore stays
            // whole, names no key and gives 0.
            if (rest.size() > m.text.size() && rest.startsWith(m.text, Qt::CaseInsensitive)) {
                modifiers |= m.flag;
                rest = rest.mid(m.text.size());
                more = true;
            }
        }
    }
    // The remainder must equal a whole key name, case ignored: "Ctrl+A+B" leaves "A+B" and gives
    // 0.
    for (const KeyName& k : KeyNames())
        if (rest.compare(k.text, Qt::CaseInsensitive) == 0)
            return TShortCut(k.vk | modifiers);
    return 0;
}

QKeyCombination ShortCutToQt(TShortCut shortCut)
{
    const KeyName* key = KeyByVk(std::uint8_t(shortCut & 0xFF));
    if (!key)
        return QKeyCombination(Qt::Key_unknown);
    Qt::KeyboardModifiers modifiers;
    for (const Modifier& m : Modifiers())
        if (shortCut & m.flag)
            modifiers |= m.qt;
    // Without the keypad modifier, "Num 1" and "1" would give the same Qt combination.
    if (key->keypad)
        modifiers |= Qt::KeypadModifier;
    return QKeyCombination(modifiers, key->qtKey);
}

TShortCut ShortCutFromQt(QKeyCombination combination)
{
    Qt::Key qtKey = combination.key();
    const Qt::KeyboardModifiers qtModifiers = combination.keyboardModifiers();
    TShortCut modifiers = 0;
    // Only Shift, Ctrl and Alt carry over. Meta and any other Qt modifier are dropped.
    for (const Modifier& m : Modifiers())
        if (qtModifiers & m.qt)
            modifiers |= m.flag;
    // Qt sends Backtab where Tab is pressed with Shift. It maps to Tab with Shift set, whether or
    // not Qt also reported Shift, giving 0x2009.
    if (qtKey == Qt::Key_Backtab) {
        qtKey = Qt::Key_Tab;
        modifiers |= scShift;
    }
    // Keypad Enter arrives as Key_Enter with the keypad flag. As Return it has no keypad entry, so
    // the plain fallback below gives 0x0D.
    if (qtKey == Qt::Key_Enter)
        qtKey = Qt::Key_Return;
    const bool keypad = qtModifiers & Qt::KeypadModifier;
    const KeyName* plain = nullptr;
    // Prefers the entry whose keypad flag matches and remembers a plain one otherwise. Keypad
    // Key_Minus returns 0x6D at once. Plain Key_Minus passes 0x6D without remembering it and
    // returns 0xBD.
    for (const KeyName& k : KeyNames()) {
        if (k.qtKey != qtKey)
            continue;
        if (k.keypad == keypad)
            return TShortCut(k.vk | modifiers);
        if (!k.keypad)
            plain = &k;
    }
    // Keypad arrows and the like come with the keypad flag.
    return plain ? TShortCut(plain->vk | modifiers) : TShortCut(0);
}

} // namespace vorq
