#pragma once
// The base class of the library's forms: placement kept in the form's
// settings section, notifications to the main form, MDI-dialog chains with
// their data hand-over, focus moves with a key callback, action shortcuts
// from the settings, automatic hot keys and the MDI child's system menu with
// its maximize area. Subclasses extend it through its virtual hooks; every
// subclass carries Q_OBJECT (its own class name names its settings section).

#include "vorq_action_list.h"
#include "vorq_form_layer.h"
#include "vorq_form_storage.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

namespace vorq {

class TVorqShortCutList;
class TVorqSimpleShortCutList;
class TVorqShortCutKonfigurator;

// State flags, combined as bits.
enum TVorqFormStateFlag : int {
    dvorqFrmStateCreating = 0x1,
    dvorqFrmStateClosing = 0x2,
    dvorqFrmStateRecreateSysMenu = 0x4
};

enum class TVorqFormNotifyEvent { dvorqFrmNotifyEvLookFeelChanged = 0, dvorqFrmNotifyEvSetShortCuts = 1 };

// The key callback: the active control, the key's virtual-key code (in and
// out; 0 for a key without one), the modifiers and the direction (in and out;
// true = forward). True moves the focus; a changed key reaches the control in
// place of the pressed one.
using TVorqOnKeyMoveFocus = bool (*)(QWidget* AControl, quint16& AKey, Qt::KeyboardModifiers AShift, bool& ADirection);

// An item of a window's system menu, as descendants describe one.
struct TVorqSystemMenuItemRecord {
    QByteArray Caption; // Windows-1250, at most 80 bytes
    int Command = 0;
    bool SubMenu = false;
    bool Enabled = true;
};

// The normal bounds of an MDI child while it fills its maximize area.
struct TVorqRestoreArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The form's own system command: Restore out of the maximize area.
constexpr int SC_VORQ_RESTORE = 0xEFF0;

// Codes of the notification to the main form.
constexpr int kVorqNotifyCreated = 1;
constexpr int kVorqNotifyDestroyed = 2;
constexpr int kVorqNotifyDialogOpened = 4;
constexpr int kVorqNotifyDialogClosed = 5;

class TVorqForm : public TForm {
    Q_OBJECT

public:
    explicit TVorqForm(QObject* AOwner, void* ACreateParam = nullptr);
    ~TVorqForm() override;

    // Construction, each followed by the create step.
    template <class T> static T* Create(QObject* AOwner) { return CreateForm<T>(AOwner); }
    template <class T> static T* CreateWithParam(QObject* AOwner, void* ACreateParam)
    {
        return CreateForm<T>(AOwner, ACreateParam);
    }
    // Linked to the parent before its create step; fails as a whole when the
    // parent refuses the dialog.
    template <class T> static T* CreateAsMDIDialog(TVorqForm* AParentFrm, void* ACreateParam)
    {
        return ConstructForm<T>([AParentFrm](T* form) { AParentFrm->ApplyMDIDialog(form); }, AParentFrm, ACreateParam);
    }
    // Linked after its create step; when the link is refused the form stays,
    // owned by this form.
    template <class T> T* CreateMDIDialog(void* ACreateParam)
    {
        T* form = CreateWithParam<T>(this, ACreateParam);
        ApplyMDIDialog(form);
        return form;
    }

    bool SavePlacement = false;
    bool PutToMainMenu = false;
    bool ShortCutService = false;

    TVorqFormStorage* FormStorage();
    void ReCreateStorage();
    virtual QString GetStorageIniSection();
    virtual void SaveFormPlacement();
    virtual void RestoreFormPlacement();

    // MDI-dialog chain.
    void ApplyMDIDialog(TVorqForm* ADialogFrm);
    TVorqForm* DialogDataForm() const { return FMDIDialogDataForm; }
    void SetDialogDataForm(TVorqForm* AForm);
    TVorqForm* MDIDialogParentForm() const { return FMDIDialogParentForm; }
    TVorqForm* MDIDialogChildForm() const { return FMDIDialogChildForm; }
    TVorqForm* FindTopChildForm() const;
    virtual void SendDataToDataForm();
    virtual void SendDataAndRelease();
    TFormNotifyEvent OnGetChildData;
    TFormNotifyEvent OnEndChildDialog;

    void UstawFormStyle(TFormStyle AFormStyle);
    bool IsFormCreateStan() const { return (FVorqFormState & dvorqFrmStateCreating) != 0; }
    int VorqFormState() const { return FVorqFormState; }
    void* ParamOnCreate() const { return FParamOnCreate; }

    // Focus.
    QWidget* AiActiveControl() const { return GetAiActiveControl(); }
    void SetAiActiveControl(QWidget* AControl) { DoSetAiActiveControl(AControl); }
    void FocusToNextControl(QWidget* CurControl, bool GoForward, bool CheckTabStop);
    QWidget* WhatIsNextControl(QWidget* CurControl, bool GoForward, bool CheckTabStop) const;
    void FocusToFirstInParent(QWidget* AParent);
    TVorqOnKeyMoveFocus OnKeyMoveFocus = nullptr;

    virtual void FormaNotify(TVorqFormNotifyEvent ANotifyEvent);

    // Action shortcuts: the stored one wins, else the design shortcut recorded
    // at the first run that finds actions.
    virtual void SetShortCuts();
    const TVorqSimpleShortCutList& DefaultActionShortCuts() const { return *FDefaultActionShortCuts; }
    static void AssignShortCuts(TVorqActionList* AActionList, TVorqShortCutList& AShortCutList,
                                TVorqSimpleShortCutList& ADefaultActionShortCuts);
    static void FillUniwShortCutKonfigurator(TVorqShortCutKonfigurator& AKonfigurator,
                                             const QList<TVorqActionList*>& AActionLists,
                                             TVorqSimpleShortCutList& ADefaultActionShortCuts);

    // Hot keys.
    void AutoSetHotKeys();
    QString AutoSetHotKey(const QString& oldCaption, const QString& newCaption);
    const QString& AutoHotKeys() const { return FAutoHotKeys; }
    virtual QString GetReservedHotKeys();
    static void InitSysMenuItemRecord(TVorqSystemMenuItemRecord& AMenuInfo, int ACommand, const QString& ACaption);

    // Action lists registered for the shortcut service, in order.
    const QList<TVorqActionList*>& KonfActionLists() const { return FKonfActionLists; }

    // The area an MDI child fills when maximized, if any, and whether it fills it now.
    bool IsInMaximizeRect();
    bool HasRestoreSize() const { return FMDIRestorSizeInfo.Width > 0 && FMDIRestorSizeInfo.Height > 0; }
    const TVorqRestoreArea& RestoreArea() const { return FMDIRestorSizeInfo; }

protected:
    virtual void AfterFormCreate() {}
    virtual void BeforeFormCreate() {}
    virtual bool GetMDIMaximizeRect(QRect& ARect);
    virtual bool HandleSysCommand(int ACommand);
    virtual void DoEndChildDialog(TVorqForm* ADialog);
    virtual void ChildDialogEnded() {}
    virtual void DoGetChildData(TVorqForm* ADialog);
    virtual void UpdateSystemMenu();
    virtual void ApplyHotKeys(QWidget* AContainer, const QString& AReserved);
    virtual void AdjustShortCuts(TVorqShortCutList& AShortCutList);
    virtual TShortCut FindActionShortCut(TVorqShortCutList& AShortCutList, const QString& AActionName);
    virtual void LoadShortCuts(TVorqShortCutList& AShortCutList);
    virtual QWidget* GetAiActiveControl() const;
    virtual void DoSetAiActiveControl(QWidget* AControl);

    void DoCreate() override;
    void DoDestroy() override;
    void DoClose(TCloseAction& action) override;
    bool WantChildKey(QWidget* child, QKeyEvent* event) override;
    void WMSysCommand(int command) override;
    void WMInitMenuPopup(QMenu* menu, bool isSystemMenu) override;
    void DestroyHandle() override;
    void WMNCCreate() override;
    // Action lists follow their insertion into and removal from the form.
    void childEvent(QChildEvent* event) override;

    // Sends the main form the notification with a code.
    void NotifyMainForm(int code);

private:
    friend class TVorqActionList;

    void DoFormCreate();
    void BeginChildDialog(TVorqForm* ADialog);
    void EndChildDialog(TVorqForm* ADialog, bool AParentDestroyed);
    void CheckMDIDialog() const;
    QString AssignHotKey(const QString& caption, const QString& reserved);
    bool MaximizeToRect();
    bool RestoreFromMaximize();
    void ReplaceRestoreCommand();
    void InsertActionList(TVorqActionList* list);
    void RemoveActionList(TVorqActionList* list);

    QPointer<TVorqForm> FMDIDialogParentForm;
    QPointer<TVorqForm> FMDIDialogDataForm;
    QPointer<TVorqForm> FMDIDialogChildForm;
    void* FParamOnCreate = nullptr;
    TFormNotifyEvent FSaveFormCreate;
    TVorqRestoreArea FMDIRestorSizeInfo;
    QList<TVorqActionList*> FKonfActionLists;
    std::unique_ptr<TVorqSimpleShortCutList> FDefaultActionShortCuts;
    bool FListsGone = false;
    bool FSendingChangedKey = false; // the key callback's changed key is on its way to the control
    QString FAutoHotKeys;
    int FVorqFormState = 0;
    std::unique_ptr<TVorqFormStorage> FFormStorage;
};

} // namespace vorq
