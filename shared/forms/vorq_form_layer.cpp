/*
 * Implements the TForm lifecycle and window behaviour on top of QWidget. CreateForm and
 * ConstructForm end in AfterConstruction, which runs the create step and adds the form to a static
 * list of live forms. Free runs the destroy step once, frees MDI children and owned forms, then
 * deletes the form, through its sub-window if it has one. Close goes through CloseQuery and
 * DoClose, and ShowModal spins a nested QEventLoop that SetModalResult, Free and the destructor
 * end. An application-wide filter, installed by the first form built while an application exists,
 * hands child key presses to their form and frees live forms on aboutToQuit. Bounds, window state
 * and visibility go to the sub-window when the form is an MDI child.
 */
#include "vorq_form_layer.h"

#include "vorq_error.h"
#include "vorq_mdi_sub_window.h"
#include "vorq_menu_servis.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcVorqForms, "vorq.forms")

namespace vorq {

namespace {

// wsNormal, and any value the switch does not list, maps to no state.
Qt::WindowStates ToQtState(TWindowState state)
{
    switch (state) {
    case TWindowState::wsMinimized: return Qt::WindowMinimized;
    case TWindowState::wsMaximized: return Qt::WindowMaximized;
    case TWindowState::wsNormal: break;
    }
    return Qt::WindowNoState;
}

// Minimized is tested first, so a state with both bits set reads as wsMinimized.
TWindowState FromQtState(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized)
        return TWindowState::wsMinimized;
    if (state & Qt::WindowMaximized)
        return TWindowState::wsMaximized;
    return TWindowState::wsNormal;
}

// The forms whose create step ran, in order of creation, until they are freed.
QList<TForm*>& LiveForms()
{
    static QList<TForm*> forms;
    return forms;
}

} // namespace

// The bare throw rethrows the exception being handled so it can be sorted by type; called outside
// a catch block, it would end the program through std::terminate.
void LogFormStepFailure(const TForm* form, const char* step)
{
    try {
        throw;
    } catch (const EVorqError& e) {
        qCWarning(lcVorqForms) << step << "of" << form->metaObject()->className() << "failed:" << e.Message();
    } catch (const std::exception& e) {
        qCWarning(lcVorqForms) << step << "of" << form->metaObject()->className() << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcVorqForms) << step << "of" << form->metaObject()->className()
                               << "failed with an exception of an unknown type";
    }
}

namespace {

// The search starts at the widget itself, so it returns the nearest form: for a widget inside an
// MDI child that is the child form, not the main form.
TForm* ParentForm(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* form = qobject_cast<TForm*>(w))
            return form;
    return nullptr;
}

} // namespace

// Hands key presses in a form's children to the form first: the key callback
// (WantChildKey), then the form's key preview.
class TFormKeyFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static void Install()
    {
        // A QPointer, so if the filter (a child of qApp) is deleted, a later call installs a new
        // one.
        static QPointer<TFormKeyFilter> installed;
        if (!installed && qApp) {
            installed = new TFormKeyFilter(qApp);
            qApp->installEventFilter(installed);
            // The forms still open when the application quits run their destroy steps.
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, installed, [] { TForm::FreeLiveForms(); });
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // An application filter sees every event of every object; only key presses on widgets are
        // handled.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Unhandled key events travel up to the parents and pass the filter again each time; only
        // the first delivery, to the focus widget, is handled, so the callbacks run once per
        // press.
        if (widget != QApplication::focusWidget())
            return false; // the same event handed on to a parent
        TForm* form = ParentForm(widget);
        // Keys pressed on the form itself go to its keyPressEvent instead.
        if (!form || form == widget)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // WantChildKey may free the form; the guard then skips key preview.
        QPointer<TForm> guard(form);
        if (form->WantChildKey(widget, key))
            return true;
        // Returning true consumes the event, so the child never receives the key.
        if (guard && form->KeyPreview() && form->DoKeyDown(key))
            return true;
        return false;
    }
};

// The form has no Qt parent. A TForm owner lists it in FOwnedForms and frees it from its own Free
// or destructor; any other owner except the application frees it through its destroyed signal;
// with no owner or the application as owner it waits for FreeLiveForms.
TForm::TForm(QObject* AOwner) : QWidget(nullptr), FOwner(AOwner)
{
    TFormKeyFilter::Install();
    if (auto* ownerForm = qobject_cast<TForm*>(AOwner))
        ownerForm->FOwnedForms.append(this);
    else if (AOwner && AOwner != QCoreApplication::instance())
        connect(AOwner, &QObject::destroyed, this, [this] { Free(); });
    // Remembers the last focused descendant as the active control; the connection's context is the
    // form, so it ends when the form is deleted.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && isAncestorOf(now))
            FActiveControl = now;
    });
}

TForm::~TForm()
{
    // Taken off the live list here too, for a form deleted without Free.
    LiveForms().removeAll(this);
    if (!FFreeing)
        qCDebug(lcVorqForms) << "form deleted without its destroy step:" << objectName();
    // Exit code 0 makes a running ShowModal find its guard null and return mrCancel.
    if (FModalLoop)
        FModalLoop->exit(0);
    FreeOwnedForms();
    if (FSubWindow) {
        // Deleted directly, not by the sub-window: the sub-window goes too.
        TVorqMDISubWindow* sub = FSubWindow;
        FSubWindow = nullptr;
        sub->FForm = nullptr;
        // Reparenting first keeps the sub-window's deletion from deleting this form's children
        // list entry, that is, from deleting this form a second time.
        setParent(nullptr);
        delete sub;
    }
}

void TForm::AfterConstruction()
{
    // Cleared before anything else so that SetFormStyle calls from the create step show the form
    // at once.
    FFormState &= ~fsCreating;
    // SetFormStyle skipped the Show while the form was still being created.
    if (FFormStyle == TFormStyle::fsMDIChild)
        Show();
    // Set before DoCreate so that a create step that raises still gets its destroy step from Free.
    FCreateStepRan = true;
    LiveForms().append(this);
    try {
        DoCreate();
    } catch (...) {
        // The form is gone when the exception reaches the caller of CreateForm, so no pointer is
        // returned.
        Free();
        throw;
    }
    FCreateStepDone = true;
}

bool TForm::IsLive(const TForm* form)
{
    return form && LiveForms().contains(form);
}

void TForm::FreeLiveForms()
{
    // Bounded: each turn frees at least one form.
    for (qsizetype turn = LiveForms().size(); turn > 0 && !LiveForms().isEmpty(); --turn) {
        TForm* main = MainForm();
        // The main form goes first while it is live, because its Free also frees its MDI children
        // and owned forms; otherwise the newest form goes. Example: live A, B, C with A main: turn
        // one frees A and any forms it owns, turn two frees C.
        TForm* form = IsLive(main) ? main : LiveForms().constLast();
        form->Free();
    }
}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

void TForm::DoDestroy()
{
    if (OnDestroy)
        OnDestroy(this);
}

// Only forms whose create step began get a destroy step, and only once; an exception is logged and
// swallowed so Free still deletes the form.
void TForm::RunDestroyStep()
{
    if (!FCreateStepRan || FDestroyStepRan)
        return;
    FDestroyStepRan = true;
    try {
        DoDestroy();
    } catch (...) {
        LogFormStepFailure(this, "destroy step");
    }
}

void TForm::FreeOwnedForms()
{
    // The list is emptied before the loop because each owned form's Free removes itself from its
    // owner's list; QPointer entries skip forms already deleted.
    const QList<QPointer<TForm>> owned = std::exchange(FOwnedForms, {});
    for (const QPointer<TForm>& form : owned)
        if (form && !form->FFreeing)
            form->Free();
}

void TForm::Free()
{
    if (FFreeing)
        return;
    // Set first so that calls reached again during the teardown (destroyed signals,
    // DeferredDelete) return at once.
    FFreeing = true;
    // Removed before the destroy step, so IsLive is already false for the handlers.
    LiveForms().removeAll(this);
    if (FModalLoop)
        FModalLoop->exit(0);
    RunDestroyStep();
    if (FMDIArea) {
        // Walked from the last index down, because each child's Free takes its sub-window out of
        // the area and shifts the later indices.
        for (int i = MDIChildCount() - 1; i >= 0; --i)
            if (TForm* child = MDIChildren(i); child && !child->FFreeing)
                child->Free();
    }
    FreeOwnedForms();
    if (auto* ownerForm = qobject_cast<TForm*>(FOwner.data()))
        ownerForm->FOwnedForms.removeAll(this);
    if (FSubWindow) {
        TVorqMDISubWindow* sub = FSubWindow;
        delete sub; // deletes this form, its widget
        // Returns at once: this form no longer exists.
        return;
    }
    delete this;
}

void TForm::Release()
{
    // Queued with the form as context, so the call is dropped if the form is deleted before it
    // runs.
    QMetaObject::invokeMethod(
        this, [this] { Free(); }, Qt::QueuedConnection);
}

bool TForm::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete) {
        // deleteLater() from anywhere still runs the destroy step first.
        Free();
        // Returning true keeps QObject from deleting the form a second time.
        return true;
    }
    return QWidget::event(event);
}

// An MDI child's position and size are those of its sub-window within the area.
QWidget* TForm::BoundsWidget() const
{
    if (FSubWindow)
        return FSubWindow;
    return const_cast<TForm*>(this);
}

int TForm::Left() const
{
    return BoundsWidget()->x();
}
int TForm::Top() const
{
    return BoundsWidget()->y();
}
int TForm::Width() const
{
    return BoundsWidget()->width();
}
int TForm::Height() const
{
    return BoundsWidget()->height();
}

void TForm::SetLeft(int value)
{
    BoundsWidget()->move(value, Top());
}
void TForm::SetTop(int value)
{
    BoundsWidget()->move(Left(), value);
}
void TForm::SetWidth(int value)
{
    BoundsWidget()->resize(value, Height());
}
void TForm::SetHeight(int value)
{
    BoundsWidget()->resize(Width(), value);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    BoundsWidget()->move(left, top);
    BoundsWidget()->resize(width, height);
}

// Outer width minus the form's own width is the frame. Example: a sub-window 420 wide holding a
// form 400 wide, SetClientWidth(500) sets the width to 420 - 400 + 500 = 520. For a top-level form
// the two widths are equal, so the width becomes the value.
void TForm::SetClientWidth(int value)
{
    SetWidth(Width() - width() + value);
}

void TForm::SetClientHeight(int value)
{
    SetHeight(Height() - height() + value);
}

TWindowState TForm::WindowState() const
{
    return FromQtState(BoundsWidget()->windowState());
}

void TForm::SetWindowState(TWindowState state)
{
    const Qt::WindowStates qt = ToQtState(state);
    if (FSubWindow)
        FSubWindow->ApplyWindowState(qt);
    else
        setWindowState((windowState() & Qt::WindowActive) | qt);
}

bool TForm::HandleAllocated() const
{
    // An MDI child's window is its sub-window; other forms use Qt's created flag.
    if (FFormStyle == TFormStyle::fsMDIChild)
        return FSubWindow != nullptr;
    return testAttribute(Qt::WA_WState_Created);
}

// Hooks with no base behaviour: SetFormStyle calls DestroyHandle before tearing down the old style
// and WMNCCreate after making a sub-window.
void TForm::DestroyHandle() {}

void TForm::WMNCCreate() {}

void TForm::SetFormStyle(TFormStyle style)
{
    if (style == FFormStyle)
        return;
    TForm* main = MainForm();
    // Checked before anything changes, so a refused MDI child keeps its old style intact.
    if (style == TFormStyle::fsMDIChild && (!main || !main->FMDIArea))
        throw EVorqError(QStringLiteral("Cannot create form. No MDI forms are currently active"));
    // Read before the teardown, which may hide the form.
    const bool wasVisible = Visible();
    if (HandleAllocated())
        DestroyHandle();
    if (FFormStyle == TFormStyle::fsMDIChild)
        DropSubWindow();
    // Leaving the MDI form style deletes the area together with the sub-windows it holds.
    if (FFormStyle == TFormStyle::fsMDIForm && FMDIArea) {
        delete FMDIArea;
        FMDIArea = nullptr;
    }
    FFormStyle = style;
    switch (style) {
    case TFormStyle::fsMDIChild:
        if (FPosition == TPosition::poDesigned)
            FPosition = TPosition::poDefault;
        MakeSubWindow();
        WMNCCreate();
        // While the form is being created, AfterConstruction shows it instead.
        if (!(FFormState & fsCreating))
            Show();
        // Returns here because MakeSubWindow already set the flags.
        return;
    case TFormStyle::fsMDIForm: {
        FMDIArea = new QMdiArea(this);
        FMDIArea->setObjectName(QStringLiteral("MDIArea"));
        // An existing layout is kept and the area is added after its widgets; otherwise a
        // margin-less box holds it.
        if (!layout()) {
            auto* box = new QVBoxLayout(this);
            box->setContentsMargins(0, 0, 0, 0);
        }
        layout()->addWidget(FMDIArea);
        break;
    }
    case TFormStyle::fsNormal:
    case TFormStyle::fsStayOnTop: break;
    }
    UpdateWindowFlags();
    if (wasVisible)
        Show();
}

void TForm::MakeSubWindow()
{
    const QRect bounds = geometry();
    // Qt sets WA_Resized only once the widget was sized explicitly; only then does the sub-window
    // take the form's size instead of the area's default.
    const bool hadBounds = testAttribute(Qt::WA_Resized);
    FSubWindow = new TVorqMDISubWindow(this);
    MainForm()->FMDIArea->addSubWindow(FSubWindow);
    // Hidden so the sub-window appears only when Show is called.
    FSubWindow->hide();
    if (hadBounds)
        FSubWindow->resize(bounds.size());
    UpdateWindowFlags();
}

void TForm::DropSubWindow()
{
    TVorqMDISubWindow* sub = FSubWindow;
    if (!sub)
        return;
    FSubWindow = nullptr;
    sub->FForm = nullptr;
    const QRect bounds = sub->geometry();
    // The form becomes a top-level window before the sub-window is deleted, so it survives the
    // deletion, and then takes the sub-window's old position.
    setParent(nullptr, Qt::Window);
    delete sub;
    move(bounds.topLeft());
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    FBorderStyle = style;
    UpdateWindowFlags();
}

void TForm::SetBorderIcons(int icons)
{
    FBorderIcons = icons;
    UpdateWindowFlags();
}

void TForm::UpdateWindowFlags()
{
    QWidget* window = FSubWindow ? static_cast<QWidget*>(FSubWindow) : this;
    // A form embedded in another widget keeps its flags, since setting window flags would turn it
    // into a window.
    if (FSubWindow == nullptr && parentWidget() != nullptr)
        return;
    // Read first because setting window flags hides a widget.
    const bool visible = window->isVisible();
    Qt::WindowFlags flags = FSubWindow ? Qt::SubWindow : Qt::Window;
    if (FBorderStyle == TFormBorderStyle::bsToolWindow || FBorderStyle == TFormBorderStyle::bsSizeToolWin)
        flags = FSubWindow ? Qt::SubWindow : Qt::Tool;
    if (FBorderStyle == TFormBorderStyle::bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (FBorderIcons & biSystemMenu) {
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            // Dialog borders never get minimize or maximize buttons, whatever the icons say.
            const bool dialog = FBorderStyle == TFormBorderStyle::bsDialog;
            if ((FBorderIcons & biMinimize) && !dialog)
                flags |= Qt::WindowMinimizeButtonHint;
            if ((FBorderIcons & biMaximize) && !dialog)
                flags |= Qt::WindowMaximizeButtonHint;
        }
    }
    if (FFormStyle == TFormStyle::fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // Unchanged flags are left alone, sparing the hide and show.
    if (window->windowFlags() == flags)
        return;
    window->setWindowFlags(flags);
    if (visible)
        window->show();
}

bool TForm::Visible() const
{
    // isHidden reads only the explicit hide, so an MDI child's answer does not depend on whether
    // the main form is shown.
    if (FSubWindow)
        return !FSubWindow->isHidden() && !isHidden();
    return isVisible();
}

void TForm::Show()
{
    // An MDI child is shown inside its sub-window, which is raised; placement applies only to
    // top-level forms.
    if (FSubWindow) {
        QWidget::show();
        FSubWindow->show();
        FSubWindow->raise();
        return;
    }
    // Placement happens once, before the first show.
    if (!FPositioned)
        ApplyPosition();
    QWidget::show();
    raise();
}

void TForm::Hide()
{
    if (FSubWindow)
        FSubWindow->hide();
    else
        QWidget::hide();
}

void TForm::ApplyPosition()
{
    // Set first, so modes that place nothing also count as placed.
    FPositioned = true;
    QWidget* target = nullptr;
    switch (FPosition) {
    case TPosition::poMainFormCenter: target = MainForm() != this ? MainForm() : nullptr; break;
    case TPosition::poOwnerFormCenter: target = qobject_cast<TForm*>(FOwner.data()); break;
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter: break;
    default: return;
    }
    QRect area;
    // A missing or hidden target falls back to the primary screen's available area; with no screen
    // the form is not moved.
    if (target && target->isVisible())
        area = target->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    // Centred with its frame, which the window has once it is made.
    if (!testAttribute(Qt::WA_WState_Created))
        create();
    const QSize frame = frameGeometry().size();
    // Example: area 0,0 1920x1040 and frame 800x600 move the form to 560,220.
    move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TForm::Close()
{
    // A modal form only sets mrCancel; ShowModal then runs the close query through CloseModal.
    if (IsModal()) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = TCloseAction::caHide;
    // An MDI child minimizes when it has a minimize icon and otherwise stays as it is.
    if (FFormStyle == TFormStyle::fsMDIChild)
        action = (FBorderIcons & biMinimize) ? TCloseAction::caMinimize : TCloseAction::caNone;
    QPointer<TForm> guard(this);
    DoClose(action);
    // OnClose may have freed the form.
    if (!guard)
        return;
    switch (action) {
    case TCloseAction::caNone: return;
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
    case TCloseAction::caFree: Release(); break;
    }
    // Queued after the release: the main form and its children are freed,
    // their destroy steps run, while the event loop still runs.
    if (MainForm() == this)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The close path decides; Qt's own closing never hides or deletes a form.
    event->ignore();
    Close();
}

void TForm::SetModalResult(TModalResult result)
{
    FModalResult = result;
    // Any result but mrNone ends the loop with code 1; code 0 comes from Free and the destructor.
    if (FModalLoop && result != mrNone)
        FModalLoop->exit(1);
}

void TForm::CloseModal()
{
    TCloseAction action = TCloseAction::caNone;
    QPointer<TForm> guard(this);
    // A refused query, or an OnClose that sets caNone, resets the result to mrNone so ShowModal
    // keeps the form modal.
    if (CloseQuery()) {
        action = TCloseAction::caHide;
        DoClose(action);
    }
    if (!guard)
        return;
    if (action == TCloseAction::caNone)
        FModalResult = mrNone;
    else if (action == TCloseAction::caFree)
        Release();
}

TModalResult TForm::ShowModal()
{
    // Preconditions: hidden, enabled, not modal already, and not an MDI child.
    if (Visible() || !Enabled() || IsModal() || FFormStyle == TFormStyle::fsMDIChild)
        throw EVorqError(QStringLiteral("Cannot make a visible window modal"));
    QPointer<TForm> guard(this);
    FFormState |= fsModal;
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    FModalLoop = &loop;
    for (;;) {
        // A result already set, for example by OnShow during Show, is taken without entering the
        // loop.
        const int how = FModalResult == mrNone ? loop.exec() : 1;
        if (!guard)
            return mrCancel;
        if (how == 0 && FModalResult == mrNone) {
            FModalResult = mrCancel; // the loop was ended from outside
            break;
        }
        CloseModal();
        if (!guard)
            return mrCancel;
        // Example: an OK button sets mrOk, the loop exits with 1, the query refuses, the result is
        // mrNone again and the loop runs once more.
        if (FModalResult != mrNone)
            break;
    }
    FModalLoop = nullptr;
    // Read before Hide, so changes made by OnHide do not alter the returned result.
    const TModalResult result = FModalResult;
    Hide();
    setWindowModality(Qt::NonModal);
    FFormState &= ~fsModal;
    return result;
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system; only those caused by the
    // program fire the handlers.
    if (OnShow && !event->spontaneous())
        OnShow(this);
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (OnHide && !event->spontaneous())
        OnHide(this);
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

bool TForm::DoKeyDown(QKeyEvent* event)
{
    if (!OnKeyDown)
        return false;
    int key = event->key();
    OnKeyDown(this, key, event->modifiers());
    // The handler works on a copy of the key code: setting it to 0 reports the key as taken, other
    // changes are not written back to the event.
    return key == 0;
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // A key that a child left is handed up here: the form's handler sees the
    // keys of its children only through key preview, which ran already.
    QWidget* focus = QApplication::focusWidget();
    const bool fromChild = focus && focus != this && isAncestorOf(focus);
    // A key from a child already passed key preview in the filter; skipping DoKeyDown here keeps
    // the handler from running twice. QWidget's handler ignores the key so it travels on.
    if (!fromChild && DoKeyDown(event))
        return;
    QWidget::keyPressEvent(event);
}

bool TForm::WantChildKey(QWidget*, QKeyEvent*)
{
    return false;
}

QWidget* TForm::ActiveControl() const
{
    // A stored control that left the form, or was deleted, reads as none.
    if (FActiveControl && isAncestorOf(FActiveControl))
        return FActiveControl;
    return nullptr;
}

void TForm::SetActiveControl(QWidget* control)
{
    FActiveControl = control;
    // Stored even while the form is hidden; the focus moves only when it is visible.
    if (control && Visible())
        control->setFocus(Qt::OtherFocusReason);
}

bool TForm::IsTabStop(const QWidget* control)
{
    // StrongFocus and TabFocus carry the TabFocus bit; ClickFocus does not.
    return control && (control->focusPolicy() & Qt::TabFocus);
}

bool TForm::CanFocusControl(const QWidget* control) const
{
    // Visibility and enablement are judged relative to the form, so hidden or disabled ancestors
    // above it do not count.
    return control && Enabled() && Visible() && control->isVisibleTo(this) && control->isEnabledTo(this);
}

QList<QWidget*> TForm::TabOrderList() const
{
    QList<QWidget*> list;
    // The bound ends the walk even if the chain never returns to the form.
    const qsizetype bound = QApplication::allWidgets().size() + 1;
    QWidget* w = nextInFocusChain();
    for (qsizetype step = 0; w && w != this && step < bound; ++step, w = w->nextInFocusChain()) {
        if (!isAncestorOf(w))
            continue;
        // Containers are kept even with NoFocus.
        const bool holdsWidgets = !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
        if (w->focusPolicy() != Qt::NoFocus || holdsWidgets)
            list.append(w);
    }
    return list;
}

QWidget* TForm::FindNextControl(QWidget* current, bool goForward, bool checkTabStop, bool checkParent) const
{
    const QList<QWidget*> list = TabOrderList();
    if (list.isEmpty())
        return nullptr;
    const qsizetype count = list.size();
    qsizetype start = list.indexOf(current);
    if (start < 0)
        start = goForward ? count - 1 : 0;
    qsizetype i = start;
    do {
        if (goForward)
            i = (i + 1) % count;
        else
            i = (i == 0 ? count : i) - 1;
        QWidget* w = list[i];
        if (CanFocusControl(w) && (!checkTabStop || IsTabStop(w)) && (!checkParent || w->parentWidget() == this))
            return w;
    } while (i != start);
    return nullptr;
}

void TForm::SelectNext(QWidget* current, bool goForward, bool checkTabStop)
{
    // Without the tab-stop check only direct children of the form are taken.
    if (QWidget* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop))
        SetActiveControl(next);
}

int TForm::MDIChildCount() const
{
    if (!FMDIArea)
        return 0;
    int count = 0;
    // Only sub-windows holding a TForm count; MDIChildren uses the same filter and creation order,
    // so their indices agree.
    for (QMdiSubWindow* sub : FMDIArea->subWindowList(QMdiArea::CreationOrder))
        if (qobject_cast<TForm*>(sub->widget()))
            ++count;
    return count;
}

TForm* TForm::MDIChildren(int index) const
{
    if (!FMDIArea)
        return nullptr;
    int i = 0;
    for (QMdiSubWindow* sub : FMDIArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* form = qobject_cast<TForm*>(sub->widget()))
            if (i++ == index)
                return form;
    return nullptr;
}

void TForm::PerformSysCommand(int command)
{
    WMSysCommand(command);
}

void TForm::WMSysCommand(int command)
{
    DefaultSysCommand(command);
}

void TForm::DefaultSysCommand(int command)
{
    // The low four bits are masked off: 0xF032 acts as SC_MAXIMIZE. Other commands, SC_SIZE and
    // SC_MOVE among them, do nothing.
    switch (command & 0xFFF0) {
    case SC_RESTORE: SetWindowState(TWindowState::wsNormal); break;
    case SC_MINIMIZE: SetWindowState(TWindowState::wsMinimized); break;
    case SC_MAXIMIZE: SetWindowState(TWindowState::wsMaximized); break;
    case SC_CLOSE: Close(); break;
    default: break;
    }
}

void TForm::WMInitMenuPopup(QMenu* menu, bool isSystemMenu)
{
    // Only an MDI child's system menu is adjusted; each state item is disabled while the window is
    // already in that state.
    if (!isSystemMenu || !FSubWindow)
        return;
    const TWindowState state = WindowState();
    for (QAction* item : menu->actions()) {
        switch (TVorqMDISubWindow::ItemCommand(item)) {
        case SC_RESTORE: item->setEnabled(state != TWindowState::wsNormal); break;
        case SC_MINIMIZE: item->setEnabled(state != TWindowState::wsMinimized); break;
        case SC_MAXIMIZE: item->setEnabled(state != TWindowState::wsMaximized); break;
        default: break;
        }
    }
}

TForm* TForm::MainForm()
{
    // Null unless the object ApplicationMainForm returns is a TForm.
    return qobject_cast<TForm*>(ApplicationMainForm());
}

void TForm::SetMainForm(TForm* form)
{
    SetApplicationMainForm(form);
}

} // namespace vorq

#include "vorq_form_layer.moc"
