// The base form's life steps, close actions, modal loop and MDI-dialog chain.

#include "vorq_forms_test_support.h"

#include "vorq_mdi_sub_window.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QtTest>

using namespace vorq;
using namespace vorq::test;

namespace {

using TMainForm = TLogMainForm;

// Tells the main form of its life; its name is set before the create step.
class TNotifyingForm : public TLogForm {
    Q_OBJECT

public:
    explicit TNotifyingForm(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        // The name comes from the create parameter, a pointer to a QString, so the create step is
        // already logged under it; with no parameter it is "form". PutToMainMenu, set here before
        // the create step, is all that sets this class apart from TLogForm, and only its forms log
        // main.notify entries in notificationsReachTheMainForm.
        setObjectName(ACreateParam ? *static_cast<QString*>(ACreateParam) : QStringLiteral("form"));
        PutToMainMenu = true;
    }
};

// Reads ParamOnCreate from inside AfterFormCreate, because by the time Create returns the
// parameter reads back as nullptr (see createParamIsKeptUntilTheEndOfTheCreateStep).
class TParamForm : public TLogForm {
    Q_OBJECT

public:
    using TLogForm::TLogForm;
    void* Seen = nullptr;

protected:
    void AfterFormCreate() override { Seen = ParamOnCreate(); }
};

// Made as an MDI child in its constructor, as a designed MDI child is.
class TChild : public TLogForm {
    Q_OBJECT

public:
    // Setting fsMDIChild in the constructor means the style is already in place when the create
    // step runs. mdiChildLivesInItsOwnSubWindow then expects the form to be visible and inside its
    // sub-window as soon as Create returns.
    explicit TChild(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        setObjectName(QStringLiteral("child"));
        SetFormStyle(TFormStyle::fsMDIChild);
    }
};

// The name is set only after the create step, so that step logs under the default name ("form");
// callers clear the log before what they check.
template <class T = TLogForm> T* MakeNamed(const QString& name, QObject* owner = nullptr)
{
    T* form = TVorqForm::Create<T>(owner);
    form->setObjectName(name);
    return form;
}

} // namespace

class TFormsTest : public QObject {
    Q_OBJECT

private:
    // The main form is made on first use and shared across tests. The QPointer lets
    // mainFormFreesItsChildrenFirst free it; a later Main() then makes a fresh one, and
    // cleanupTestCase skips a form that is already gone.
    QPointer<TMainForm> FMain;

    TMainForm* Main()
    {
        if (!FMain) {
            FMain = TVorqForm::Create<TMainForm>(nullptr);
            // Registered as the main form before it is shown, so later MDI children and
            // notifications find it.
            TForm::SetMainForm(FMain);
            FMain->Show();
        }
        return FMain;
    }

private slots:
    // Each test compares the whole log, so it must start empty.
    void init() { HookLog().clear(); }
    void cleanupTestCase()
    {
        if (FMain)
            FMain->Free();
    }

    void plainFormRunsItsStepsInOrder()
    {
        // Expected order: BeforeFormCreate, then the OnCreate handler, then AfterFormCreate, with
        // UpdateSystemMenu last. The creating flag is cleared once Create returns.
        auto* form = TVorqForm::Create<TLogForm>(nullptr);
        QCOMPARE(
            HookLog(),
            QStringList({"form.BeforeFormCreate", "form.OnCreate", "form.AfterFormCreate", "form.UpdateSystemMenu"}));
        QVERIFY(!form->IsFormCreateStan());
        HookLog().clear();
        form->Free();
        // Free runs the OnDestroy step before the destructor.
        QCOMPARE(HookLog(), QStringList({"form.OnDestroy", "form.~"}));
    }

    void createParamIsKeptUntilTheEndOfTheCreateStep()
    {
        int marker = 0;
        auto* form = TVorqForm::CreateWithParam<TParamForm>(nullptr, &marker);
        QCOMPARE(form->Seen, static_cast<void*>(&marker));
        // The parameter is kept only for the create step, so afterwards it reads as nullptr even
        // though &marker was given.
        QCOMPARE(form->ParamOnCreate(), nullptr);
        form->Free();
    }

    void deferredReleaseRunsTheDestroyStepFirst()
    {
        // Release and deleteLater must behave the same: both defer the deletion. The form is still
        // alive right after the call, and the destroy step still runs ahead of the destructor.
        for (bool byDeleteLater : {false, true}) {
            QPointer<TLogForm> form = TVorqForm::Create<TLogForm>(nullptr);
            HookLog().clear();
            if (byDeleteLater)
                form->deleteLater();
            else
                form->Release();
            QVERIFY(form);
            QTRY_VERIFY(!form);
            QCOMPARE(HookLog(), QStringList({"form.OnDestroy", "form.~"}));
        }
    }

    void ownerFreesItsFormsAfterItsDestroyStep()
    {
        auto* owner = MakeNamed(QStringLiteral("owner"));
        QPointer<TLogForm> owned = MakeNamed(QStringLiteral("owned"), owner);
        // Ownership is the form's own link, not QObject parenthood, yet the owner still frees the
        // forms it owns.
        QVERIFY(owned->parent() == nullptr); // the owner is no Qt parent
        HookLog().clear();
        owner->Free();
        QVERIFY(!owned);
        // The owner's destroy step runs first, then the owned form is fully destroyed, and only
        // then does the owner's destructor run.
        QCOMPARE(HookLog(), QStringList({"owner.OnDestroy", "owned.OnDestroy", "owned.~", "owner.~"}));
    }

    void mdiChildLivesInItsOwnSubWindow()
    {
        Main();
        HookLog().clear();
        auto* child = TVorqForm::Create<TChild>(nullptr);
        QCOMPARE(HookLog(),
                 QStringList(
                     {"child.BeforeFormCreate", "child.OnCreate", "child.AfterFormCreate", "child.UpdateSystemMenu"}));
        QVERIFY(child->Visible());
        QPointer<TVorqMDISubWindow> sub = child->SubWindow();
        QVERIFY(sub);
        // The form sits directly inside its own TVorqMDISubWindow, which is the one child of the
        // main form's MDI area.
        QCOMPARE(child->parentWidget(), sub.data());
        QCOMPARE(Main()->MDIChildCount(), 1);
        // The restore item carries the form's own command.
        QVERIFY(sub->FindSystemMenuItem(SC_VORQ_RESTORE));
        // SC_RESTORE must be absent, because the restore item is replaced with SC_VORQ_RESTORE
        // rather than added alongside it.
        QVERIFY(!sub->FindSystemMenuItem(SC_RESTORE));
        HookLog().clear();
        child->Free();
        // Freeing the form also destroys its sub-window and empties the MDI area.
        QVERIFY(!sub);
        QCOMPARE(Main()->MDIArea()->subWindowList().size(), 0);
        QCOMPARE(HookLog(), QStringList({"child.OnDestroy", "child.~"}));
    }

    void directDeletionTakesTheSubWindowToo()
    {
        Main();
        auto* child = MakeNamed(QStringLiteral("child"));
        child->UstawFormStyle(TFormStyle::fsMDIChild);
        QPointer<TVorqMDISubWindow> sub = child->SubWindow();
        QCOMPARE(Main()->MDIArea()->subWindowList().size(), 1);
        // A plain delete, bypassing Free, must still remove the sub-window from the MDI area.
        delete child;
        QVERIFY(!sub);
        QCOMPARE(Main()->MDIArea()->subWindowList().size(), 0);
    }

    void mdiDialogChainOrder()
    {
        Main();
        auto* parent = MakeNamed(QStringLiteral("parent"));
        HookLog().clear();
        auto* dialog = TVorqForm::CreateAsMDIDialog<TLogForm>(parent, nullptr);
        // Linking a dialog disables its parent and records both ends of the chain.
        QVERIFY(!parent->Enabled());
        QCOMPARE(parent->MDIDialogChildForm(), dialog);
        QCOMPARE(dialog->MDIDialogParentForm(), parent);
        dialog->setObjectName(QStringLiteral("dialog"));
        dialog->UstawFormStyle(TFormStyle::fsMDIChild);
        // UstawFormStyle leaves the dialog hidden with poDesigned placement, unlike SetFormStyle
        // (see formStyleChangeKeepsPlacementModeAndVisibility).
        QVERIFY(!dialog->Visible()); // shown only by its caller
        QCOMPARE(dialog->Position(), TPosition::poDesigned);
        dialog->Show();
        HookLog().clear();
        dialog->Close(); // not modal: freed
        // Closing a non-modal form frees it later from the event loop, so the test waits for all
        // four entries. The parent's OnEndChildDialog comes after the dialog's destroy step and
        // before its destructor.
        QTRY_COMPARE(HookLog().size(), 4);
        QCOMPARE(HookLog(),
                 QStringList(
                     {"dialog.OnDestroy", "parent.OnEndChildDialog(dialog)", "dialog.ChildDialogEnded", "dialog.~"}));
        QVERIFY(parent->Enabled());
        parent->Free();
    }

    void mdiDialogWhoseParentIsFreedFirst()
    {
        auto* parent = MakeNamed(QStringLiteral("parent"));
        auto* stranger = MakeNamed(QStringLiteral("stranger"));
        // The dialog is owned by another form, so it outlives its parent.
        auto* dialog = MakeNamed(QStringLiteral("dialog"), stranger);
        // The dialog is owned by stranger, not by the parent, so freeing the parent has to unlink
        // a dialog that keeps living.
        parent->ApplyMDIDialog(dialog);
        HookLog().clear();
        parent->Free();
        // With the parent gone first, only the dialog hears ChildDialogEnded; the parent's
        // OnEndChildDialog does not run. Both of the dialog's links to the chain end up nullptr.
        QCOMPARE(HookLog(), QStringList({"parent.OnDestroy", "dialog.ChildDialogEnded", "parent.~"}));
        QCOMPARE(dialog->DialogDataForm(), nullptr);
        QCOMPARE(dialog->MDIDialogParentForm(), nullptr);
        HookLog().clear();
        stranger->Free();
        QCOMPARE(HookLog(), QStringList({"stranger.OnDestroy", "dialog.OnDestroy", "dialog.~", "stranger.~"}));
    }

    void notificationsReachTheMainForm();
    void closeActions();
    void modalLoopEndsByModalResult();
    void modalFormFreedInsideItsLoop();
    void dialogChainErrors();
    void dataFormFreedBeforeTheHandOver();
    void failingDestroyStepStillUnlinksTheDialog();
    void formClassWithoutMetaObjectHasItsOwnSection();
    void formStyleChangeKeepsPlacementModeAndVisibility();

    void mainFormFreesItsChildrenFirst();

    void ownedDialogGoesWithItsParent()
    {
        auto* parent = MakeNamed(QStringLiteral("parent"));
        // CreateMDIDialog makes this form the dialog's owner, so freeing the parent first unlinks
        // the dialog and then destroys it, all inside the parent's destroy step.
        QPointer<TLogForm> dialog = parent->CreateMDIDialog<TLogForm>(nullptr);
        dialog->setObjectName(QStringLiteral("dialog"));
        HookLog().clear();
        parent->Free();
        QVERIFY(!dialog);
        QCOMPARE(
            HookLog(),
            QStringList({"parent.OnDestroy", "dialog.ChildDialogEnded", "dialog.OnDestroy", "dialog.~", "parent.~"}));
    }
};

void TFormsTest::notificationsReachTheMainForm()
{
    Main();
    HookLog().clear();
    QString name = QStringLiteral("parent");
    auto* parent = TVorqForm::CreateWithParam<TNotifyingForm>(nullptr, &name);
    // Code 1 (created) reaches the main form between OnCreate and AfterFormCreate.
    QCOMPARE(HookLog(),
             QStringList({"parent.BeforeFormCreate", "parent.OnCreate", "main.notify(parent,1)",
                          "parent.AfterFormCreate", "parent.UpdateSystemMenu"}));
    HookLog().clear();
    name = QStringLiteral("dialog");
    auto* dialog = TVorqForm::CreateAsMDIDialog<TNotifyingForm>(parent, &name);
    // Code 4 (dialog opened) is sent for the parent before the dialog's own create step begins,
    // because CreateAsMDIDialog links the dialog first.
    QCOMPARE(HookLog().mid(0, 2), QStringList({"main.notify(parent,4)", "dialog.BeforeFormCreate"}));
    HookLog().clear();
    dialog->Free();
    // When the dialog goes, the main form hears 2 for the dialog, then 5 for its parent, and then
    // the parent's OnEndChildDialog runs.
    QCOMPARE(HookLog(),
             QStringList({"dialog.OnDestroy", "main.notify(dialog,2)", "main.notify(parent,5)",
                          "parent.OnEndChildDialog(dialog)", "dialog.ChildDialogEnded", "dialog.~"}));
    HookLog().clear();
    parent->Free();
    QCOMPARE(HookLog(), QStringList({"parent.OnDestroy", "main.notify(parent,2)", "parent.~"}));
}

void TFormsTest::closeActions()
{
    // Not modal: freed on close.
    QPointer<TLogForm> form = TVorqForm::Create<TLogForm>(nullptr);
    form->Show();
    form->close();
    QTRY_VERIFY(!form);

    // A close query that refuses keeps the form.
    form = TVorqForm::Create<TLogForm>(nullptr);
    // A close query that refuses leaves the form alive and visible.
    form->OnCloseQuery = [](QObject*, bool& canClose) { canClose = false; };
    form->Show();
    form->Close();
    QCoreApplication::processEvents();
    QVERIFY(form && form->Visible());
    // A close handler may still choose otherwise.
    form->OnCloseQuery = nullptr;
    // With no query set, the OnClose handler's caHide overrides the default free and only hides
    // the form.
    form->OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caHide; };
    form->Close();
    QCoreApplication::processEvents();
    QVERIFY(form && !form->Visible());
    form->Free();
}

void TFormsTest::modalLoopEndsByModalResult()
{
    auto* form = TVorqForm::Create<TLogForm>(nullptr);
    auto* edit = new QLineEdit(form);
    Q_UNUSED(edit);
    // TModalWatchdog guards each ShowModal here, since the modal loop ends only through a modal
    // result or the form being freed.
    TModalWatchdog watchdog(form);
    int queries = 0;
    // The first result is refused by the query; the refusal itself gives the second one.
    form->OnCloseQuery = [&queries, form](QObject*, bool& canClose) {
        // First query: 1 > 1 is false, so the close is refused and mrYes is scheduled from inside
        // the refusal. Second query: 2 > 1, so the close goes through and ShowModal returns mrYes,
        // with queries == 2.
        canClose = ++queries > 1;
        if (!canClose)
            QTimer::singleShot(0, form, [form] { form->SetModalResult(mrYes); });
    };
    // A zero-delay timer fires only once ShowModal's loop is running, so the result is set from
    // inside that loop.
    QTimer::singleShot(0, form, [form] { form->SetModalResult(mrOk); });
    QCOMPARE(form->ShowModal(), mrYes);
    QCOMPARE(queries, 2);
    // Modal: hidden, not freed.
    QVERIFY(!form->Visible());
    QVERIFY(!form->IsModal());
    QCoreApplication::processEvents();

    // The window's close button gives mrCancel.
    form->OnCloseQuery = nullptr;
    // close() acts like the window's close button, and the loop then returns mrCancel.
    QTimer::singleShot(20, form, [form] { form->close(); });
    QCOMPARE(form->ShowModal(), mrCancel);
    QVERIFY(form->Visible() == false);
    form->Free();
}

void TFormsTest::modalFormFreedInsideItsLoop()
{
    QPointer<TLogForm> form = TVorqForm::Create<TLogForm>(nullptr);
    TModalWatchdog watchdog(form);
    // A form freed inside its own modal loop must still let ShowModal return, with mrCancel, and
    // the QPointer confirms it is gone.
    QTimer::singleShot(20, [form] { form->Free(); });
    QCOMPARE(form->ShowModal(), mrCancel);
    QVERIFY(!form);
}

void TFormsTest::dialogChainErrors()
{
    auto* parent = MakeNamed(QStringLiteral("parent"));
    auto* first = parent->CreateMDIDialog<TLogForm>(nullptr);
    // A second dialog on the disabled parent is refused; the made form stays, unlinked.
    QPointer<TLogForm> second;
    try {
        // The parent is already disabled by its first dialog, so linking a second is refused. The
        // form CreateMDIDialog made stays alive, owned by the parent but not linked, and the chain
        // still ends at first.
        parent->CreateMDIDialog<TLogForm>(nullptr);
        QFAIL("no error");
    } catch (const EVorqError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Forma nadrzędna musi być dostępna (Enabled)"));
    }
    QCOMPARE(parent->MDIDialogChildForm(), first);
    // Made as a dialog, it fails as a whole.
    HookLog().clear();
    try {
        TVorqForm::CreateAsMDIDialog<TLogForm>(parent, nullptr);
        QFAIL("no error");
    } catch (const EVorqError&) {}
    // CreateAsMDIDialog links before the create step, so a refusal destroys the form without any
    // create step; the log holds only its destructor, under the default name.
    QCOMPARE(HookLog(), QStringList({"form.~"}));

    // Data forms: only forms of the chain.
    auto* inner = TVorqForm::CreateAsMDIDialog<TLogForm>(first, nullptr);
    inner->setObjectName(QStringLiteral("inner"));
    // The chain here runs inner → first → parent, so parent is accepted as a data form.
    inner->SetDialogDataForm(parent);
    QCOMPARE(inner->DialogDataForm(), parent);
    auto* stranger = MakeNamed(QStringLiteral("stranger"));
    // A form outside the chain, or nullptr, is refused, and the data form already set is kept.
    for (TVorqForm* wrong : {static_cast<TVorqForm*>(stranger), static_cast<TVorqForm*>(nullptr)}) {
        try {
            inner->SetDialogDataForm(wrong);
            QFAIL("no error");
        } catch (const EVorqError& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Forma przyjmowania danych nie pochodzi z łancuch form dialogowych dla okna"));
        }
        QCOMPARE(inner->DialogDataForm(), parent);
    }
    // stranger is no MDI dialog, so all three data calls fail with the same error, and
    // SendDataAndRelease does not release it.
    for (auto call : {std::function<void()>([&] { stranger->SendDataToDataForm(); }),
                      std::function<void()>([&] { stranger->SetDialogDataForm(parent); }),
                      std::function<void()>([&] { stranger->SendDataAndRelease(); })}) {
        try {
            call();
            QFAIL("no error");
        } catch (const EVorqError& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Forma nie jest wywołana jako MDI Dialog - pobranie danych nie możliwe"));
        }
    }
    QCoreApplication::processEvents();
    QVERIFY(stranger); // not released

    // Sending: the data form hears once, then the dialog goes.
    QPointer<TLogForm> guard = inner;
    HookLog().clear();
    // The data form hears OnGetChildData exactly once. The dialog is then freed later from the
    // event loop, which clears first's child link and re-enables first.
    inner->SendDataAndRelease();
    QCOMPARE(HookLog(), QStringList({"parent.OnGetChildData(inner)"}));
    QTRY_VERIFY(!guard);
    QCOMPARE(first->MDIDialogChildForm(), nullptr);
    QVERIFY(first->Enabled());
    stranger->Free();
    parent->Free();
}

void TFormsTest::dataFormFreedBeforeTheHandOver()
{
    auto* top = MakeNamed(QStringLiteral("top"));
    auto* keeper = MakeNamed(QStringLiteral("keeper"));
    auto* middle = MakeNamed(QStringLiteral("middle"), keeper);
    top->ApplyMDIDialog(middle);
    auto* inner = TVorqForm::CreateAsMDIDialog<TLogForm>(middle, nullptr);
    inner->SetDialogDataForm(top);
    // The data form is held by QPointer, so freeing top leaves it nullptr. The hand-over then
    // fails with the chain error instead of reaching a freed form.
    top->Free(); // middle stays (its owner is another form), inner's data form is gone
    QCOMPARE(inner->MDIDialogParentForm(), middle);
    try {
        inner->SendDataToDataForm();
        QFAIL("no error");
    } catch (const EVorqError& e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("Forma przyjmowania danych nie pochodzi z łancuch form dialogowych dla okna"));
    }
    keeper->Free();
}

void TFormsTest::failingDestroyStepStillUnlinksTheDialog()
{
    // A library error, and a value of no exception class at all.
    for (bool nonStandard : {false, true}) {
        auto* parent = MakeNamed(QStringLiteral("parent"));
        auto* dialog = parent->CreateMDIDialog<TLogForm>(nullptr);
        dialog->setObjectName(QStringLiteral("dialog"));
        dialog->ThrowInDestroy = true;
        dialog->ThrowNonStandard = nonStandard;
        dialog->SavePlacement = true;
        HookLog().clear();
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(nonStandard ? "destroy handler.*unknown type" : "destroy handler.*destroy failed"));
        QPointer<TLogForm> guard = dialog;
        // The deferred release runs from the event loop, where nothing may escape. Even after the
        // destroy step throws, placement is still saved first, the parent is unlinked and
        // re-enabled, and the destructor still runs.
        dialog->Release(); // from the event loop: nothing may escape there
        QTRY_VERIFY(!guard);
        QVERIFY(parent->Enabled());
        QCOMPARE(parent->MDIDialogChildForm(), nullptr);
        QCOMPARE(HookLog(),
                 QStringList({"dialog.SaveFormPlacement", "parent.OnEndChildDialog(dialog)", "dialog.ChildDialogEnded",
                              "dialog.~"}));
        parent->Free();
    }
}

// A form class without Q_OBJECT: its meta-object is its base's.
class TFormWithoutMetaObject : public TLogForm {
public:
    using TLogForm::TLogForm;
};

void TFormsTest::formClassWithoutMetaObjectHasItsOwnSection()
{
    auto* form = TVorqForm::Create<TFormWithoutMetaObject>(nullptr);
    // The section name is expected to be the concrete class name, even though this class has no
    // meta-object of its own.
    QCOMPARE(form->GetStorageIniSection(), QStringLiteral("TFormWithoutMetaObject"));
    form->Free();
    auto* base = TVorqForm::Create<TLogForm>(nullptr);
    QCOMPARE(base->GetStorageIniSection(), QStringLiteral("TLogForm"));
    base->Free();
}

void TFormsTest::formStyleChangeKeepsPlacementModeAndVisibility()
{
    Main();
    // UstawFormStyle keeps the form hidden and poDesigned, while SetFormStyle shows it and resets
    // the placement to poDefault; both give the form a sub-window.
    for (bool ours : {true, false}) {
        auto* form = MakeNamed(QStringLiteral("form"));
        form->SetPosition(TPosition::poDesigned);
        if (ours)
            form->UstawFormStyle(TFormStyle::fsMDIChild);
        else
            form->SetFormStyle(TFormStyle::fsMDIChild);
        QCOMPARE(form->Visible(), !ours);
        QCOMPARE(form->Position(), ours ? TPosition::poDesigned : TPosition::poDefault);
        QVERIFY(form->SubWindow());
        form->Free();
    }
    try {
        auto* lone = MakeNamed(QStringLiteral("lone"));
        // With no main form there is no MDI area, so switching to fsMDIChild throws. The scope
        // guard puts the main form back and frees lone even while the exception unwinds.
        TForm::SetMainForm(nullptr);
        auto restore = qScopeGuard([&] {
            TForm::SetMainForm(FMain);
            lone->Free();
        });
        lone->UstawFormStyle(TFormStyle::fsMDIChild);
        QFAIL("no error");
    } catch (const EVorqError& e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot create form. No MDI forms are currently active"));
    }
}

void TFormsTest::mainFormFreesItsChildrenFirst()
{
    Main();
    auto* child = TVorqForm::Create<TChild>(nullptr);
    Q_UNUSED(child);
    HookLog().clear();
    FMain->Free();
    QVERIFY(!FMain);
    QCOMPARE(TForm::MainForm(), nullptr);
    // The main form's destroy step runs first, then its MDI children are fully destroyed, then its
    // own destructor; the main-form registration is cleared as well.
    QCOMPARE(HookLog(), QStringList({"main.OnDestroy", "child.OnDestroy", "child.~", "main.~"}));
}

QTEST_MAIN(TFormsTest)
#include "vorq_forms_test.moc"
