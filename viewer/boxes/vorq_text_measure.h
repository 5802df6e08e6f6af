#pragma once
// How the boxes measure text. The boxes lay themselves out on these sizes;
// tests give them a measure with fixed character widths.

#include <QFont>
#include <QSize>
#include <QString>

class QWidget;

namespace vorq {

class TVorqTextMeasure {
public:
    virtual ~TVorqTextMeasure() = default;

    // One line of text in the given font.
    virtual QSize LineExtent(const QFont& font, const QString& line) const;
    // A caption measured as the given widget draws it, in the widget's font.
    virtual QSize WindowExtent(QWidget* window, const QString& text) const;

    // The measure the boxes use unless they are given another.
    static const TVorqTextMeasure& Default();
};

} // namespace vorq
