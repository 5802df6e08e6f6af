#include "vorq_hot_keys.h"

namespace vorq {

qsizetype HotkeyMarkPos(const QString& caption)
{
    // The whole caption is read: of several marks the last one counts.
    qsizetype found = -1;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            found = i;
        ++i; // the marked character, or the second "&" of a literal one
    }
    return found;
}

QChar GetHotkey(const QString& caption)
{
    const qsizetype pos = HotkeyMarkPos(caption);
    return pos < 0 ? QChar() : caption[pos + 1];
}

QString StripHotkey(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const bool mark = caption[i] == u'&' && i + 1 < caption.size();
        if (mark && caption[i + 1] == u'&') {
            text += QStringLiteral("&&");
            ++i;
        } else if (!mark) {
            text += caption[i];
        }
    }
    return text;
}

QChar AsciiUpper(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - u'a' + u'A') : c;
}

bool IsValidHotKey(QChar c)
{
    return !c.isNull() && c.unicode() < 128 && QLatin1String(kValidHotKeys).contains(c);
}

} // namespace vorq
