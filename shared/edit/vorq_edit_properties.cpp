/*
 * Implements the editor properties and their buttons so that every change ends as one
 * PropertiesChanged notice. A button setter stores a value only when it differs, then raises the
 * button's Changed signal. The collection forwards button changes, additions and deletions as its
 * own Changed unless FQuiet is above zero. The properties object feeds that into Changed(), which
 * marks a notice as pending while BeginUpdate is held and otherwise emits PropertiesChanged
 * through DoChanged.
 */
#include "vorq_edit_properties.h"

#include "vorq_error.h"

namespace vorq {

// ---- TVorqEditButton

void TVorqEditButton::Change()
{
    emit Changed();
}

void TVorqEditButton::SetKind(TVorqEditButtonKind value)
{
    if (FKind != value) {
        FKind = value;
        Change();
    }
}

void TVorqEditButton::SetEnabled(bool value)
{
    if (FEnabled != value) {
        FEnabled = value;
        Change();
    }
}

void TVorqEditButton::SetVisible(bool value)
{
    if (FVisible != value) {
        FVisible = value;
        Change();
    }
}

void TVorqEditButton::SetDefault(bool value)
{
    if (FDefault != value) {
        FDefault = value;
        Change();
    }
}

void TVorqEditButton::SetCaption(const QString& value)
{
    if (FCaption != value) {
        FCaption = value;
        Change();
    }
}

void TVorqEditButton::SetHint(const QString& value)
{
    if (FHint != value) {
        FHint = value;
        Change();
    }
}

// Unlike the other setters, this always stores the icon and notifies, even for the same icon.
void TVorqEditButton::SetGlyph(const QIcon& value)
{
    FGlyph = value;
    Change();
}

void TVorqEditButton::SetWidth(int value)
{
    if (FWidth != value) {
        FWidth = value;
        Change();
    }
}

void TVorqEditButton::Assign(const TVorqEditButton& source)
{
    if (&source == this)
        return;
    // Blocks this button's signals, so copying emits no Changed; the collection's Assign sends one
    // Changed for the whole copy.
    const QSignalBlocker blocker(this);
    FKind = source.FKind;
    FEnabled = source.FEnabled;
    FVisible = source.FVisible;
    FDefault = source.FDefault;
    FCaption = source.FCaption;
    FHint = source.FHint;
    FGlyph = source.FGlyph;
    FWidth = source.FWidth;
}

// ---- TVorqEditButtons

TVorqEditButtons::~TVorqEditButtons()
{
    // With signals blocked and FQuiet raised, Clear's deletions emit neither Changed nor
    // ButtonRemoving during destruction.
    const QSignalBlocker blocker(this);
    ++FQuiet;
    Clear();
}

TVorqEditButton* TVorqEditButtons::Items(int index) const
{
    // With 3 buttons, index 3 throws "List index out of bounds (3)".
    if (index < 0 || index >= FItems.size())
        throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[index];
}

int TVorqEditButtons::IndexOf(const TVorqEditButton* button) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i] == button)
            return i;
    return -1;
}

TVorqEditButton* TVorqEditButtons::Add()
{
    auto* button = new TVorqEditButton(this);
    // The lambda's context is this collection, so the connection ends when either object is
    // destroyed.
    connect(button, &TVorqEditButton::Changed, this, [this] {
        if (FQuiet == 0)
            emit Changed();
    });
    FItems.append(button);
    if (FQuiet == 0)
        emit Changed();
    return button;
}

void TVorqEditButtons::Delete(int index)
{
    TVorqEditButton* button = Items(index);
    // Emitted while the button is still listed and alive, so listeners can drop their references
    // before the delete.
    emit ButtonRemoving(button);
    FItems.removeAt(index);
    delete button;
    if (FQuiet == 0)
        emit Changed();
}

void TVorqEditButtons::Clear()
{
    // Deletes from the end so no remaining index shifts.
    while (!FItems.isEmpty())
        Delete(int(FItems.size()) - 1);
}

void TVorqEditButtons::Assign(const TVorqEditButtons& source)
{
    if (&source == this)
        return;
    // Stays quiet while resizing and copying. Buttons at shared indexes are kept and overwritten
    // in place. For example, with 3 buttons and a 1-button source, indexes 2 and 1 are deleted and
    // source[0] is copied into the survivor. ButtonRemoving still fires for each deleted button.
    ++FQuiet;
    while (FItems.size() > source.FItems.size())
        Delete(int(FItems.size()) - 1);
    while (FItems.size() < source.FItems.size())
        Add();
    for (int i = 0; i < FItems.size(); ++i)
        FItems[i]->Assign(*source.FItems[i]);
    --FQuiet;
    // Sent even when nothing differed.
    emit Changed();
}

// ---- TVorqCustomEditProperties

TVorqCustomEditProperties::TVorqCustomEditProperties(QObject* parent)
    : QObject(parent), FClickKey(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)),
      FButtons(new TVorqEditButtons(this))
{
    // Routes button changes through Changed(), so they also honour BeginUpdate.
    connect(FButtons, &TVorqEditButtons::Changed, this, &TVorqCustomEditProperties::Changed);
}

TVorqCustomEditProperties::~TVorqCustomEditProperties()
{
    // Drops the link so the child collection, destroyed afterwards, cannot reach this
    // half-destroyed object.
    FButtons->disconnect(this);
}

std::unique_ptr<TVorqCustomEditProperties> TVorqCustomEditProperties::Clone() const
{
    // Depends on the derived CreateInstance for the dynamic type and the virtual Assign for
    // derived fields.
    std::unique_ptr<TVorqCustomEditProperties> copy = CreateInstance();
    copy->Assign(*this);
    return copy;
}

TVorqCustomEdit* TVorqCustomEditProperties::CreateEditor(QWidget*) const
{
    return nullptr;
}

QString TVorqCustomEditProperties::ClassName() const
{
    // "vorq::TVorqCustomEditProperties" gives "TVorqCustomEditProperties"; a name without a colon
    // is returned whole.
    const QString name = QString::fromLatin1(metaObject()->className());
    const auto colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

void TVorqCustomEditProperties::Assign(const TVorqCustomEditProperties& source)
{
    if (&source == this)
        return;
    // Collects the collection's Changed and the final Changed() into one notice when the scope
    // ends, unless an outer update still holds it.
    const TVorqEditPropertiesUpdate update(*this);
    FAlignment = source.FAlignment;
    FBeepOnError = source.FBeepOnError;
    FClearKey = source.FClearKey;
    FClickKey = source.FClickKey;
    FReadOnly = source.FReadOnly;
    FValidateOnEnter = source.FValidateOnEnter;
    FButtons->Assign(*source.FButtons);
    FDefaultValuesProvider = source.FDefaultValuesProvider;
    OnChange = source.OnChange;
    OnEditValueChanged = source.OnEditValueChanged;
    OnValidate = source.OnValidate;
    OnButtonClick = source.OnButtonClick;
    Changed();
}

void TVorqCustomEditProperties::BeginUpdate()
{
    ++FLockCount;
}

void TVorqCustomEditProperties::EndUpdate()
{
    // An unmatched EndUpdate is ignored, so the count never goes negative.
    if (FLockCount == 0)
        return;
    // Only the outermost EndUpdate sends, and only if something changed. The flag is cleared
    // first, so a listener's own change is handled as a new notice.
    if (--FLockCount == 0 && FChangedWhileLocked) {
        FChangedWhileLocked = false;
        DoChanged();
    }
}

void TVorqCustomEditProperties::Changed()
{
    if (FLockCount > 0)
        FChangedWhileLocked = true;
    else
        DoChanged();
}

void TVorqCustomEditProperties::DoChanged()
{
    emit PropertiesChanged();
}

void TVorqCustomEditProperties::SetAlignment(const TVorqEditAlignment& value)
{
    if (!(FAlignment == value)) {
        FAlignment = value;
        Changed();
    }
}

void TVorqCustomEditProperties::SetAlignmentHorz(TVorqAlignmentHorz value)
{
    // Keeps the current vertical alignment; a notice follows only if the horizontal value differs.
    SetAlignment({value, FAlignment.Vert});
}

void TVorqCustomEditProperties::SetBeepOnError(bool value)
{
    if (FBeepOnError != value) {
        FBeepOnError = value;
        Changed();
    }
}

void TVorqCustomEditProperties::SetClearKey(const QKeySequence& value)
{
    if (FClearKey != value) {
        FClearKey = value;
        Changed();
    }
}

void TVorqCustomEditProperties::SetClickKey(const QKeySequence& value)
{
    if (FClickKey != value) {
        FClickKey = value;
        Changed();
    }
}

void TVorqCustomEditProperties::SetReadOnly(bool value)
{
    if (FReadOnly != value) {
        FReadOnly = value;
        Changed();
    }
}

void TVorqCustomEditProperties::SetValidateOnEnter(bool value)
{
    if (FValidateOnEnter != value) {
        FValidateOnEnter = value;
        Changed();
    }
}

bool TVorqCustomEditProperties::IsEditValueValid(Variant&, bool) const
{
    // Base behaviour: every edit value counts as valid.
    return true;
}

void TVorqCustomEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool)
{
    // Base behaviour: the edit value is shown unchanged.
    displayValue = editValue;
}

void TVorqCustomEditProperties::ValidateDisplayValue(Variant&, QString&, bool&, TVorqCustomEdit*) {}

} // namespace vorq
