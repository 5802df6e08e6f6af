/*
 * Window listing the grid's rows that are marked for the customization form, one checkable entry
 * per row, indented by level; checking an entry shows its row, unchecking hides it, and the two
 * buttons move the selected row by one index. Each entry keeps its row pointer in its user data,
 * and RowAt hands that pointer out only while the row is still among the grid's rows. Refresh
 * rebuilds the whole list from the grid and keeps the selection on the same row. FFilling silences
 * the itemChanged handler while the list is being filled.
 */
#include "vorq_grid_customization.h"

#include "vorq_cx_vertical_grid.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorq {

namespace {

// Category rows give their Caption and editor rows their properties' caption. Multi-editor rows
// give the grid's caption for them if it has one, else their editors' captions joined, e.g. "From
// | To". Any other row gives its Name.
QString RowCaption(const TcxCustomRow* row)
{
    if (auto* category = dynamic_cast<const TcxCategoryRow*>(row))
        return category->Caption;
    if (auto* editor = dynamic_cast<const TcxEditorRow*>(row))
        return editor->Properties.Caption;
    if (auto* multi = dynamic_cast<const TcxMultiEditorRow*>(row)) {
        if (row->Grid() && row->Grid()->HasMultiEditRowCaption(multi))
            return row->Grid()->MultiEditRowCaption(multi);
        QStringList captions;
        for (int i = 0; i < multi->EditorCount(); ++i)
            captions.append(multi->Editors(i)->Caption);
        return captions.join(QStringLiteral(" | "));
    }
    return row->Name;
}

} // namespace

TVorqGridCustomizationForm::TVorqGridCustomizationForm(TVorqCxVerticalGrid* grid)
    : QWidget(grid, Qt::Tool), FGrid(grid), FList(new QListWidget(this)),
      FUp(new QPushButton(QStringLiteral("W górę"), this)), FDown(new QPushButton(QStringLiteral("W dół"), this))
{
    setWindowTitle(QStringLiteral("Ustawienie listy"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FUp);
    buttons->addWidget(FDown);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    layout->addLayout(buttons);
    FUp->setAutoDefault(false);
    FDown->setAutoDefault(false);
    connect(FUp, &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(FDown, &QPushButton::clicked, this, [this] { MoveSelected(+1); });
    // Runs on every check toggle. It is skipped while Refresh fills the list, because
    // setCheckState there would otherwise write each row's visibility back to the grid.
    connect(FList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (FFilling || !FGrid)
            return;
        if (TcxCustomRow* row = RowAt(FList->row(item)))
            row->SetVisible(item->checkState() == Qt::Checked);
    });
    Refresh();
}

// Null for an index outside the list, for a grid that is gone, or for a stored pointer no longer
// among the grid's rows.
TcxCustomRow* TVorqGridCustomizationForm::RowAt(int index) const
{
    if (!FGrid || index < 0 || index >= FList->count())
        return nullptr;
    auto* row = static_cast<TcxCustomRow*>(FList->item(index)->data(Qt::UserRole).value<void*>());
    // Only rows still in the grid are handed out.
    for (TcxCustomRow* r : FGrid->Rows())
        if (r == row)
            return row;
    return nullptr;
}

void TVorqGridCustomizationForm::Refresh()
{
    if (!FGrid)
        return;
    // The selected row is remembered by pointer before clear() deletes the items, so the new entry
    // for the same row can be selected again.
    TcxCustomRow* selected = RowAt(FList->currentRow());
    FFilling = true;
    FList->clear();
    for (TcxCustomRow* row : FGrid->Rows()) {
        if (!row->Options.ShowInCustomizationForm)
            continue;
        // Four spaces per level: a row at level 2 is indented by 8 spaces.
        auto* item = new QListWidgetItem(QString(row->Level() * 4, u' ') + RowCaption(row), FList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(row->Visible() ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(row));
        if (row == selected)
            FList->setCurrentItem(item);
    }
    FFilling = false;
}

void TVorqGridCustomizationForm::MoveSelected(int delta)
{
    TcxCustomRow* row = RowAt(FList->currentRow());
    if (!row || !FGrid)
        return;
    // Only the index is changed here; Refresh then rebuilds the list so that its order follows the
    // grid's new order.
    FGrid->SetRowIndex(row, row->Index() + delta);
    Refresh();
}

} // namespace vorq
