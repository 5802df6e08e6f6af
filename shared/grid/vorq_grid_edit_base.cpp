/*
 * Free helpers choose the in-place editor for a row's edit properties and give the text, buttons
 * and mask of a cell. TVorqGridEdit keeps three things behind the editor: the opening value, the
 * edit value and a modified-after-entry flag. Writes from code, posts and resets reach the widget
 * through ShowValue with FShowing raised, so the widget's change signals that reach ContentChanged
 * meanwhile are ignored. Only user edits set the flag and fire OnChange. OnEditValueChanged fires
 * only when the edit value really differs, and after Detach, content changes raise nothing.
 */
#include "vorq_grid_edit_base.h"

#include "vorq_custom_edit.h"
#include "vorq_cx_mask_edit.h"
#include "vorq_error.h"
#include "vorq_grid_hosted_edit_p.h"
#include "vorq_grid_log_p.h"
#include "vorq_grid_row_kinds.h"
#include "vorq_log_once.h"

#include <QHBoxLayout>

namespace vorq {

// Tried in order: the row kind's own grid editor, then the library's editor for the properties
// hosted in a THostedGridEdit, and last a plain line editor.
TVorqGridEdit* CreateGridEditor(TVorqCustomEditProperties& properties, QWidget* parent)
{
    if (auto* kind = dynamic_cast<TVorqGridEditorKind*>(&properties))
        return kind->CreateGridEditor(parent);
    if (TVorqCustomEdit* inner = properties.CreateEditor(nullptr))
        return new THostedGridEdit(properties, inner, parent);
    return CreateLineGridEdit(properties, parent);
}

QString GridDisplayText(TVorqCustomEditProperties& properties, const Variant& value)
{
    Variant display;
    properties.PrepareDisplayValue(value, display, false);
    try {
        // Null or empty values show as an empty string. A value the display text cannot be read
        // from is also shown empty, with a logged warning.
        return display.IsNullOrEmpty() ? QString() : display.AsText();
    } catch (const EVorqError& e) {
        // Each row's properties are its own: a value logged once per row.
        static TVorqLoggedOnce logged;
        if (logged.First(QString::number(quintptr(&properties)) + u'\n' + e.Message()))
            qCWarning(lcVorqGrid) << "display value shown empty:" << e.Message();
        return QString();
    }
}

// Only visible buttons count: three buttons with one of them hidden give 2.
int GridButtonCount(const TVorqCustomEditProperties& properties)
{
    int count = 0;
    for (int i = 0; i < properties.Buttons()->Count(); ++i)
        if (properties.Buttons()->Items(i)->Visible())
            ++count;
    return count;
}

bool GridEditMaskOf(const TVorqCustomEditProperties* properties, QString& mask)
{
    if (auto* masked = qobject_cast<const TVorq_cxCustomMaskEditProperties*>(properties)) {
        mask = masked->EditMask();
        return true;
    }
    return false;
}

bool SetGridEditMaskOf(TVorqCustomEditProperties* properties, const QString& mask)
{
    if (auto* masked = qobject_cast<TVorq_cxCustomMaskEditProperties*>(properties)) {
        masked->SetEditMask(mask);
        return true;
    }
    return false;
}

TVorqGridEdit::TVorqGridEdit(TVorqCustomEditProperties& properties, QWidget* parent)
    : QWidget(parent), FProperties(properties)
{}

void TVorqGridEdit::SetUpSingle(QWidget* inner)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(inner);
    setFocusProxy(inner);
}

void TVorqGridEdit::InitValue(const Variant& value)
{
    FOpenValue = value;
    FEditValue = value;
    FModifiedAfterEnter = false;
    FShowing = true;
    ShowValue(value);
    FShowing = false;
}

void TVorqGridEdit::SetEditValue(const Variant& value)
{
    // A read-only editor refuses a code write only while KeyboardAction is raised. Without it the
    // write passes whatever ReadOnly says.
    if (KeyboardAction && !CanModify())
        return;
    FShowing = true;
    ShowValue(value);
    FShowing = false;
    // The comparison is made before FEditValue is overwritten, so OnEditValueChanged fires only
    // for a value that differs from the one held.
    const bool changed = !(FEditValue == value);
    FEditValue = value;
    if (changed && FProperties.OnEditValueChanged)
        FProperties.OnEditValueChanged(this);
}

bool TVorqGridEdit::PostEditValue(QString& errorText)
{
    errorText.clear();
    // The kind's own content check runs first. A failure there returns before any value is taken.
    if (!ValidateContent(errorText))
        return false;
    const Variant value = EditingValue();
    // Validation works on a copy. The handlers may change the display value or raise the error
    // flag, but the value that is posted is the one read from EditingValue.
    Variant display = value;
    bool error = false;
    ValidateValue(display, errorText, error);
    if (FProperties.OnValidate)
        FProperties.OnValidate(this, display, errorText, error);
    if (error)
        return false;
    // Text a handler left without raising the error flag is not returned as an error.
    errorText.clear();
    const bool changed = !(FEditValue == value);
    FEditValue = value;
    // FShowing covers ValuePosted, so a widget update made there does not count as a user change.
    FShowing = true;
    ValuePosted();
    FShowing = false;
    if (changed && FProperties.OnEditValueChanged)
        FProperties.OnEditValueChanged(this);
    return true;
}

void TVorqGridEdit::Reset()
{
    FShowing = true;
    ShowValue(FOpenValue);
    FShowing = false;
    const bool changed = !(FEditValue == FOpenValue);
    FEditValue = FOpenValue;
    // After a reset the editor counts as unmodified, unless its editing value still differs from
    // the opening value.
    FModifiedAfterEnter = false;
    if (changed && FProperties.OnEditValueChanged)
        FProperties.OnEditValueChanged(this);
}

void TVorqGridEdit::ContentChanged()
{
    if (FShowing || FDetached)
        return;
    // Only this path sets the flag that IsModified reports alongside a comparison with the opening
    // value.
    FModifiedAfterEnter = true;
    if (FProperties.OnChange)
        FProperties.OnChange(this);
}

void TVorqGridEdit::CommitContent()
{
    if (FShowing || FDetached)
        return;
    // Goes through ContentChanged first, so the flag and OnChange come before OnEditValueChanged.
    // The edit value is then taken at once, without waiting for a post.
    ContentChanged();
    const Variant value = EditingValue();
    if (!(FEditValue == value)) {
        FEditValue = value;
        if (FProperties.OnEditValueChanged)
            FProperties.OnEditValueChanged(this);
    }
}

} // namespace vorq
