#pragma once
// The in-place editor the grid opens on its focused cell, for every row kind.
// The grid drives each kind through it: value, editing value, modified after
// entry, reset to the opening value; the change, value-changed and validate
// events are those of the row's edit properties.

#include "variant.h"
#include "vorq_edit_properties.h"
#include "vorq_edit_registry.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace vorq {

class TVorqGridEdit;

// A class reference of edit properties: makes a new object of the class.
using TcxCustomEditPropertiesClass = TVorqEditPropertiesFactory;

template <class T> TcxCustomEditPropertiesClass EditPropertiesClassOf()
{
    return [] { return std::unique_ptr<TVorqCustomEditProperties>(new T()); };
}

// What a row kind of the grid gives besides its properties: its in-place editor.
class TVorqGridEditorKind {
public:
    virtual ~TVorqGridEditorKind() = default;
    virtual TVorqGridEdit* CreateGridEditor(QWidget* parent) = 0;
};

// The in-place editor for the properties: the kind's own, or a line editor.
TVorqGridEdit* CreateGridEditor(TVorqCustomEditProperties& properties, QWidget* parent);
// The text a cell shows for the value when no editor is open.
QString GridDisplayText(TVorqCustomEditProperties& properties, const Variant& value);
// Number of visible buttons beside the editor's text.
int GridButtonCount(const TVorqCustomEditProperties& properties);
// The edit mask of the masked kinds; false for a kind without a mask.
bool GridEditMaskOf(const TVorqCustomEditProperties* properties, QString& mask);
bool SetGridEditMaskOf(TVorqCustomEditProperties* properties, const QString& mask);

class TVorqGridEdit : public QWidget {
    Q_OBJECT
public:
    TVorqGridEdit(TVorqCustomEditProperties& properties, QWidget* parent);

    TVorqCustomEditProperties& Properties() const { return FProperties; }

    // Shows the value the editor opens with; no events fire.
    void InitValue(const Variant& value);
    // The value the editor holds: the opening value, the last posted or written one.
    const Variant& EditValue() const { return FEditValue; }
    // A write from code, shown at once; raises the value-changed event.
    void SetEditValue(const Variant& value);
    // The value the content being edited stands for.
    virtual Variant EditingValue() const = 0;
    // Validates the editing value and makes it the edit value; false with the error text.
    bool PostEditValue(QString& errorText);
    // The grid lets go of the editor: from now on it raises nothing.
    virtual void Detach() { FDetached = true; }
    // Whether the content changed since the editor opened.
    bool IsModified() const { return FModifiedAfterEnter || !(EditingValue() == FOpenValue); }
    // Back to the opening value.
    void Reset();

    bool ModifiedAfterEnter() const { return FModifiedAfterEnter; }
    void SetModifiedAfterEnter(bool value) { FModifiedAfterEnter = value; }
    // While raised, a write from code passes the editing check as a key press would.
    bool KeyboardAction = false;
    bool CanModify() const { return !FProperties.ReadOnly(); }
    // Whether the editor takes values from the keyboard (false for a no-edit style).
    virtual bool CanKeyboardModify() const { return true; }
    // Whether Enter belongs to the editor (the grid moves on otherwise).
    virtual bool WantsReturn() const { return false; }
    // Whether Up and Down belong to the editor (the grid moves the focus otherwise).
    virtual bool WantsUpDown() const { return false; }
    // The kind's own check of the content; false with the error text.
    virtual bool ValidateContent(QString& errorText) const
    {
        Q_UNUSED(errorText);
        return true;
    }
    // The properties' check of the value shown.
    virtual void ValidateValue(Variant& displayValue, QString& errorText, bool& error)
    {
        FProperties.ValidateDisplayValue(displayValue, errorText, error, nullptr);
    }
    // Whether the editor shows its own refusal when it loses the focus (the grid then shows none).
    virtual bool ReportsOwnErrors() const { return false; }

protected:
    // Runs after a value was posted.
    virtual void ValuePosted() {}
    // Puts the value into the widget without raising events.
    virtual void ShowValue(const Variant& value) = 0;
    // The content changed through the user.
    void ContentChanged();
    // For kinds whose value is the content itself (check box, list): take it at once.
    void CommitContent();
    void SetUpSingle(QWidget* inner);

private:
    TVorqCustomEditProperties& FProperties;
    Variant FOpenValue;
    Variant FEditValue;
    bool FModifiedAfterEnter = false;
    bool FShowing = false;
    bool FDetached = false;
};

} // namespace vorq
