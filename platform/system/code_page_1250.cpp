#include "code_page_1250.h"

#include "vorq_error.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vorq {
namespace {

constexpr const char* kCodePage = "windows-1250";
// What the converter writes for a character the code page lacks.
constexpr char kSubstitute = '\x1A';

template <typename Converter> Converter& ThreadConverter()
{
    thread_local Converter converter(kCodePage);
    if (!converter.isValid())
        throw EVorqError(QStringLiteral("Brak strony kodowej %1").arg(QLatin1String(kCodePage)));
    converter.resetState();
    return converter;
}

} // namespace

QByteArray ToWindows1250(const QString& text)
{
    QByteArray out = ThreadConverter<QStringEncoder>()(text);
    // The converter writes one byte a character; a substitute that stands for a character
    // the code page lacks becomes "?".
    qsizetype at = 0;
    for (qsizetype i = 0; i < text.size() && at < out.size(); ++i, ++at) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        if (out.at(at) == kSubstitute && c != QLatin1Char(kSubstitute))
            out[at] = '?';
    }
    return out;
}

QString FromWindows1250(const QByteArray& bytes)
{
    return ThreadConverter<QStringDecoder>()(bytes);
}

} // namespace vorq
