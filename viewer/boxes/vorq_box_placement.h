#pragma once
// Placement and look of the boxes: centred on the desktop, over the active
// form or over the application's main window.

class QWidget;

namespace vorq {

// The application's main window: the first top-level main window, or null.
QWidget* MainForm();

void PlaceBox(QWidget* box, bool desktopCenter, bool mainFormCenter);
// Centres a dialog over a parent form, or the screen when parent is null.
void CenterOver(QWidget* dialog, QWidget* parent);
void ApplyLookFeel(QWidget* box);
// The widest a box may be to fit the screen it opens on (that of the main
// window, else the primary one), its frame included.
int BoxWidthLimit();

} // namespace vorq
