#pragma once
// The grid's list of named edit rows: adds rows and cells of each kind,
// finds them by name, edit object or editor properties, deletes them with
// their rows, and moves the focus to a row or to the next editable one.

#include "vorq_grid_edit_base.h"
#include "vorq_object.h"
#include "vorq_vertical_grid_edit_item.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace vorq {

class TVorqCxVerticalGrid;
class TcxCustomRow;
class TcxMultiEditorRow;
class TcxGridViewRepository;

class TVorqCxVerticalGridEditItems : public TObject {
public:
    explicit TVorqCxVerticalGridEditItems(TVorqCxVerticalGrid* AOwner);
    ~TVorqCxVerticalGridEditItems() override;
    VORQ_CLASS_NAME(TVorqCxVerticalGridEditItems)

    TVorqCxVerticalGrid* Grid() const { return FOwner; }
    int Count() const { return int(FList.size()); }
    // Raises "List index out of bounds (n)" outside 0..Count-1.
    TVorqVerticalGridEditItem* Items(int index) const;

    TVorqVerticalGridEditItem* AddEditRow(const QString& AName,
                                          const TcxCustomEditPropertiesClass& AEditPropertiesClass,
                                          const QString& ACaption, TcxCustomRow* AParent);
    TVorqVerticalGridEditItem* AddMultiEdit(TcxMultiEditorRow* AMultiEditorRow, const QString& AName,
                                            const TcxCustomEditPropertiesClass& AEditPropertiesClass,
                                            const QString& ACaption);
    TVorqVerticalGridEditItem* AddEdit(const QString& AName, const TcxCustomEditPropertiesClass& AEditPropertiesClass,
                                       const QString& ACaption, TcxCustomRow* AParentOrMultiEditRow,
                                       bool ACzyMultiEditRowIsParent);

    // The kinds; each fixes its settings before it returns.
    TVorqVerticalGridEditItem* AddMaskEdit(const QString& AName, const QString& ACaption,
                                           TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                           bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddButtonEdit(const QString& AName, const QString& ACaption,
                                             TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                             bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddDateEdit(const QString& AName, const QString& ACaption,
                                           TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                           bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddLabel(const QString& AName, const QString& ACaption,
                                        TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                        bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddComboBox(const QString& AName, const QString& ACaption,
                                           TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                           bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddMemo(const QString& AName, const QString& ACaption,
                                       TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                       bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddCheckBox(const QString& AName, const QString& ACaption,
                                           TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                           bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddExtLookup(const QString& AName, const QString& ACaption,
                                            TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                            bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddLookupComboBox(const QString& AName, const QString& ACaption,
                                                 TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                                 bool ACzyMultiEditRowIsParent = false);
    TVorqVerticalGridEditItem* AddCheckComboBox(const QString& AName, const QString& ACaption,
                                                TcxCustomRow* AParentOrMultiEditRow = nullptr,
                                                bool ACzyMultiEditRowIsParent = false);

    // The views of the extended lookups; made on first need.
    TcxGridViewRepository* GridViewRepository();
    bool HasGridViewRepository() const { return FGridViewRepository != nullptr; }
    // The refresh menu all extended lookups share; made on first need. Its
    // item runs ExtLookupRefreshClick, which belongs to the collection, so it
    // stays safe whatever rows come and go.
    QMenu* ExtLookupPopupMenu();
    bool HasExtLookupPopupMenu() const { return FExtLookupPopupMenu != nullptr; }
    // Refreshes the open data set of the row being edited, if any.
    void ExtLookupRefreshClick();

    int IndexOf(const QString& AName) const;
    int IndexOfEditObject(const TObject* AEditObject) const;
    int IndexOfEditorRowProperties(const TcxCustomEditorRowProperties* AEditorRowProperties) const;
    TVorqVerticalGridEditItem* EditByName(const QString& AName) const;

    void ClearRows();
    void DeleteEdit(int idx);
    void DeleteRow(TcxCustomRow* ARow);

    void FocuseEdit(TVorqVerticalGridEditItem* AItem);
    void FocuseNextEdit();

    // The grid tells the list before rows or cells are freed: the items of
    // every edit object that goes are freed.
    void EditObjectsRemoving(const std::function<bool(const TObject*)>& goes);

    // The edit-properties class the masked-edit rows use.
    static TcxCustomEditPropertiesClass MaskEditPropertiesClass();

private:
    TVorqVerticalGridEditItem* NewEditItem(const QString& AName, TObject* AEditObject);

    TVorqCxVerticalGrid* FOwner;
    std::vector<std::unique_ptr<TVorqVerticalGridEditItem>> FList;
    int FLastIndex = 0;
    // Freed in this order: the menu, the views, then the items.
    std::unique_ptr<TcxGridViewRepository> FGridViewRepository;
    std::unique_ptr<QMenu> FExtLookupPopupMenu;
};

} // namespace vorq
