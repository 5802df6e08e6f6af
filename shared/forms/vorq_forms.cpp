/*
 * Builds the library's base form on TForm. It wraps the create and destroy steps to restore and
 * save placement through a form storage made on first use, and to notify the main-menu service.
 * Forms are chained as MDI dialogs: a parent stays disabled while its child dialog is open, and
 * the dialog can send data to a form up the chain. Action lists that are child objects register
 * through childEvent and get shortcuts from loaded, adjusted and first-recorded default lists.
 * Captions get hot-key letters, and MDI children can maximize into a custom area with their own
 * Restore command in the system menu.
 */
#include "vorq_forms.h"

#include "vorq_error.h"
#include "vorq_general_tools.h"
#include "vorq_hot_keys.h"
#include "vorq_konfigurator.h"
#include "vorq_mdi_sub_window.h"
#include "vorq_menu_servis.h"
#include "vorq_shortcut_list.h"

#include "code_page_1250.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>

namespace vorq {

namespace {

// Keys for the normal bounds an MDI child returns to from its maximize area; they are stored in
// the form's section beside the placement keys.
const QString kMdiRestoreTop = QStringLiteral("MDI_RESTORE_TOP");
const QString kMdiRestoreLeft = QStringLiteral("MDI_RESTORE_LEFT");
const QString kMdiRestoreWidth = QStringLiteral("MDI_RESTORE_WIDTH");
const QString kMdiRestoreHeight = QStringLiteral("MDI_RESTORE_HEIGHT");

// Runs one step of a sequence that must go on: its error, of any type, is logged, not passed.
template <class F> void RunStep(const TVorqForm* form, const char* step, F&& f)
{
    try {
        f();
    } catch (...) {
        LogFormStepFailure(form, step);
    }
}

// A key press as the key's virtual-key code, 0 for a key without one.
quint16 VirtualKeyOf(const QKeyEvent* event)
{
    // Shift, Control and Alt are mapped directly. Other keys go through the shortcut conversion
    // with only the keypad flag kept, so the remaining modifiers do not enter the value.
    switch (event->key()) {
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    default: break;
    }
    const Qt::KeyboardModifiers keypad = event->modifiers() & Qt::KeypadModifier;
    // Only the low byte of the shortcut value is kept, which is the key part the virtual-key code
    // is taken from.
    return quint16(ShortCutFromQt(QKeyCombination(keypad, Qt::Key(event->key()))) & 0xFF);
}

// The key press of another virtual-key code, with the same modifiers.
QKeyEvent KeyEventForVirtualKey(const QKeyEvent* event, quint16 vk)
{
    // The pressed modifiers are kept without the keypad flag and merged with any the conversion of
    // the new key gives.
    const QKeyCombination key = ShortCutToQt(TShortCut(vk & 0xFF));
    const Qt::KeyboardModifiers mods = (event->modifiers() & ~Qt::KeypadModifier) | key.keyboardModifiers();
    QString text;
    const int code = key.key();
    // Printable ASCII keys carry their character, lower-cased unless Shift is held, so Key_A
    // without Shift gives "a". Return, Enter, Tab, Escape and Backspace carry their control
    // characters, and any other key has no text.
    if (code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde) {
        text = QChar(code);
        if (!(mods & Qt::ShiftModifier))
            text = text.toLower();
    } else if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        text = QStringLiteral("\r");
    } else if (code == Qt::Key_Tab) {
        text = QStringLiteral("\t");
    } else if (code == Qt::Key_Escape) {
        text = QChar(0x1B);
    } else if (code == Qt::Key_Backspace) {
        text = QChar(0x08);
    }
    // Auto-repeat and count are copied so the control sees the changed key as the same press.
    return QKeyEvent(QEvent::KeyPress, code, mods, text, event->isAutoRepeat(), ushort(event->count()));
}

} // namespace

TVorqForm::TVorqForm(QObject* AOwner, void* ACreateParam)
    : TForm(AOwner), FParamOnCreate(ACreateParam), FDefaultActionShortCuts(std::make_unique<TVorqSimpleShortCutList>())
{
    // Sorted so that FindDefault can use the list's Find rather than a linear search.
    FDefaultActionShortCuts->SetSorted(true);
    SetPosition(TPosition::poDesigned);
}

TVorqForm::~TVorqForm()
{
    // The action lists go with the widget's children, after this destructor:
    // they must not reach back into it.
    FListsGone = true;
    // std::exchange empties the member before the loop, so a list's later RemoveActionList call
    // finds nothing. FListsGone makes childEvent and InsertActionList ignore lists from here on.
    for (TVorqActionList* list : std::exchange(FKonfActionLists, {}))
        if (list)
            list->FNotifyForm = nullptr;
    FDefaultActionShortCuts.reset();
}

// ---- life steps ----

void TVorqForm::DoCreate()
{
    // The user's OnCreate is set aside and replaced by DoFormCreate, so the base create step runs
    // the library's sequence, which calls the saved handler in its middle. The handler and the
    // creating flag are put back whether the step returns or throws.
    FSaveFormCreate = OnCreate;
    FVorqFormState |= dvorqFrmStateCreating;
    OnCreate = [this](QObject*) { DoFormCreate(); };
    auto restore = [this] {
        FVorqFormState &= ~dvorqFrmStateCreating;
        OnCreate = std::exchange(FSaveFormCreate, {});
    };
    try {
        TForm::DoCreate();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    UpdateSystemMenu();
    // The create parameter is cleared once creation is over, and shortcuts are set only when a
    // shortcut service exists.
    FParamOnCreate = nullptr;
    if (ShortCutService)
        SetShortCuts();
}

void TVorqForm::DoFormCreate()
{
    // The order is BeforeFormCreate, the user's OnCreate, the placement restore, the main-menu
    // notice, then AfterFormCreate. Because the restore follows the handler, stored bounds
    // override any the handler set.
    BeforeFormCreate();
    if (FSaveFormCreate)
        FSaveFormCreate(this);
    if (SavePlacement)
        RestoreFormPlacement();
    if (PutToMainMenu)
        NotifyMainForm(kVorqNotifyCreated);
    AfterFormCreate();
}

void TVorqForm::DoDestroy()
{
    // Every step goes through RunStep, so a failing step is logged and the later steps still run.
    RunStep(this, "destroy handler", [this] { TForm::DoDestroy(); });
    // An open child dialog is ended with AParentDestroyed true, so for it neither the main menu is
    // notified nor the end handler runs.
    if (FMDIDialogChildForm)
        RunStep(this, "end of the open dialog", [this] { EndChildDialog(FMDIDialogChildForm, true); });
    // A form whose create step raised never had its placement: it stores nothing.
    if (SavePlacement && CreateStepCompleted())
        RunStep(this, "placement", [this] { SaveFormPlacement(); });
    if (PutToMainMenu)
        RunStep(this, "notification", [this] { NotifyMainForm(kVorqNotifyDestroyed); });
    // A dialog that is destroyed ends its parent's dialog, which re-enables the parent and
    // notifies it.
    if (TVorqForm* parent = FMDIDialogParentForm)
        RunStep(this, "end of the dialog", [this, parent] { parent->EndChildDialog(this, false); });
    // The storage is dropped last, after the placement save that uses it.
    FFormStorage.reset();
}

void TVorqForm::DoClose(TCloseAction& action)
{
    FVorqFormState |= dvorqFrmStateClosing;
    // A non-modal form is set to be freed before the base close step, which receives caFree as the
    // action it starts from.
    if (!IsModal())
        action = TCloseAction::caFree;
    TForm::DoClose(action);
}

void TVorqForm::NotifyMainForm(int code)
{
    TVorqCustomMenuServis::MenuServisProc(this, code);
}

// ---- placement and storage ----

TVorqFormStorage* TVorqForm::FormStorage()
{
    if (!FFormStorage)
        FFormStorage = std::make_unique<TVorqFormStorage>(this);
    return FFormStorage.get();
}

void TVorqForm::ReCreateStorage()
{
    if (!FFormStorage)
        return;
    // Only a storage with an explicitly set section is rebuilt, and it is rebuilt without a
    // storage class. One that used the class name is just dropped and made again by the next
    // FormStorage call.
    const QString section = FFormStorage->SectionIdSet();
    FFormStorage.reset();
    if (!IsBlank(section)) {
        FFormStorage = std::make_unique<TVorqFormStorage>(this);
        FFormStorage->SetSectionId(section);
    }
}

QString TVorqForm::GetStorageIniSection()
{
    return FormStorage()->SectionId();
}

void TVorqForm::SaveFormPlacement()
{
    try {
        FormStorage()->SavePlacement();
        // MDI children also store the bounds they go back to from the maximize area.
        if (FormStyle() == TFormStyle::fsMDIChild) {
            FormStorage()->WriteInteger(kMdiRestoreTop, FMDIRestorSizeInfo.Top);
            FormStorage()->WriteInteger(kMdiRestoreLeft, FMDIRestorSizeInfo.Left);
            FormStorage()->WriteInteger(kMdiRestoreWidth, FMDIRestorSizeInfo.Width);
            FormStorage()->WriteInteger(kMdiRestoreHeight, FMDIRestorSizeInfo.Height);
        }
    } catch (...) {
        LogFormStepFailure(this, "saving the placement");
    }
}

void TVorqForm::RestoreFormPlacement()
{
    try {
        FormStorage()->RestorePlacement();
        // These are read back only when the restored bounds lie exactly on the maximize area, that
        // is, when the form was saved while maximized to it.
        if (FormStyle() == TFormStyle::fsMDIChild && IsInMaximizeRect()) {
            TVorqRestoreArea& r = FMDIRestorSizeInfo;
            r.Top = FormStorage()->ReadInteger(kMdiRestoreTop, r.Top);
            r.Left = FormStorage()->ReadInteger(kMdiRestoreLeft, r.Left);
            r.Width = FormStorage()->ReadInteger(kMdiRestoreWidth, r.Width);
            r.Height = FormStorage()->ReadInteger(kMdiRestoreHeight, r.Height);
        }
    } catch (...) {
        LogFormStepFailure(this, "restoring the placement");
    }
}

// ---- MDI-dialog chain ----

void TVorqForm::BeginChildDialog(TVorqForm* ADialog)
{
    // An open dialog leaves its parent disabled, so a second BeginChildDialog on that parent is
    // refused here.
    if (!Enabled())
        throw EVorqError(QStringLiteral("Forma nadrzędna musi być dostępna (Enabled)"));
    SetEnabled(false);
    FMDIDialogChildForm = ADialog;
    if (PutToMainMenu)
        NotifyMainForm(kVorqNotifyDialogOpened);
}

void TVorqForm::ApplyMDIDialog(TVorqForm* ADialogFrm)
{
    if (!ADialogFrm)
        return;
    BeginChildDialog(ADialogFrm);
    // The dialog's data goes to this parent by default; SetDialogDataForm can move it to a form
    // higher up the chain.
    ADialogFrm->FMDIDialogParentForm = this;
    ADialogFrm->FMDIDialogDataForm = this;
}

void TVorqForm::EndChildDialog(TVorqForm* ADialog, bool AParentDestroyed)
{
    // The child link and the enabled state are reset before anything that can throw, and the
    // dialog's back links are cleared on both paths.
    FMDIDialogChildForm = nullptr;
    SetEnabled(true);
    auto unlink = [ADialog] {
        ADialog->FMDIDialogParentForm = nullptr;
        ADialog->FMDIDialogDataForm = nullptr;
    };
    try {
        if (!AParentDestroyed) {
            if (PutToMainMenu)
                NotifyMainForm(kVorqNotifyDialogClosed);
            // The end handler runs only while the parent is alive and not being destroyed.
            if (!Destroying())
                DoEndChildDialog(ADialog);
        }
        ADialog->ChildDialogEnded();
    } catch (...) {
        unlink();
        throw;
    }
    unlink();
}

void TVorqForm::DoEndChildDialog(TVorqForm* ADialog)
{
    if (!Destroying() && OnEndChildDialog)
        OnEndChildDialog(ADialog);
}

void TVorqForm::DoGetChildData(TVorqForm* ADialog)
{
    if (OnGetChildData)
        OnGetChildData(ADialog);
}

void TVorqForm::CheckMDIDialog() const
{
    if (!FMDIDialogParentForm)
        throw EVorqError(QStringLiteral("Forma nie jest wywołana jako MDI Dialog - pobranie danych nie możliwe"));
}

static const QString& OutsideChainMessage()
{
    static const QString text =
        QStringLiteral("Forma przyjmowania danych nie pochodzi z łancuch form dialogowych dla okna");
    return text;
}

void TVorqForm::SetDialogDataForm(TVorqForm* AForm)
{
    CheckMDIDialog();
    // The walk goes up the parent links from the direct parent. A null AForm, or one not on the
    // chain, raises the error.
    for (TVorqForm* f = FMDIDialogParentForm; f; f = f->FMDIDialogParentForm) {
        if (f == AForm && AForm) {
            FMDIDialogDataForm = AForm;
            return;
        }
    }
    throw EVorqError(OutsideChainMessage());
}

TVorqForm* TVorqForm::FindTopChildForm() const
{
    if (!FMDIDialogChildForm)
        return nullptr;
    // Recurses down the child links: for A with dialog B, which has dialog C, A gives C. A form
    // without an open dialog gives null.
    TVorqForm* deeper = FMDIDialogChildForm->FindTopChildForm();
    return deeper ? deeper : FMDIDialogChildForm.data();
}

void TVorqForm::SendDataToDataForm()
{
    CheckMDIDialog();
    // The data form is held weakly: one freed in the meantime is refused.
    if (!FMDIDialogDataForm)
        throw EVorqError(OutsideChainMessage());
    FMDIDialogDataForm->DoGetChildData(this);
}

void TVorqForm::SendDataAndRelease()
{
    SendDataToDataForm();
    // Release comes after the send, so a send that throws leaves the dialog open.
    Release();
}

// ---- form style ----

void TVorqForm::UstawFormStyle(TFormStyle AFormStyle)
{
    // The style change runs with fsCreating added to the form state, and the old state returns on
    // both paths. The position is put back if the change altered it.
    const TPosition position = Position();
    const int state = FormState();
    SetFormState(state | fsCreating);
    try {
        SetFormStyle(AFormStyle);
        if (Position() != position)
            SetPosition(position);
    } catch (...) {
        SetFormState(state);
        throw;
    }
    SetFormState(state);
}

// ---- focus ----

QWidget* TVorqForm::GetAiActiveControl() const
{
    return ActiveControl();
}

void TVorqForm::DoSetAiActiveControl(QWidget* AControl)
{
    SetActiveControl(AControl);
}

void TVorqForm::FocusToNextControl(QWidget* CurControl, bool GoForward, bool CheckTabStop)
{
    SelectNext(CurControl, GoForward, CheckTabStop);
}

QWidget* TVorqForm::WhatIsNextControl(QWidget* CurControl, bool GoForward, bool CheckTabStop) const
{
    return FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
}

void TVorqForm::FocusToFirstInParent(QWidget* AParent)
{
    // Nothing happens for a null or unfocusable parent. Focus is cleared first, so it stays
    // cleared when no focusable control follows the parent.
    if (!AParent || !CanFocusControl(AParent))
        return;
    SetActiveControl(nullptr);
    QWidget* next = FindNextControl(AParent, true, true, false);
    if (next && CanFocusControl(next))
        SetActiveControl(next);
}

bool TVorqForm::WantChildKey(QWidget* child, QKeyEvent* event)
{
    bool result = TForm::WantChildKey(child, event);
    QWidget* active = ActiveControl();
    // The hook runs only on key presses with an active control. It never runs for the changed key
    // this method sends itself, which would otherwise re-enter the hook.
    if (event->type() == QEvent::KeyPress && OnKeyMoveFocus && active && !FSendingChangedKey) {
        bool direction = true;
        const quint16 pressed = VirtualKeyOf(event);
        quint16 key = pressed;
        // OnKeyMoveFocus may set the direction and change the key. A true answer moves focus to
        // the next or previous tab stop and consumes the press.
        if (OnKeyMoveFocus(active, key, event->modifiers(), direction)) {
            SelectNext(active, direction, true);
            return true;
        }
        // A changed key is used only when the base did not want the key. If the hook turns Enter
        // into Tab, the child gets a Tab press with the same modifiers; a key changed to 0 simply
        // swallows the press.
        if (key != pressed && !result) {
            // The changed key goes to the control in place of the pressed one.
            if (key != 0) {
                QKeyEvent changed = KeyEventForVirtualKey(event, key);
                // QScopedValueRollback puts the old flag value back when the scope ends, even if
                // sendEvent throws.
                const QScopedValueRollback sending(FSendingChangedKey, true);
                QCoreApplication::sendEvent(child, &changed);
            }
            return true;
        }
    }
    return result;
}

// ---- notifications ----

void TVorqForm::FormaNotify(TVorqFormNotifyEvent ANotifyEvent)
{
    if (ANotifyEvent == TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts)
        SetShortCuts();
}

// ---- action lists ----

void TVorqForm::InsertActionList(TVorqActionList* list)
{
    // A duplicate, or any list added after destruction started, is ignored.
    if (FListsGone || FKonfActionLists.contains(list))
        return;
    FKonfActionLists.append(list);
    list->FNotifyForm = this;
}

void TVorqForm::RemoveActionList(TVorqActionList* list)
{
    const qsizetype i = FKonfActionLists.indexOf(list);
    if (i >= 0)
        FKonfActionLists.removeAt(i);
}

void TVorqForm::childEvent(QChildEvent* event)
{
    TForm::childEvent(event);
    if (FListsGone)
        return;
    if (event->added()) {
        // A list being constructed is not one yet: it registers itself at the end of its constructor.
        if (auto* list = qobject_cast<TVorqActionList*>(event->child()))
            InsertActionList(list);
    } else if (event->removed()) {
        // The child may be half destroyed: found by address only.
        for (TVorqActionList* list : FKonfActionLists) {
            if (static_cast<QObject*>(list) == event->child()) {
                RemoveActionList(list);
                list->FNotifyForm = nullptr;
                break;
            }
        }
    }
}

// ---- action shortcuts ----

void TVorqForm::LoadShortCuts(TVorqShortCutList& AShortCutList)
{
    // Here the list is just left empty, so only the defaults apply.
    AShortCutList.Clear();
}

void TVorqForm::AdjustShortCuts(TVorqShortCutList&) {}

TShortCut TVorqForm::FindActionShortCut(TVorqShortCutList& AShortCutList, const QString& AActionName)
{
    // Gives 0, meaning no shortcut, when the action name is not in the list.
    int index = 0;
    if (AShortCutList.Find(AActionName, index))
        return AShortCutList.ShortCutItemAt(index)->ShortCut();
    return 0;
}

namespace {

// Calls f with every library action of the lists, in order; missing lists are passed over.
template <class F> void ForEachVorqAction(const QList<TVorqActionList*>& lists, F f)
{
    for (TVorqActionList* list : lists) {
        if (!list)
            continue;
        for (int i = 0; i < list->ActionCount(); ++i)
            if (auto* action = qobject_cast<TVorqAction*>(list->Actions(i)))
                f(action);
    }
}

} // namespace

void TVorqForm::SetShortCuts()
{
    if (FListsGone || !FDefaultActionShortCuts)
        return;
    TVorqShortCutList loaded;
    LoadShortCuts(loaded);
    // Defaults are recorded only on the first call in which there are actions: each action's own
    // shortcut, or the loaded one when it has none. Later calls keep them, so the defaults are not
    // taken from shortcuts that were assigned later.
    if (FDefaultActionShortCuts->Count() == 0) {
        ForEachVorqAction(FKonfActionLists, [&](TVorqAction* action) {
            TShortCut shortCut = action->ShortCut();
            if (shortCut == 0)
                shortCut = FindActionShortCut(loaded, action->Name());
            FDefaultActionShortCuts->AddShortCut(action->Name(), shortCut);
        });
    }
    // AdjustShortCuts may change the loaded list before it is assigned.
    AdjustShortCuts(loaded);
    for (TVorqActionList* list : FKonfActionLists)
        if (list)
            AssignShortCuts(list, loaded, *FDefaultActionShortCuts);
}

namespace {

int FindDefault(const TVorqSimpleShortCutList& defaults, const QString& name)
{
    // Returns the index, or -1 when the name is not found.
    int index = -1;
    if (defaults.Sorted())
        return defaults.Find(name, index) ? index : -1;
    return defaults.IndexOf(name);
}

} // namespace

void TVorqForm::AssignShortCuts(TVorqActionList* AActionList, TVorqShortCutList& AShortCutList,
                                TVorqSimpleShortCutList& ADefaultActionShortCuts)
{
    if (!AActionList)
        return;
    for (int i = 0; i < AActionList->ActionCount(); ++i) {
        auto* action = qobject_cast<TVorqAction*>(AActionList->Actions(i));
        if (!action)
            continue;
        int index = 0;
        // A loaded entry wins and also fills an empty hint. Without one, the recorded default is
        // put back, so a previously loaded shortcut returns to its default; an action in neither
        // list keeps its shortcut.
        if (AShortCutList.Find(action->Name(), index)) {
            const TVorqShortCutItem* item = AShortCutList.ShortCutItemAt(index);
            action->SetShortCut(item->ShortCut());
            if (IsBlank(action->Hint()))
                action->SetHint(item->Hint);
        } else if (const int d = FindDefault(ADefaultActionShortCuts, action->Name()); d >= 0) {
            action->SetShortCut(ADefaultActionShortCuts.ShortCutAt(d));
        }
    }
}

void TVorqForm::FillUniwShortCutKonfigurator(TVorqShortCutKonfigurator& AKonfigurator,
                                             const QList<TVorqActionList*>& AActionLists,
                                             TVorqSimpleShortCutList& ADefaultActionShortCuts)
{
    TVorqShortCutList& available = AKonfigurator.AvailableShortCuts();
    // Unsorted, so the two extra entries stay after all the shortcuts.
    available.SetSorted(false);
    available.FillAllShortCuts();
    auto none = std::make_unique<TVorqShortCutItem>();
    none->SetShortCut(0);
    none->Opis = QStringLiteral("Brak");
    available.AddShortCut(none);
    auto byDefault = std::make_unique<TVorqShortCutItem>();
    // -1 stands for "use the default" and 0 for "no shortcut"; the pick-list texts below branch on
    // these two values.
    byDefault->SetAsInteger(-1);
    byDefault->Opis = QStringLiteral("Domyślny");
    available.AddShortCut(byDefault);

    ForEachVorqAction(AActionLists, [&](TVorqAction* action) {
        TVorqIniKonfiguratorItem* row = AKonfigurator.AddItem();
        row->Section = AKonfigurator.ShortCutSection;
        row->Key = action->Name();
        row->ItemType = vkonfiTypShortCut;
        row->EditorType = vigcEdComboBox;
        // Each row's pick list has one line per available item. A positive value shows its
        // shortcut text, 0 shows the no-shortcut text, and -1 shows the default text followed by
        // the action's default in parentheses when one is recorded.
        for (int k = 0; k < available.Count(); ++k) {
            TVorqShortCutItem* item = available.ShortCutItemAt(k);
            QString text;
            if (item->AsInteger() > 0) {
                text = item->ShortCutText();
            } else if (item->AsInteger() == 0) {
                text = QStringLiteral("Brak");
            } else if (item->AsInteger() == -1) {
                text = QStringLiteral("Domyślny");
                int d = -1;
                if (ADefaultActionShortCuts.Find(action->Name(), d)) {
                    const TShortCut def = ADefaultActionShortCuts.ShortCutAt(d);
                    text += def == 0 ? QStringLiteral(" (Brak)") : QStringLiteral(" (") + ShortCutToText(def) + u')';
                }
            }
            row->PickList.AddObject(text, item);
        }
        // The row's description is the hint, else the caption without '&', else the action name.
        row->Opis = action->Hint();
        if (IsBlank(row->Opis))
            row->Opis = QString(action->Caption()).remove(u'&');
        if (IsBlank(row->Opis))
            row->Opis = action->Name();
    });
}

// ---- hot keys ----

QString TVorqForm::GetReservedHotKeys()
{
    return QString();
}

void TVorqForm::ApplyHotKeys(QWidget*, const QString&) {}

void TVorqForm::AutoSetHotKeys()
{
    // The letters handed out are started over, and the reserved letters are fetched before
    // ApplyHotKeys hands out new ones.
    FAutoHotKeys.clear();
    const QString reserved = GetReservedHotKeys();
    ApplyHotKeys(this, reserved);
}

QString TVorqForm::AssignHotKey(const QString& caption, const QString& reserved)
{
    // Letters in use are the reserved ones plus those already handed out on this form, compared in
    // upper case.
    const QString inUse = reserved + FAutoHotKeys;
    QString text = caption;
    const QChar own = GetHotkey(caption);
    if (!own.isNull()) {
        const QChar upper = AsciiUpper(own);
        if (!inUse.contains(upper)) {
            FAutoHotKeys += upper;
            // Only the mark that counts stays: a widget takes the first one.
            const qsizetype mark = HotkeyMarkPos(caption);
            return StripHotkey(caption.left(mark)) + caption.mid(mark);
        }
        // The caption's own letter is taken, so its marks are dropped and a free letter is
        // searched in the plain text.
        text = StripHotkey(caption);
    }
    // The first character whose upper case is free and valid gets the mark: "Open" with O taken
    // and P free becomes "O&pen". With no such letter the caption comes back unmarked.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar upper = AsciiUpper(text[i]);
        if (!inUse.contains(upper) && IsValidHotKey(upper)) {
            FAutoHotKeys += upper;
            text.insert(i, u'&');
            return text;
        }
    }
    return text;
}

QString TVorqForm::AutoSetHotKey(const QString& oldCaption, const QString& newCaption)
{
    // A new caption keeps the old hot-key letter when it contains it: old "&File" and new "Files
    // list" give "&Files list". Otherwise the letter is given back and a new one is assigned.
    const QChar old = GetHotkey(oldCaption);
    if (!old.isNull()) {
        const QChar upper = AsciiUpper(old);
        QString text = StripHotkey(newCaption);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].toUpper() == upper) {
                text.insert(i, u'&');
                return text;
            }
        }
        const qsizetype used = FAutoHotKeys.indexOf(upper);
        if (used >= 0)
            FAutoHotKeys.remove(used, 1);
    }
    return AssignHotKey(newCaption, GetReservedHotKeys());
}

void TVorqForm::InitSysMenuItemRecord(TVorqSystemMenuItemRecord& AMenuInfo, int ACommand, const QString& ACaption)
{
    // The caption is converted to code page 1250 and cut to its first 80 characters.
    AMenuInfo.Caption = ToWindows1250(ACaption).left(80);
    AMenuInfo.Command = ACommand;
    AMenuInfo.SubMenu = false;
    AMenuInfo.Enabled = true;
}

// ---- system menu and maximize area ----

bool TVorqForm::GetMDIMaximizeRect(QRect&)
{
    // Here there is no maximize area, so the area-based maximize and restore return false and the
    // base handles those commands.
    return false;
}

bool TVorqForm::HandleSysCommand(int)
{
    return false;
}

bool TVorqForm::IsInMaximizeRect()
{
    QRect area;
    // All four bounds must match exactly; one pixel off counts as outside the area.
    return GetMDIMaximizeRect(area) && Top() == area.top() && Left() == area.left() && Width() == area.width() &&
        Height() == area.height();
}

bool TVorqForm::MaximizeToRect()
{
    QRect area;
    if (!GetMDIMaximizeRect(area))
        return false;
    // The normal bounds are remembered only when leaving a normal position that is not already the
    // area, so maximizing again keeps the first bounds.
    if (!IsInMaximizeRect() && WindowState() == TWindowState::wsNormal)
        FMDIRestorSizeInfo = {Left(), Top(), Width(), Height()};
    SetTop(area.top());
    SetLeft(area.left());
    SetWidth(area.width());
    SetHeight(area.height());
    SetWindowState(TWindowState::wsNormal);
    return true;
}

bool TVorqForm::RestoreFromMaximize()
{
    QRect area;
    if (!GetMDIMaximizeRect(area))
        return false;
    TVorqRestoreArea target = FMDIRestorSizeInfo;
    // Without a remembered size the area itself is used as the target.
    if (!HasRestoreSize())
        target = {area.left(), area.top(), area.width(), area.height()};
    SetTop(target.Top);
    SetLeft(target.Left);
    SetWidth(target.Width);
    SetHeight(target.Height);
    SetWindowState(TWindowState::wsNormal);
    return true;
}

void TVorqForm::UpdateSystemMenu()
{
    if (FormStyle() == TFormStyle::fsMDIChild)
        ReplaceRestoreCommand();
}

void TVorqForm::ReplaceRestoreCommand()
{
    // Only an MDI child with a border, a system menu and a sub-window has a Restore item to
    // replace.
    if (BorderStyle() == TFormBorderStyle::bsNone || !(BorderIcons() & biSystemMenu) ||
        FormStyle() != TFormStyle::fsMDIChild || !SubWindow())
        return;
    if (QAction* item = SubWindow()->FindSystemMenuItem(SC_RESTORE))
        TVorqMDISubWindow::SetItemCommand(item, SC_VORQ_RESTORE);
}

void TVorqForm::DestroyHandle()
{
    // Destroying an allocated handle marks the system menu for re-creation; WMNCCreate clears the
    // mark.
    if (HandleAllocated())
        FVorqFormState |= dvorqFrmStateRecreateSysMenu;
    TForm::DestroyHandle();
}

void TVorqForm::WMNCCreate()
{
    TForm::WMNCCreate();
    // Every new window after the construction gets the system menu set up,
    // also the first sub-window of a form made an MDI child after its create step.
    if (CreateStepStarted() && !IsFormCreateStan())
        UpdateSystemMenu();
    FVorqFormState &= ~dvorqFrmStateRecreateSysMenu;
}

void TVorqForm::WMSysCommand(int command)
{
    // The low four bits of a system command are masked off before any comparison.
    const int masked = command & 0xFFF0;
    bool handled = false;
    // Maximize on an MDI child that is not maximized toggles between the area and the saved
    // bounds. The form's Restore returns it from the area.
    if (FormStyle() == TFormStyle::fsMDIChild && WindowState() != TWindowState::wsMaximized) {
        if (masked == SC_VORQ_RESTORE)
            handled = RestoreFromMaximize();
        else if (masked == SC_MAXIMIZE)
            handled = IsInMaximizeRect() ? RestoreFromMaximize() : MaximizeToRect();
    }
    if (!handled)
        handled = HandleSysCommand(masked);
    if (handled)
        return;
    // The form's own Restore that nothing above took is the ordinary restore.
    TForm::WMSysCommand(masked == SC_VORQ_RESTORE ? SC_RESTORE : command);
}

void TVorqForm::WMInitMenuPopup(QMenu* menu, bool isSystemMenu)
{
    TForm::WMInitMenuPopup(menu, isSystemMenu);
    if (!isSystemMenu || FormStyle() != TFormStyle::fsMDIChild || !SubWindow())
        return;
    // The form's own Restore item is looked up only in an MDI child's system menu.
    if (QAction* item = SubWindow()->FindSystemMenuItem(SC_VORQ_RESTORE)) {
        const TWindowState state = WindowState();
        // Enabled wherever it acts: out of the area, or as the ordinary restore.
        item->setEnabled((IsInMaximizeRect() && HasRestoreSize()) || state != TWindowState::wsNormal);
    }
}

} // namespace vorq
