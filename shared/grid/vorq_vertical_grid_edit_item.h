#pragma once
// One named edit row of the vertical grid: an editor row or one cell of a
// multi-editor row, reached the same way whatever its kind. Only the grid's
// rows collection makes items, and it owns them; the item does not own its
// row or cell.

#include "variant.h"
#include "vorq_grid_rows.h"
#include "vorq_object.h"

#include <QString>

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace vorq {

class TVorqCxVerticalGrid;
class TVorqCxVerticalGridEditItems;
class TVorqVerticalGridEditItem;
class TVorqCxMaskEditProperties;
class TVorqCxButtonEditProperties;
class TcxLabelProperties;
class TcxComboBoxProperties;
class TcxMemoProperties;
class TcxCheckBoxProperties;
class TcxDateEditProperties;
class TcxCheckComboBoxProperties;
class TcxLookupComboBoxProperties;
class TcxExtLookupComboBoxProperties;
class TcxLookupDBGridColumn;
class TcxCustomGridTableView;
class TVorqCustomDataSet;
class TVorqItemList;
class TStringList;
class TDataSource;
class TdxMemData;
enum class TFieldType;

using TVorqEditItemEditingNotifyEvent =
    std::function<void(TVorqVerticalGridEditItem* AEditItem, const Variant& AValue)>;
using TVorqEditItemEditingValidateEvent =
    std::function<void(TVorqVerticalGridEditItem* AEditItem, const Variant& AValue, QString& AErrorText)>;

class TVorqVerticalGridEditItem : public TObject {
public:
    explicit TVorqVerticalGridEditItem(TVorqCxVerticalGridEditItems* AOwner);
    ~TVorqVerticalGridEditItem() override;
    VORQ_CLASS_NAME(TVorqVerticalGridEditItem)

    const QString& Name() const { return FName; }
    int Index() const { return FIndex; }
    TObject* EditObject() const { return FEditObject; }
    TVorqCxVerticalGridEditItems* Owner() const { return FOwner; }
    TVorqCxVerticalGrid* Grid() const;

    bool SameName(const QString& AName) const;
    int GetDefaultRowHeight() const;
    bool IsEditing() const;

    QString Caption() const;
    void SetCaption(const QString& value);
    TcxCustomRow* Row() const;
    TcxEditorRowItemProperties* MultiEditCell() const;
    TcxEditorRow* EditorRow() const;
    TVorqCustomEditProperties* EditProperties() const;
    void SetEditPropertiesClass(const TcxCustomEditPropertiesClass& cls);
    QString EditMask() const;
    void SetEditMask(const QString& value);

    Variant Value() const;
    void SetValue(const Variant& value);
    Variant EditingValue() const { return Value(); }
    void SetEditingValue(const Variant& value) { SetValue(value); }
    bool Enabled() const;
    void SetEnabled(bool value);
    bool Visible() const;
    void SetVisible(bool value);
    void SetModifiedAfterEnter(bool value);
    int ComboBoxNotAssignedInteger() const { return FComboBoxNotAssignedInteger; }
    void SetComboBoxNotAssignedInteger(int value) { FComboBoxNotAssignedInteger = value; }
    QString Hint() const;
    void SetHint(const QString& value);

    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    QString AsString() const;
    void SetAsString(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value);
    TDateTime AsDate() const;
    void SetAsDate(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);

    TVorqCxMaskEditProperties* EditPropsAsMaskEdit() const;
    TVorqCxButtonEditProperties* EditPropsAsButtonEdit() const;
    TcxLabelProperties* EditPropsAsLabel() const;
    TcxComboBoxProperties* EditPropsAsComboBox() const;
    TcxMemoProperties* EditPropsAsMemo() const;
    TcxCheckBoxProperties* EditPropsAsCheckBox() const;
    TcxDateEditProperties* EditPropsAsDateEdit() const;
    TcxCheckComboBoxProperties* EditPropsAsCheckComboBox() const;
    TcxLookupComboBoxProperties* EditPropsAsLookupComboBox() const;
    TcxExtLookupComboBoxProperties* EditPropsAsExtLookup() const;

    // ---- combo with integers or objects in the entries' slots ----
    int AddComboBoxInteger(const QString& ACaption, int AValue);
    int IndexOfComboBoxInteger(int AValue) const;
    // The first entry's integer for the text (case ignored), else ComboBoxNotAssignedInteger.
    int GetComboBoxInteger(const QString& AComboBoxText) const;
    int AsComboBoxInteger() const;
    void SetAsComboBoxInteger(int value);
    TObject* AsComboBoxObject() const;
    void SetAsComboBoxObject(TObject* value);

    // ---- check list as a bit set ----
    // Refuses a 33rd item: the bit set holds 32.
    int AddCheckComboBoxInteger(const QString& ACaption, int AValue);
    // The tags of the checked items, in item order.
    void GetCheckComboIntegerTab(QList<int>& AIntegerTab) const;
    // Checks the items whose tags are given; other integers are ignored.
    void PutCheckComboIntegerTab(const QList<int>& AIntegerTab);
    bool IsCheckComboAllSet() const;

    // ---- lookup combo over the row's own in-memory table ----
    void InitStringsLookupComboBox(const QStringList& AStrings);
    void InitStringsLookupComboBox(const TStringList& AStrings);
    void InitItemsLookupComboBox(const TVorqItemList& AItemList);
    TcxLookupDBGridColumn* AddLookupComboBoxColumn(const QString& AFieldName, const QString& ACaption,
                                                   TFieldType AFieldType, int AFieldSize, bool ACzyHiddenKeyField,
                                                   bool ACzyEditColumn);
    void AddLookupComboBoxRow(const QList<Variant>& AValues);
    void ClearLookupComboBoxRows(bool ACzyClearColumns);

    // ---- extended lookup over an outside data set ----
    void InitExtLookup(TVorqCustomDataSet* ADataSet, const TcxCustomGridTableView& APaternView,
                       const QString& AKeyFieldNames, const QString& ADisplayFieldName);
    void RefreshExtLookupData();
    // The shared menu's refresh: the data set of the row being edited.
    void RefreshListClick();
    // Before the list drops down: refreshes an open data set without a current record.
    void ExtLookupInitPopup();

    TcxCustomGridTableView* View() const;
    TDataSource* DataSource() const { return FDataSource.get(); }
    TdxMemData* MemDataSet() const { return FMemDataSet.get(); }

    Variant TagValue;
    void* TagData = nullptr;
    bool Marked() const { return FMarked; }
    void SetMarked(bool value);

    const TVorqEditItemEditingNotifyEvent& OnEditItemValueChanged() const { return FOnEditItemValueChanged; }
    void SetOnEditItemValueChanged(TVorqEditItemEditingNotifyEvent value);
    const TVorqEditItemEditingNotifyEvent& OnEditItemChange() const { return FOnEditItemChange; }
    void SetOnEditItemChange(TVorqEditItemEditingNotifyEvent value);
    const TVorqEditItemEditingValidateEvent& OnEditItemValidate() const { return FOnEditItemValidate; }
    void SetOnEditItemValidate(TVorqEditItemEditingValidateEvent value);

    // The handlers bound to the edit properties' events.
    void PropertiesEditValueChanged(QObject* Sender);
    void PropertiesChange(QObject* Sender);
    void PropertiesValidate(QObject* Sender, Variant& DisplayValue, QString& ErrorText, bool& Error);

private:
    friend class TVorqCxVerticalGridEditItems;
    TcxCustomEditorRowProperties* EditorProperties(const char* failingOperation) const;
    [[noreturn]] void RaiseNotImplemented(const char* operation) const;
    // The open editor when this item is being edited, else null.
    TVorqGridEdit* OpenEditor() const;
    void CheckSender(QObject* Sender) const;
    // Before the item goes: the list source and the view let go of its data source.
    void ReleaseLookups();
    // The data set behind the row's data source when it is open, else null.
    TVorqCustomDataSet* OpenListDataSet() const;

    QString FName;
    int FIndex = 0;
    TObject* FEditObject = nullptr;
    TVorqCxVerticalGridEditItems* FOwner;
    bool FMarked = false;
    int FComboBoxNotAssignedInteger = -1;
    QPointer<TcxCustomGridTableView> FView;
    std::unique_ptr<TdxMemData> FMemDataSet;
    std::unique_ptr<TDataSource> FDataSource;
    TVorqEditItemEditingNotifyEvent FOnEditItemValueChanged;
    TVorqEditItemEditingNotifyEvent FOnEditItemChange;
    TVorqEditItemEditingValidateEvent FOnEditItemValidate;
};

} // namespace vorq
