/*
 * Lays out dialog text and windows: word wrap to a pixel width through a measurer, a centred
 * position for a dialog, and the extent of one line of text. WrapTextToLines publishes its
 * separators through a thread-local pointer for as long as the call runs. This lets
 * IsWrapSeparator, which a measurer may call while measuring, answer for the wrap in progress.
 * CenterFormOver collects rectangles from widgets and leaves the arithmetic to CenterRectOver.
 */
#include "vorq_dial.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vorq {

namespace {

// Null outside a wrap. Inside one it points at the caller's separators, which outlive the scope
// object living in that call.
thread_local const QString* gSeparators = nullptr;

// Sets the separators of the running wrap and restores the previous ones.
class SeparatorScope {
public:
    // Saving the previous pointer lets a nested wrap on the same thread restore the outer wrap's
    // separators when it ends.
    explicit SeparatorScope(const QString& separators) : FPrevious(gSeparators) { gSeparators = &separators; }
    ~SeparatorScope() { gSeparators = FPrevious; }

private:
    const QString* FPrevious;
};

} // namespace

bool IsWrapSeparator(QChar ch)
{
    return gSeparators && gSeparators->contains(ch);
}

void WrapTextToLines(const TVorqTextMeasurer& canvas, const QString& text, int maxWidth, QStringList& lines,
                     const QString& separators, const QString& breakChars)
{
    SeparatorScope scope(separators);
    // The output is cleared first, so an empty text leaves an empty list.
    lines.clear();
    const qsizetype length = text.size();
    // Positions count from 1; a segment (a, b] is text.mid(a, b - a).
    auto segment = [&](qsizetype a, qsizetype b) { return text.mid(a, b - a); };
    qsizetype lineStart = 0, lastBreak = 0;
    for (qsizetype i = 1; i <= length; ++i) {
        const QChar ch = text[i - 1];
        const bool isBreak = breakChars.contains(ch);
        // Each separator, each break character and the last character close a candidate line end.
        // The candidate is measured from lineStart, and lastBreak remembers the previous
        // candidate.
        if (isBreak || IsWrapSeparator(ch) || i == length) {
            const QString part = segment(lineStart, isBreak ? i - 1 : i);
            const bool fits = canvas.TextWidth(part) <= maxWidth;
            if (fits && !isBreak) {
                // the line goes on
            } else if (lastBreak == 0 || (fits && isBreak)) {
                lines << part;
                lineStart = i;
            } else {
                // When the line began at the previous candidate, nothing lies between them, and
                // pushing would add an empty line.
                if (lastBreak > lineStart)
                    lines << segment(lineStart, lastBreak);
                lineStart = lastBreak;
                if (isBreak) {
                    lines << segment(lineStart, i - 1);
                    lineStart = i;
                }
            }
            lastBreak = i;
        }
        // Adds the rest after the last cut. After a trailing break character, lineStart equals
        // length, so no empty last line is added.
        if (i == length && lineStart < length)
            lines << segment(lineStart, length);
    }
}

QPoint CenterRectOver(const QSize& dialog, const std::optional<QRect>& parent, const QSize& screen)
{
    int left, top;
    if (parent) {
        left = parent->left() + (parent->width() - dialog.width()) / 2;
        top = parent->top() + (parent->height() - dialog.height()) / 2;
    } else {
        left = (screen.width() - dialog.width()) / 2;
        top = (screen.height() - dialog.height()) / 2;
    }
    // These two clamps run before the clamp at zero, so a dialog wider than the screen ends at 0.
    // For a width of 1200 on a screen of 1000: left -100 becomes -200, then 0.
    if (left + dialog.width() > screen.width())
        left = screen.width() - dialog.width();
    if (top + dialog.height() > screen.height())
        top = screen.height() - dialog.height();
    return QPoint(qMax(0, left), qMax(0, top));
}

void CenterFormOver(QWidget* dialog, QWidget* parent)
{
    if (!dialog)
        return;
    std::optional<QRect> parentRect;
    if (parent) {
        QRect r = parent->frameGeometry();
        // A parent inside another window (an MDI child) is placed in screen terms.
        if (dialog->isWindow() && !parent->isWindow() && parent->parentWidget())
            r.moveTopLeft(parent->parentWidget()->mapToGlobal(r.topLeft()));
        parentRect = r;
    }
    // Without a primary screen, the size stays invalid (-1 by -1), and the clamps then always give
    // 0,0.
    QSize screen;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry().size();
    // The frame size includes the window decorations, so the outer rectangle is what gets centred.
    const QSize size = dialog->frameGeometry().size();
    QPoint at = CenterRectOver(size, parentRect, screen);
    dialog->move(at);
}

void WindowTextExtent(QWidget* window, const QString& text, QSize& size)
{
    size = QSize(0, 0);
    if (!window)
        return;
    // The extent uses the application's font, not the window's. The window only decides between 0
    // by 0 and a real measurement.
    const QFontMetrics metrics(QApplication::font());
    size = QSize(metrics.horizontalAdvance(text), metrics.height());
}

} // namespace vorq
