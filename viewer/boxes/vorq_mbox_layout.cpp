/*
 * Computes the message box geometry from measured sizes only: a panel holding an optional icon
 * column and the text, above one row of evenly spaced buttons. All of it uses fixed 5-pixel
 * margins, 25-pixel buttons and a 200-pixel minimum width.
 */
#include "vorq_mbox_layout.h"

#include <algorithm>
#include <cmath>

namespace vorq {

namespace {
constexpr int kMarginH = 5;
constexpr int kMarginV = 5;
constexpr int kButtonHeight = 25;
constexpr int kMinTextWidth = 200;
} // namespace

int NearestEven(double x)
{
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(x));
}

TVorqMBoxLayout ArrangeMBoxLayout(const TVorqMBoxLayoutInput& in)
{
    const int m = kMarginH;
    const int v = kMarginV;
    TVorqMBoxLayout out;

    const bool hasImage = !in.ImageSize.isEmpty();
    const int iconW = hasImage ? in.ImageSize.width() + 2 * m : 0;

    int textW = 0;
    int textH = 0;
    for (const QSize& s : in.LineSizes) {
        textW = std::max(textW, s.width());
        textH += s.height();
    }

    const int count = static_cast<int>(in.ButtonTextWidths.size());
    QList<int> widths;
    int buttonsW = (count + 1) * m;
    for (int w : in.ButtonTextWidths) {
        widths.append(w + 10);
        buttonsW += w + 10;
    }

    // Worked: text 300 wide gives 330, and buttons of 60 and 80 give 3*5 + 70 + 90 = 175. The
    // larger, 330, clears the 200 minimum, and a 32-pixel icon adds 42, for 372.
    int clientW = std::max(buttonsW, textW + 6 * m);
    clientW = std::max(clientW, kMinTextWidth) + iconW;

    // The panel is at least as tall as the icon column is wide, that is, the icon width plus 10.
    const int panelH = std::max(iconW, textH + 2 * v);
    int clientH = panelH + 2 * v;
    if (count > 0)
        clientH += kButtonHeight + 3 * v;
    out.Client = QSize(clientW, clientH);

    const int panelW = clientW - 2 * m;
    const int panelTop = count > 0 ? v : NearestEven((clientH - panelH) / 2.0);
    out.Panel = QRect(m, panelTop, panelW, panelH);

    const int panelClientW = panelW - 2 * in.PanelFrame;
    const int labelLeft = m + iconW;
    // The label starts after the icon column, is centred vertically in the panel and is raised by
    // one pixel.
    out.Label = QRect(labelLeft, NearestEven((panelH - textH) / 2.0) - 1, panelClientW - labelLeft - m, textH);

    if (hasImage)
        out.Image = QRect(QPoint(m, NearestEven((panelH - in.ImageSize.height()) / 2.0)), in.ImageSize);

    int gap = m;
    // Spare width is shared out as count + 1 extra gaps. Worked: 372 - 175 = 197, divided by 3
    // gives 66, so the gap is 71. With no buttons the division is by 1.
    if (buttonsW < clientW)
        gap += NearestEven(double(clientW - buttonsW) / (count + 1));
    int left = gap;
    for (int w : widths) {
        // Buttons sit 2*v above the bottom edge of the client area.
        out.Buttons.append(QRect(left, clientH - 2 * v - kButtonHeight, w, kButtonHeight));
        left += w + gap;
    }
    return out;
}

} // namespace vorq
