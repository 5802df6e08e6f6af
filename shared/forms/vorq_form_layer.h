#pragma once
// The form layer the library's forms stand on: a QWidget with an owner kept
// apart from its Qt parent, create and destroy steps run by a factory, close
// actions and a close query, a modal loop of its own, window states, form
// styles with MDI children in the main form's QMdiArea, placement modes, key
// preview and focus moves along the form's own tab order.

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QEventLoop;
class QMdiArea;
class QMenu;

Q_DECLARE_LOGGING_CATEGORY(lcVorqForms)

namespace vorq {

class TVorqMDISubWindow;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Border icons, combined as bits.
enum TBorderIcon : int { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };

// Form-state flags of the layer, combined as bits.
enum TFormStateFlag : int { fsCreating = 0x1, fsModal = 0x2 };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 11;

// System commands of a window's system menu; compared after masking with 0xFFF0.
constexpr int SC_SIZE = 0xF000;
constexpr int SC_MOVE = 0xF010;
constexpr int SC_MINIMIZE = 0xF020;
constexpr int SC_MAXIMIZE = 0xF030;
constexpr int SC_CLOSE = 0xF060;
constexpr int SC_RESTORE = 0xF120;

class TForm;
using TFormNotifyEvent = std::function<void(QObject* sender)>;
using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;
// key: a Qt key code that the handler may change (0 swallows the key).
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// Called inside a catch block: logs the exception, of whatever type, that a
// step of a sequence that must go on has swallowed.
void LogFormStepFailure(const TForm* form, const char* step);

class TForm : public QWidget {
    Q_OBJECT

public:
    // The owner frees the form with itself; it is no Qt parent. A form owned by
    // the application object is left to the program's end.
    explicit TForm(QObject* AOwner);
    ~TForm() override;

    // Constructs a form, then runs its create step. A form is made only this way.
    template <class T, class... A> static T* CreateForm(A&&... args)
    {
        return ConstructForm<T>([](T*) {}, std::forward<A>(args)...);
    }

    // As CreateForm, with link(form) run between the construction and the create
    // step; when link raises, the form is deleted without any step.
    template <class T, class L, class... A> static T* ConstructForm(L&& link, A&&... args)
    {
        std::unique_ptr<T> made(new T(std::forward<A>(args)...));
        link(made.get());
        T* form = made.release();
        form->AfterConstruction();
        return form;
    }

    // Runs the destroy step (once), frees the owned forms and deletes the form
    // together with its MDI sub-window.
    void Free();
    // Frees the form once the events waiting for it are handled.
    void Release();
    bool Destroying() const { return FFreeing; }
    // Whether the create step ran to its end (it did not raise).
    bool CreateStepCompleted() const { return FCreateStepDone; }
    // Whether the construction is over and the create step has begun.
    bool CreateStepStarted() const { return FCreateStepRan; }
    // Whether the form was made, its create step run, and it is not yet being freed.
    static bool IsLive(const TForm* form);
    // Frees every live form, the main form first; the application runs it
    // before its event loop ends.
    static void FreeLiveForms();

    QObject* Owner() const { return FOwner; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    // Bounds: a top-level form's frame position and size; an MDI child's
    // sub-window bounds in the MDI area's coordinates.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    void SetBounds(int left, int top, int width, int height);
    void SetClientWidth(int value);
    void SetClientHeight(int value);

    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle style);

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    int BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(int icons);

    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool on) { FKeyPreview = on; }

    // The form's own Enabled flag (an MDI child reads disabled in Qt while the
    // main form is disabled; this flag does not).
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void SetEnabled(bool on) { setEnabled(on); }

    bool Visible() const;
    void Show();
    void Hide();

    // The close path: the close query, then the close action.
    void Close();
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result);
    bool IsModal() const { return (FFormState & fsModal) != 0; }

    QWidget* ActiveControl() const;
    void SetActiveControl(QWidget* control);

    // The tab order: one turn of the focus chain limited to the form's own
    // widgets that can take the focus or hold widgets.
    QList<QWidget*> TabOrderList() const;
    bool CanFocusControl(const QWidget* control) const;
    static bool IsTabStop(const QWidget* control);
    QWidget* FindNextControl(QWidget* current, bool goForward, bool checkTabStop, bool checkParent) const;
    void SelectNext(QWidget* current, bool goForward, bool checkTabStop);

    // MDI: the area of a form of style fsMDIForm, its children, and the
    // sub-window of a form of style fsMDIChild.
    QMdiArea* MDIArea() const { return FMDIArea; }
    int MDIChildCount() const;
    TForm* MDIChildren(int index) const;
    TVorqMDISubWindow* SubWindow() const { return FSubWindow; }

    // Runs a system command as the window's system menu would.
    void PerformSysCommand(int command);

    static TForm* MainForm();
    static void SetMainForm(TForm* form);

    TFormNotifyEvent OnCreate;
    TFormNotifyEvent OnDestroy;
    TFormNotifyEvent OnShow;
    TFormNotifyEvent OnHide;
    TFormNotifyEvent OnResize;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TKeyEvent OnKeyDown;

protected:
    int FormState() const { return FFormState; }
    void SetFormState(int state) { FFormState = state; }

    // The create step, run once after construction: fires OnCreate.
    virtual void DoCreate();
    // The destroy step, run once before deletion: fires OnDestroy.
    virtual void DoDestroy();
    // The close step: fires OnClose, which may change the action.
    virtual void DoClose(TCloseAction& action);
    virtual bool CloseQuery();
    // A key pressed in a child of the form; true takes it.
    virtual bool WantChildKey(QWidget* child, QKeyEvent* event);
    // A system command; the base runs DefaultSysCommand.
    virtual void WMSysCommand(int command);
    // The default handling of a system command: restore, minimize, maximize or close.
    void DefaultSysCommand(int command);
    // Before a popup shows; the base enables the system menu's items by the window state.
    virtual void WMInitMenuPopup(QMenu* menu, bool isSystemMenu);
    // The form's window goes (a change of form style) or has been made anew.
    virtual void DestroyHandle();
    virtual void WMNCCreate();
    bool HandleAllocated() const;

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Runs the handlers of a key press that reached the form.
    bool DoKeyDown(QKeyEvent* event);

private:
    friend class TVorqMDISubWindow;
    friend class TFormKeyFilter;

    void AfterConstruction();
    void RunDestroyStep();
    void FreeOwnedForms();
    void CloseModal();
    void ApplyPosition();
    void UpdateWindowFlags();
    void MakeSubWindow();
    void DropSubWindow();
    void SubWindowDestroyed() { FSubWindow = nullptr; }
    void SubWindowMenuAboutToShow(QMenu* menu) { WMInitMenuPopup(menu, true); }
    QWidget* BoundsWidget() const;

    QPointer<QObject> FOwner;
    QList<QPointer<TForm>> FOwnedForms;
    TVorqMDISubWindow* FSubWindow = nullptr;
    QMdiArea* FMDIArea = nullptr;
    QEventLoop* FModalLoop = nullptr;
    QPointer<QWidget> FActiveControl;
    TFormStyle FFormStyle = TFormStyle::fsNormal;
    TPosition FPosition = TPosition::poDesigned;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    int FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    int FFormState = fsCreating;
    TModalResult FModalResult = mrNone;
    bool FKeyPreview = false;
    bool FCreateStepRan = false;
    bool FCreateStepDone = false;
    bool FDestroyStepRan = false;
    bool FFreeing = false;
    bool FPositioned = false;
};

} // namespace vorq
