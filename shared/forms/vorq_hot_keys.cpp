#include "vorq_hot_keys.h"

namespace vorq {

namespace {

// Index of the marking "&", or -1.
qsizetype MarkPos(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return i;
        ++i; // a literal "&"
    }
    return -1;
}

} // namespace

QChar GetHotkey(const QString& caption)
{
    const qsizetype pos = MarkPos(caption);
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
