#pragma once
// Laying out dialog text: word wrap to a pixel width, centring a dialog over
// its parent, and a text's extent in a window.

#include <QFont>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vorq {

// Measures the width of a text in pixels, as a canvas with its font does.
class TVorqTextMeasurer {
public:
    virtual ~TVorqTextMeasurer() = default;
    virtual int TextWidth(const QString& text) const = 0;
};

class TVorqFontMeasurer : public TVorqTextMeasurer {
public:
    explicit TVorqFontMeasurer(const QFont& font) : FMetrics(font) {}
    int TextWidth(const QString& text) const override { return FMetrics.horizontalAdvance(text); }

private:
    QFontMetrics FMetrics;
};

// Breaks text into lines no wider than maxWidth where it can: after a
// separator, which stays at the end of its line, and at a break character,
// which ends a line and is dropped. A word wider than maxWidth is never cut.
void WrapTextToLines(const TVorqTextMeasurer& canvas, const QString& text, int maxWidth, QStringList& lines,
                     const QString& separators, const QString& breakChars);
// Whether the character is one of the separators of the running WrapTextToLines.
bool IsWrapSeparator(QChar ch);

// Where a dialog of the given size goes: centred over the parent's rectangle,
// or over the screen without one, then kept inside the screen, never negative.
QPoint CenterRectOver(const QSize& dialog, const std::optional<QRect>& parent, const QSize& screen);
// Places the dialog over the parent form (or the screen when parent is null).
void CenterFormOver(QWidget* dialog, QWidget* parent);

// The text's width and height on one line in the window's default font; 0 by 0
// without a window.
void WindowTextExtent(QWidget* window, const QString& text, QSize& size);

} // namespace vorq
