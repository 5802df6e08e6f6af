#pragma once
// Test helper for forms laid out at fixed positions: finds captions that do
// not fit their control and controls that run into a neighbour, with the
// fonts of this machine. Call it on a shown form.

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace vorq::test {

// Room a push button needs on each side of its caption (frame and a little air).
inline constexpr int kButtonTextMargin = 5;

inline QString WidgetName(const QWidget* widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

// The width the widget's own text needs, or -1 when it shows no single-line text.
inline int TextWidthNeeded(const QWidget* widget, int& heightNeeded)
{
    const QFontMetrics metrics(widget->font());
    heightNeeded = metrics.height();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            !label->pixmap().isNull())
            return -1;
        int widest = 0;
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        for (const QString& line : lines)
            widest = qMax(widest, metrics.horizontalAdvance(line));
        heightNeeded = metrics.height() * int(lines.size());
        return widest + label->margin() * 2 + label->indent();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (button->text().isEmpty())
            return -1;
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        heightNeeded += 4;
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return metrics.horizontalAdvance(text) + icon + 2 * kButtonTextMargin;
    }
    return -1;
}

// Problems of the visible controls under form, one text each; empty when none.
inline QStringList FixedLayoutProblems(const QWidget* form)
{
    QStringList problems;
    const QList<QWidget*> widgets = form->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible())
            continue;
        int height = 0;
        const int width = TextWidthNeeded(widget, height);
        if (width > widget->width())
            problems << QStringLiteral("%1: text needs %2 px, has %3")
                            .arg(WidgetName(widget))
                            .arg(width)
                            .arg(widget->width());
        if (width >= 0 && height > widget->height())
            problems << QStringLiteral("%1: text needs %2 px high, has %3")
                            .arg(WidgetName(widget))
                            .arg(height)
                            .arg(widget->height());
    }
    // Neighbours may not cut into each other; a control inside another one
    // (a background picture, a panel) is fine.
    for (int i = 0; i < widgets.size(); ++i) {
        const QWidget* a = widgets[i];
        if (!a->isVisible() || a->isWindow())
            continue;
        for (int j = i + 1; j < widgets.size(); ++j) {
            const QWidget* b = widgets[j];
            if (!b->isVisible() || b->isWindow() || b->parentWidget() != a->parentWidget())
                continue;
            const QRect ra = a->geometry();
            const QRect rb = b->geometry();
            if (!ra.intersects(rb) || ra.contains(rb) || rb.contains(ra))
                continue;
            problems << QStringLiteral("%1 and %2 overlap").arg(WidgetName(a), WidgetName(b));
        }
    }
    return problems;
}

} // namespace vorq::test
