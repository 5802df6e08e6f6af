#pragma once
// Geometry of the message box, computed from measured sizes only, so that the
// rules can be checked against any font.

#include <QList>
#include <QRect>
#include <QSize>

namespace vorq {

struct TVorqMBoxLayoutInput {
    QSize ImageSize;             // empty when the box shows no icon
    QList<QSize> LineSizes;      // each text line in the label's font
    QList<int> ButtonTextWidths; // each caption's text extent
    int PanelFrame = 1;          // border width of the text panel
};

struct TVorqMBoxLayout {
    QSize Client;
    QRect Panel;          // in the box's client area
    QRect Label;          // in the panel's client area
    QRect Image;          // in the panel's client area
    QList<QRect> Buttons; // in the box's client area
};

// Integer nearest to x, halves going to the even integer.
int NearestEven(double x);

TVorqMBoxLayout ArrangeMBoxLayout(const TVorqMBoxLayoutInput& in);

} // namespace vorq
