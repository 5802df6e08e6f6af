/*
 * Gives one uniform face to an edit object that is either an editor row or one cell of a
 * multi-editor row. EditorProperties resolves both kinds to the shared row properties and throws
 * for any other object. Value reads and writes go to the grid's open inplace editor while the grid
 * is editing this very item, and to the row or cell properties otherwise. The typed As* accessors
 * sit on top of Value and SetValue and map null to a default. The event setters store the caller's
 * callback and bind a forwarding lambda on the edit properties, which the destructor unbinds
 * again.
 */
#include "vorq_vertical_grid_edit_item.h"

#include "vorq_cx_edits.h"
#include "vorq_cx_mask_edit.h"
#include "vorq_cx_vertical_grid.h"
#include "vorq_error.h"
#include "vorq_general_tools.h"
#include "vorq_grid_lookup_kinds.h"
#include "vorq_grid_row_kinds.h"
#include "vorq_vertical_grid_edit_items.h"

namespace vorq {

namespace {

// The message literals passed in carry non-ASCII letters, so they are decoded as UTF-8 whatever
// the parameter is called.
QString Text(const char* latin1)
{
    return QString::fromUtf8(latin1);
}

// Lookup editors answer with their key value while they are open.
bool IsLookupKind(const TVorqCustomEditProperties* props)
{
    // Null properties are not a lookup kind, so Value then falls back to EditingValue.
    if (!props)
        return false;
    const QString name = props->ClassName();
    // Matching by QObject inheritance as well as by exact class name lets subclasses of either
    // lookup properties count too.
    return name == QLatin1String("TcxLookupComboBoxProperties") ||
        name == QLatin1String("TcxExtLookupComboBoxProperties") ||
        props->inherits("vorq::TcxLookupComboBoxProperties") || props->inherits("vorq::TcxExtLookupComboBoxProperties");
}

template <class T> T* TypedProps(TVorqCustomEditProperties* props, const char* text)
{
    // qobject_cast of a null pointer yields null, so absent properties also reach the throw and
    // are reported as "nil".
    if (auto* typed = qobject_cast<T*>(props))
        return typed;
    throw EVorqError(Text(text) + (props ? props->ClassName() : QStringLiteral("nil")));
}

} // namespace

// FName, FIndex and FEditObject keep their defaults here and nothing in this file sets them; while
// FEditObject is null, every accessor that goes through EditorProperties or Row throws.
TVorqVerticalGridEditItem::TVorqVerticalGridEditItem(TVorqCxVerticalGridEditItems* AOwner)
    : TagValue(Variant::Null()), FOwner(AOwner)
{}

TVorqVerticalGridEditItem::~TVorqVerticalGridEditItem()
{
    // Runs first, while the edit object and its properties can still be reached.
    ReleaseLookups();
    // The bindings on the edit properties end with the item.
    TcxCustomEditorRowProperties* props = nullptr;
    if (auto* row = dynamic_cast<TcxEditorRow*>(FEditObject))
        props = &row->Properties;
    else if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject))
        props = cell;
    // Only events whose callback is set were bound by this item, so only those are cleared. A
    // handler that someone else put on an event this item never bound is left in place.
    if (TVorqCustomEditProperties* edit = props ? props->EditProperties() : nullptr) {
        if (FOnEditItemValueChanged)
            edit->OnEditValueChanged = nullptr;
        if (FOnEditItemChange)
            edit->OnChange = nullptr;
        if (FOnEditItemValidate)
            edit->OnValidate = nullptr;
    }
}

TVorqCxVerticalGrid* TVorqVerticalGridEditItem::Grid() const
{
    return FOwner ? FOwner->Grid() : nullptr;
}

// Case-insensitive for ASCII letters only: a–z are folded by subtracting 32. For example "Kwota"
// matches "KWOTA", while any non-ASCII letter must match exactly. A length mismatch fails at once.
bool TVorqVerticalGridEditItem::SameName(const QString& AName) const
{
    if (FName.size() != AName.size())
        return false;
    for (qsizetype i = 0; i < FName.size(); ++i) {
        QChar a = FName[i], b = AName[i];
        if (a >= u'a' && a <= u'z')
            a = QChar(a.unicode() - 32);
        if (b >= u'a' && b <= u'z')
            b = QChar(b.unicode() - 32);
        if (a != b)
            return false;
    }
    return true;
}

int TVorqVerticalGridEditItem::GetDefaultRowHeight() const
{
    TVorqCxVerticalGrid* grid = Grid();
    TcxCustomRow* row = Row();
    // Row() is evaluated before the grid check, so an unsupported edit object throws even when
    // there is no grid; with no grid the height is 0.
    return grid ? grid->CalculatedRowHeight(row) : 0;
}

bool TVorqVerticalGridEditItem::IsEditing() const
{
    TVorqCxVerticalGrid* grid = Grid();
    return grid && grid->EditingItem() == this;
}

TVorqGridEdit* TVorqVerticalGridEditItem::OpenEditor() const
{
    TVorqCxVerticalGrid* grid = Grid();
    // When the grid is editing some other item this returns null, and callers then use the row or
    // cell properties instead.
    if (!grid || grid->EditingItem() != this)
        return nullptr;
    return grid->InplaceEditor();
}

void TVorqVerticalGridEditItem::RaiseNotImplemented(const char* operation) const
{
    throw EVorqError(Text(operation) + QStringLiteral(" - Nie zaimplementowyny obiekt:") +
                     (FEditObject ? FEditObject->ClassName() : QStringLiteral("nil")));
}

// An editor row yields its embedded Properties, and a cell is itself the properties; any other
// object throws an error naming the failing operation.
TcxCustomEditorRowProperties* TVorqVerticalGridEditItem::EditorProperties(const char* failingOperation) const
{
    if (auto* row = dynamic_cast<TcxEditorRow*>(FEditObject))
        return &row->Properties;
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject))
        return cell;
    RaiseNotImplemented(failingOperation);
}

QString TVorqVerticalGridEditItem::Caption() const
{
    return EditorProperties("GetCaption")->Caption;
}

void TVorqVerticalGridEditItem::SetCaption(const QString& value)
{
    TcxCustomEditorRowProperties* props = EditorProperties("SetCaption");
    props->Caption = value;
    // The row may be null, in which case only the caption is stored and no change is signalled.
    if (props->Row())
        props->Row()->Changed();
}

TcxCustomRow* TVorqVerticalGridEditItem::Row() const
{
    // Any custom row is returned as it is, and a cell gives its owning row.
    if (auto* row = dynamic_cast<TcxCustomRow*>(FEditObject))
        return row;
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject))
        return cell->Row();
    RaiseNotImplemented("GetRow");
}

TcxEditorRowItemProperties* TVorqVerticalGridEditItem::MultiEditCell() const
{
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject))
        return cell;
    RaiseNotImplemented("GetMultiEditCell");
}

TcxEditorRow* TVorqVerticalGridEditItem::EditorRow() const
{
    TcxCustomRow* row = Row();
    if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row))
        return editorRow;
    // Reached for a row that is a custom row but not an editor row, for example a category row.
    throw EVorqError(QStringLiteral("GetEditorRow - Row nie jest typu:TcxEditorRow ale:") + row->ClassName());
}

TVorqCustomEditProperties* TVorqVerticalGridEditItem::EditProperties() const
{
    return EditorProperties("GetEditProperties")->EditProperties();
}

void TVorqVerticalGridEditItem::SetEditPropertiesClass(const TcxCustomEditPropertiesClass& cls)
{
    EditorProperties("SetEditPropertiesClass")->SetEditPropertiesClass(cls);
}

QString TVorqVerticalGridEditItem::EditMask() const
{
    TVorqCustomEditProperties* props = EditProperties();
    QString mask;
    // GridEditMaskOf returns false for properties kinds that have no mask, and that becomes an
    // error naming the class.
    if (!GridEditMaskOf(props, mask))
        throw EVorqError(QStringLiteral("GetEditMask - Nie zaimplementowyne properties:") +
                         (props ? props->ClassName() : QStringLiteral("nil")));
    return mask;
}

void TVorqVerticalGridEditItem::SetEditMask(const QString& value)
{
    TVorqCustomEditProperties* props = EditProperties();
    if (!SetGridEditMaskOf(props, value))
        throw EVorqError(QStringLiteral("SetEditMask - Nie zaimplementowyne properties:") +
                         (props ? props->ClassName() : QStringLiteral("nil")));
}

Variant TVorqVerticalGridEditItem::Value() const
{
    TcxCustomEditorRowProperties* props = EditorProperties("GetValue");
    // Non-lookup editors give EditingValue, the value being edited before it is posted.
    if (TVorqGridEdit* editor = OpenEditor())
        return IsLookupKind(props->EditProperties()) ? editor->EditValue() : editor->EditingValue();
    return props->Value();
}

void TVorqVerticalGridEditItem::SetValue(const Variant& value)
{
    TcxCustomEditorRowProperties* props = EditorProperties("SetValue");
    if (TVorqGridEdit* editor = OpenEditor()) {
        // The flag is set to true only when the editor allows keyboard modification, so the set is
        // handled like typing. The previous flag is put back on both the normal and the exception
        // path.
        const bool remembered = editor->KeyboardAction;
        if (editor->CanKeyboardModify())
            editor->KeyboardAction = true;
        try {
            editor->SetEditValue(value);
        } catch (...) {
            editor->KeyboardAction = remembered;
            throw;
        }
        editor->KeyboardAction = remembered;
        // None of the grid's editors is a popup editor: the row or cell takes
        // the value when the editor posts it.
        return;
    }
    // With no editor open, the value goes straight to the row or cell properties.
    props->SetValue(value);
}

bool TVorqVerticalGridEditItem::Enabled() const
{
    // Reads Editing, while SetEnabled compares against Focusing. SetEnabled always changes both
    // together.
    return EditorProperties("GetEnabled")->Options.Editing;
}

void TVorqVerticalGridEditItem::SetEnabled(bool value)
{
    TVorqCxVerticalGrid* grid = Grid();
    if (auto* row = dynamic_cast<TcxEditorRow*>(FEditObject)) {
        // Returns early when Focusing already equals the requested state, so repeated calls
        // neither move the focus nor signal a change.
        if (value == row->Options.Focusing)
            return;
        // Before a focusable row is disabled, the grid's focus is cleared if it sits on that row.
        if (!value && grid && grid->FocusedRow() == row)
            grid->FocusRow(nullptr, 0);
        row->Properties.Options.Editing = value;
        row->Options.Focusing = value;
        row->Changed();
        return;
    }
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject)) {
        if (value == cell->Options.Focusing)
            return;
        // For a cell, the focus is cleared only when both the focused row and the focused cell
        // index match this cell.
        if (!value && grid && grid->FocusedRow() == cell->Row() && grid->FocusedCellIndex() == cell->Index())
            grid->FocusRow(nullptr, 0);
        cell->Options.Editing = value;
        cell->Options.Focusing = value;
        cell->Row()->Changed();
        return;
    }
    RaiseNotImplemented("SetEnabled");
}

bool TVorqVerticalGridEditItem::Visible() const
{
    // Only editor rows report visibility; cells and other rows throw.
    if (auto* row = dynamic_cast<TcxEditorRow*>(FEditObject))
        return row->Visible();
    RaiseNotImplemented("GetVisible");
}

void TVorqVerticalGridEditItem::SetVisible(bool value)
{
    if (auto* row = dynamic_cast<TcxEditorRow*>(FEditObject)) {
        row->SetVisible(value);
        return;
    }
    RaiseNotImplemented("SetVisible");
}

void TVorqVerticalGridEditItem::SetModifiedAfterEnter(bool value)
{
    // The argument is ignored: an open editor is always marked modified after enter, and nothing
    // happens when no editor is open.
    Q_UNUSED(value);
    if (TVorqGridEdit* editor = OpenEditor())
        editor->SetModifiedAfterEnter(true);
}

QString TVorqVerticalGridEditItem::Hint() const
{
    TcxCustomRow* row = Row();
    // Row() throws first for objects that are neither rows nor cells, so the final raise is
    // reached only for a row that is neither an editor row nor a cell.
    if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row))
        return editorRow->Properties.Hint;
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject))
        return cell->Hint;
    RaiseNotImplemented("GetHint");
}

void TVorqVerticalGridEditItem::SetHint(const QString& value)
{
    TcxCustomRow* row = Row();
    if (auto* editorRow = dynamic_cast<TcxEditorRow*>(row)) {
        editorRow->Properties.Hint = value;
        return;
    }
    if (auto* cell = dynamic_cast<TcxEditorRowItemProperties*>(FEditObject)) {
        cell->Hint = value;
        return;
    }
    RaiseNotImplemented("GetHint");
}

Currency TVorqVerticalGridEditItem::AsCurrency() const
{
    // VarNvl swaps a null value for the given default, so a null row reads as a zero currency; the
    // other As* readers work the same way with an empty string, 0 or false.
    return VarNvl(Value(), Variant(Currency{})).AsCurrency();
}

void TVorqVerticalGridEditItem::SetAsCurrency(Currency value)
{
    SetValue(Variant(value));
}

QString TVorqVerticalGridEditItem::AsString() const
{
    return VarNvl(Value(), Variant(QString())).AsText();
}

void TVorqVerticalGridEditItem::SetAsString(const QString& value)
{
    SetValue(Variant(value));
}

int TVorqVerticalGridEditItem::AsInteger() const
{
    return VarNvl(Value(), Variant(0)).AsInteger();
}

void TVorqVerticalGridEditItem::SetAsInteger(int value)
{
    SetValue(Variant(value));
}

TDateTime TVorqVerticalGridEditItem::AsDate() const
{
    const Variant value = Value();
    // EmptyDate stands for null in both directions: a null value reads as EmptyDate and writing
    // EmptyDate stores null, so an empty date round-trips.
    return value.IsNull() ? EmptyDate : value.AsDate();
}

void TVorqVerticalGridEditItem::SetAsDate(TDateTime value)
{
    SetValue(value == EmptyDate ? Variant::Null() : Variant::FromDate(value));
}

bool TVorqVerticalGridEditItem::AsBoolean() const
{
    return VarNvl(Value(), Variant(false)).AsBoolean();
}

void TVorqVerticalGridEditItem::SetAsBoolean(bool value)
{
    SetValue(Variant(value));
}

TVorqCxMaskEditProperties* TVorqVerticalGridEditItem::EditPropsAsMaskEdit() const
{
    // Throws with the actual class name, or "nil", when the edit properties are of another kind or
    // absent; the other EditPropsAs* casts behave the same.
    return TypedProps<TVorqCxMaskEditProperties>(EditProperties(), "GetEditPropsAsMaskEdit - nieprawidłowy typ:");
}

TVorqCxButtonEditProperties* TVorqVerticalGridEditItem::EditPropsAsButtonEdit() const
{
    return TypedProps<TVorqCxButtonEditProperties>(EditProperties(), "GetEditPropsAsButtonEdit - nieprawidłowy typ:");
}

TcxLabelProperties* TVorqVerticalGridEditItem::EditPropsAsLabel() const
{
    return TypedProps<TcxLabelProperties>(EditProperties(), "GetEditPropsAsLabel - nieprawidłowy typ:");
}

TcxComboBoxProperties* TVorqVerticalGridEditItem::EditPropsAsComboBox() const
{
    return TypedProps<TcxComboBoxProperties>(EditProperties(), "GetEditPropsAsComboBox - nieprawidłowy typ:");
}

TcxMemoProperties* TVorqVerticalGridEditItem::EditPropsAsMemo() const
{
    return TypedProps<TcxMemoProperties>(EditProperties(), "GetEditPropsAsMemo - nieprawidłowy typ:");
}

TcxCheckBoxProperties* TVorqVerticalGridEditItem::EditPropsAsCheckBox() const
{
    return TypedProps<TcxCheckBoxProperties>(EditProperties(), "GetEditPropsAsCheckBox - nieprawidłowy typ:");
}

TcxDateEditProperties* TVorqVerticalGridEditItem::EditPropsAsDateEdit() const
{
    return TypedProps<TcxDateEditProperties>(EditProperties(), "GetEditPropsAsDateEdit - nieprawidłowy typ:");
}

void TVorqVerticalGridEditItem::SetMarked(bool value)
{
    // Setting the same state again does nothing.
    if (FMarked == value)
        return;
    FMarked = value;
    TVorqCxVerticalGrid* grid = Grid();
    if (!grid)
        return;
    TVorqGridEdit* editor = OpenEditor();
    // While editing, with both styles present and an editor row focused, the row rectangle is
    // invalidated and the open editor is recoloured from the marked or content style. Colours that
    // are not valid leave the palette entry as it was.
    if (editor && grid->MarkedStyle && dynamic_cast<TcxCustomEditorRow*>(grid->FocusedRow()) && grid->ContentStyle) {
        grid->viewport()->update(grid->RowRect(grid->FocusedRow()));
        const TcxStyle* style = FMarked ? grid->MarkedStyle : grid->ContentStyle;
        QPalette palette = editor->palette();
        if (style->Color.isValid())
            palette.setColor(QPalette::Base, style->Color);
        if (style->TextColor.isValid())
            palette.setColor(QPalette::Text, style->TextColor);
        editor->setPalette(palette);
        editor->update();
        return;
    }
    // In every other case, including no open editor, an empty BeginUpdate/EndUpdate pair is the
    // only refresh requested.
    grid->BeginUpdate();
    grid->EndUpdate();
}

void TVorqVerticalGridEditItem::SetOnEditItemValueChanged(TVorqEditItemEditingNotifyEvent value)
{
    FOnEditItemValueChanged = std::move(value);
    // The callback is stored before EditProperties is called, so an unsupported edit object throws
    // with the new callback already kept. Absent properties leave it stored but unbound. The
    // lambda captures this, which the destructor's unbinding relies on.
    if (TVorqCustomEditProperties* props = EditProperties()) {
        if (FOnEditItemValueChanged)
            props->OnEditValueChanged = [this](QObject* sender) { PropertiesEditValueChanged(sender); };
        else
            props->OnEditValueChanged = nullptr;
    }
}

void TVorqVerticalGridEditItem::SetOnEditItemChange(TVorqEditItemEditingNotifyEvent value)
{
    FOnEditItemChange = std::move(value);
    if (TVorqCustomEditProperties* props = EditProperties()) {
        if (FOnEditItemChange)
            props->OnChange = [this](QObject* sender) { PropertiesChange(sender); };
        else
            props->OnChange = nullptr;
    }
}

void TVorqVerticalGridEditItem::SetOnEditItemValidate(TVorqEditItemEditingValidateEvent value)
{
    FOnEditItemValidate = std::move(value);
    if (TVorqCustomEditProperties* props = EditProperties()) {
        if (FOnEditItemValidate)
            props->OnValidate = [this](QObject* sender, Variant& display, QString& errorText, bool& error) {
                PropertiesValidate(sender, display, errorText, error);
            };
        else
            props->OnValidate = nullptr;
    }
}

void TVorqVerticalGridEditItem::CheckSender(QObject* Sender) const
{
    // Separate errors for a null sender and a sender of the wrong type; passing this check is what
    // makes the handlers' qobject_cast results non-null.
    if (!Sender)
        throw EVorqError(QStringLiteral("Sender zadano jako nil - TcxCustomEdit - ") + ClassName());
    if (!qobject_cast<TVorqGridEdit*>(Sender))
        throw EVorqError(QStringLiteral("Sender nie jest typu TcxCustomEdit - ") + ClassName());
}

void TVorqVerticalGridEditItem::PropertiesEditValueChanged(QObject* Sender)
{
    // With no callback set the sender is not checked at all.
    if (!FOnEditItemValueChanged)
        return;
    CheckSender(Sender);
    FOnEditItemValueChanged(this, qobject_cast<TVorqGridEdit*>(Sender)->EditValue());
}

void TVorqVerticalGridEditItem::PropertiesChange(QObject* Sender)
{
    if (!FOnEditItemChange)
        return;
    CheckSender(Sender);
    FOnEditItemChange(this, qobject_cast<TVorqGridEdit*>(Sender)->EditValue());
}

void TVorqVerticalGridEditItem::PropertiesValidate(QObject* Sender, Variant& DisplayValue, QString& ErrorText,
                                                   bool& Error)
{
    // The display value is neither read nor changed: the validator sees the editor's EditingValue.
    Q_UNUSED(DisplayValue);
    if (!FOnEditItemValidate)
        return;
    CheckSender(Sender);
    QString text;
    FOnEditItemValidate(this, qobject_cast<TVorqGridEdit*>(Sender)->EditingValue(), text);
    // A blank text leaves Error and ErrorText as they came in, so an error set earlier in the
    // chain still stands.
    if (!IsBlank(text)) {
        ErrorText = text;
        Error = true;
    }
}

} // namespace vorq
