#pragma once
// The grid's own measures, in pixels, picked once: indents, lines, borders,
// offsets and the row height that follows from the font.

#include <QFontMetrics>

namespace vorq::grid_metrics {

// Width of one level of row indent; the first level holds the expand button.
constexpr int kLevelIndent = 14;
// Side of the expand / collapse button inside the indent.
constexpr int kExpandButtonSize = 9;
// Horizontal and vertical grid lines.
constexpr int kHorzLineWidth = 1;
constexpr int kVertLineWidth = 1;
// Border drawn around the whole grid.
constexpr int kBorderSize = 1;
// Left and right content offset of an in-place editor.
constexpr int kEditorContentOffset = 1;
// Room a caption needs besides its text: both content offsets plus 2.
constexpr int kHeaderExtra = 2 * kEditorContentOffset + 2;
// Blank space above and below a cell's text.
constexpr int kCellTextMarginV = 3;
// Blank space left of a cell's text.
constexpr int kCellTextMarginH = 3;
// Default width of an editor's button (drop-down, ellipsis).
constexpr int kEditButtonWidth = 17;
// Default widths of the two columns of a new grid.
constexpr int kDefaultRowHeaderWidth = 100;
constexpr int kDefaultValueWidth = 100;
constexpr int kMinRowHeaderWidth = 24;
constexpr int kMinValueWidth = 24;
// Largest row height taken from stored settings.
constexpr int kMaxStoredRowHeight = 2000;
// Largest column width taken from stored settings.
constexpr int kMaxStoredColumnWidth = 10000;
// Default margins of a grid aligned with margins.
constexpr int kAlignMargin = 3;
// Mouse distance from a row's lower edge or the header's right edge that sizes it.
constexpr int kSizingGrip = 3;

// A row's default height in the given font.
inline int DefaultRowHeight(const QFontMetrics& fm)
{
    return fm.height() + 2 * kCellTextMarginV;
}

} // namespace vorq::grid_metrics
