/*
 * Measures a single line with Qt font metrics, delegates widget captions to WindowTextExtent, and
 * hands out one shared instance, built on first use, through Default.
 */
#include "vorq_text_measure.h"

#include "vorq_dial.h"

#include <QFontMetrics>

namespace vorq {

QSize TVorqTextMeasure::LineExtent(const QFont& font, const QString& line) const
{
    const QFontMetrics fm(font);
    return QSize(fm.horizontalAdvance(line), fm.height());
}

QSize TVorqTextMeasure::WindowExtent(QWidget* window, const QString& text) const
{
    QSize size;
    WindowTextExtent(window, text, size);
    return size;
}

const TVorqTextMeasure& TVorqTextMeasure::Default()
{
    static const TVorqTextMeasure measure;
    return measure;
}

} // namespace vorq
