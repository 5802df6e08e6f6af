#pragma once
// The grid's customisation window: a check list of the rows that may be
// shown (checked = visible), indented by level, with moves among siblings.

#include <QPointer>
#include <QWidget>

class QListWidget;
class QPushButton;

namespace vorq {

class TVorqCxVerticalGrid;
class TcxCustomRow;

class TVorqGridCustomizationForm : public QWidget {
    Q_OBJECT
public:
    explicit TVorqGridCustomizationForm(TVorqCxVerticalGrid* grid);

    // Whether the window offers buttons per category; kept for the callers that set it.
    bool ShowCategoryButtons = true;

    // Reads the rows again.
    void Refresh();
    QListWidget* List() const { return FList; }
    // The row of a list entry.
    TcxCustomRow* RowAt(int index) const;
    // Moves the selected row one place up (-1) or down (+1) among its siblings.
    void MoveSelected(int delta);

private:
    QPointer<TVorqCxVerticalGrid> FGrid;
    QListWidget* FList;
    QPushButton* FUp;
    QPushButton* FDown;
    bool FFilling = false;
};

} // namespace vorq
