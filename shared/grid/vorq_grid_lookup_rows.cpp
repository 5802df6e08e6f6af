// The rows collection's list kinds, the extended lookups' view repository
// and their shared refresh menu.

#include "vorq_vertical_grid_edit_items.h"

#include "vorq_cx_vertical_grid.h"
#include "vorq_error.h"
#include "vorq_grid_lookup_kinds.h"

#include <QAction>
#include <QMenu>

namespace vorq {

// Adds a row whose editor is an extended lookup and sets Delete as the clear key on its extended
// lookup properties.
TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddExtLookup(const QString& AName, const QString& ACaption,
                                                                      TcxCustomRow* AParentOrMultiEditRow,
                                                                      bool ACzyMultiEditRowIsParent)
{
    TVorqVerticalGridEditItem* item = AddEdit(AName, EditPropertiesClassOf<TcxExtLookupComboBoxProperties>(), ACaption,
                                              AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
    item->EditPropsAsExtLookup()->SetClearKey(QKeySequence(Qt::Key_Delete));
    return item;
}

TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddLookupComboBox(const QString& AName,
                                                                           const QString& ACaption,
                                                                           TcxCustomRow* AParentOrMultiEditRow,
                                                                           bool ACzyMultiEditRowIsParent)
{
    TVorqVerticalGridEditItem* item = AddEdit(AName, EditPropertiesClassOf<TcxLookupComboBoxProperties>(), ACaption,
                                              AParentOrMultiEditRow, ACzyMultiEditRowIsParent);
    // The lookup row uses lsFixedList in place of the class default lsEditFixedList.
    item->EditPropsAsLookupComboBox()->DropDownListStyle = TcxEditDropDownListStyle::lsFixedList;
    return item;
}

// Adds a check combo row with its properties' defaults: ";" as the delimiter and room for up to 32
// items.
TVorqVerticalGridEditItem* TVorqCxVerticalGridEditItems::AddCheckComboBox(const QString& AName, const QString& ACaption,
                                                                          TcxCustomRow* AParentOrMultiEditRow,
                                                                          bool ACzyMultiEditRowIsParent)
{
    return AddEdit(AName, EditPropertiesClassOf<TcxCheckComboBoxProperties>(), ACaption, AParentOrMultiEditRow,
                   ACzyMultiEditRowIsParent);
}

// The repository is created on first use and owned by the collection, so every later call returns
// the same one.
TcxGridViewRepository* TVorqCxVerticalGridEditItems::GridViewRepository()
{
    if (!FGridViewRepository)
        FGridViewRepository = std::make_unique<TcxGridViewRepository>();
    return FGridViewRepository.get();
}

// All extended lookups share one menu, built on the first call. Its single action refreshes the
// item being edited at click time, not the item that asked for the menu.
QMenu* TVorqCxVerticalGridEditItems::ExtLookupPopupMenu()
{
    if (!FExtLookupPopupMenu) {
        FExtLookupPopupMenu = std::make_unique<QMenu>();
        QAction* refresh = FExtLookupPopupMenu->addAction(QStringLiteral("Odśwież wyświetlaną listę"));
        // The menu is the connection's context, so the connection goes away with the menu, which
        // this collection owns.
        QObject::connect(refresh, &QAction::triggered, FExtLookupPopupMenu.get(), [this] { ExtLookupRefreshClick(); });
    }
    return FExtLookupPopupMenu.get();
}

void TVorqCxVerticalGridEditItems::ExtLookupRefreshClick()
{
    // A click with no owner or no item in edit does nothing.
    TVorqVerticalGridEditItem* item = FOwner ? FOwner->EditingItem() : nullptr;
    if (!item)
        return;
    try {
        item->RefreshExtLookupData();
    } catch (const EVorqError& e) {
        // A click handler: the failure is shown, not thrown into the event loop.
        qCWarning(lcGridLookups) << "list refresh failed:" << e.Message();
        // Only EVorqError is caught here. Besides the log line, the owner's error handler shows
        // the message when one is set.
        if (FOwner->OnEditError)
            FOwner->OnEditError(e.Message());
    }
}

} // namespace vorq
