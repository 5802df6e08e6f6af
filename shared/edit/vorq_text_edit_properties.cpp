/*
 * Implements the property set of the single-line text editor. Each setter stores a new value only
 * when it differs from the old one and then calls Changed(), so assigning an equal value raises
 * nothing. Assign copies the base properties and, when the source is also a text-editor property
 * set, every text field, while a TVorqEditPropertiesUpdate is held. CreateEditor builds a
 * TVorqCustomTextEdit and copies this set into the editor's own properties. PrepareDisplayValue
 * turns the edit value into the text shown.
 */
#include "vorq_text_edit_properties.h"

#include "vorq_text_edit.h"

namespace vorq {

TVorqCustomTextEditProperties::TVorqCustomTextEditProperties(QObject* parent) : TVorqCustomEditProperties(parent) {}

// Returns a set with the default values, not a copy of this one; callers that want the values must
// Assign them.
std::unique_ptr<TVorqCustomEditProperties> TVorqCustomTextEditProperties::CreateInstance() const
{
    return std::make_unique<TVorqCustomTextEditProperties>();
}

TVorqCustomEdit* TVorqCustomTextEditProperties::CreateEditor(QWidget* parent) const
{
    auto* edit = new TVorqCustomTextEdit(parent);
    // The new editor has its own property set from its constructor; Assign copies this one's
    // values into it.
    edit->Properties()->Assign(*this);
    return edit;
}

void TVorqCustomTextEditProperties::Assign(const TVorqCustomEditProperties& source)
{
    // Copying a set onto itself would change nothing but would still call Changed().
    if (&source == this)
        return;
    // Held for the whole copy, so the base Assign, the field copies and the Changed() calls all
    // run inside it.
    const TVorqEditPropertiesUpdate update(*this);
    TVorqCustomEditProperties::Assign(source);
    // A source that is only a base property set leaves the text fields as they are; only the base
    // part is copied.
    if (const auto* text = qobject_cast<const TVorqCustomTextEditProperties*>(&source)) {
        FAutoSelect = text->FAutoSelect;
        FCharCase = text->FCharCase;
        FEchoMode = text->FEchoMode;
        FHideSelection = text->FHideSelection;
        FImeMode = text->FImeMode;
        FImeName = text->FImeName;
        FIncrementalSearch = text->FIncrementalSearch;
        FLookupItems = text->FLookupItems;
        FLookupItemsSorted = text->FLookupItemsSorted;
        FOEMConvert = text->FOEMConvert;
        FPasswordChar = text->FPasswordChar;
        FUseLeftAlignmentOnEditing = text->FUseLeftAlignmentOnEditing;
        OnNewLookupDisplayText = text->OnNewLookupDisplayText;
        // MaxLength goes through its setter, so the clamp to 0 and the MaxLengthChanged hook run
        // as they would for a direct change.
        SetMaxLength(text->FMaxLength);
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetAutoSelect(bool value)
{
    if (FAutoSelect != value) {
        FAutoSelect = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetCharCase(TEditCharCase value)
{
    if (FCharCase != value) {
        FCharCase = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetEchoMode(TVorqEditEchoMode value)
{
    if (FEchoMode != value) {
        FEchoMode = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetHideSelection(bool value)
{
    if (FHideSelection != value) {
        FHideSelection = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetImeMode(TVorqImeMode value)
{
    if (FImeMode != value) {
        FImeMode = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetImeName(const QString& value)
{
    if (FImeName != value) {
        FImeName = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetIncrementalSearch(bool value)
{
    if (FIncrementalSearch != value) {
        FIncrementalSearch = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetLookupItems(const QStringList& value)
{
    if (FLookupItems != value) {
        FLookupItems = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetLookupItemsSorted(bool value)
{
    if (FLookupItemsSorted != value) {
        FLookupItemsSorted = value;
        Changed();
    }
}

// A negative value is clamped to 0, which means no limit; for example, SetMaxLength(-5) when the
// limit is already 0 raises nothing.
void TVorqCustomTextEditProperties::SetMaxLength(int value)
{
    if (value < 0)
        value = 0;
    if (FMaxLength != value) {
        FMaxLength = value;
        MaxLengthChanged();
        Changed();
    }
}

void TVorqCustomTextEditProperties::MaxLengthChanged() {}

void TVorqCustomTextEditProperties::SetOEMConvert(bool value)
{
    if (FOEMConvert != value) {
        FOEMConvert = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetPasswordChar(QChar value)
{
    if (FPasswordChar != value) {
        FPasswordChar = value;
        Changed();
    }
}

void TVorqCustomTextEditProperties::SetUseLeftAlignmentOnEditing(bool value)
{
    if (FUseLeftAlignmentOnEditing != value) {
        FUseLeftAlignmentOnEditing = value;
        Changed();
    }
}

// Lookup data takes part only when at least one lookup item is set; IncrementalSearch alone does
// not turn it on.
bool TVorqCustomTextEditProperties::UseLookupData() const
{
    return !FLookupItems.isEmpty();
}

bool TVorqCustomTextEditProperties::IsDisplayFormatting() const
{
    return false;
}

// A null or empty edit value is shown as a null QString and anything else as its text; editFocused
// makes no difference here.
void TVorqCustomTextEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool)
{
    displayValue = Variant(editValue.IsNullOrEmpty() ? QString() : editValue.AsText());
}

} // namespace vorq
