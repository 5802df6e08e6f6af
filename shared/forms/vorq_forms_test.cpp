// The base form's life steps, close actions, modal loop and MDI-dialog chain.

#include "vorq_forms_test_support.h"

#include "vorq_mdi_sub_window.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QtTest>

using namespace vorq;
using namespace vorq::test;

namespace {

class TMainForm : public TLogForm {
    Q_OBJECT

public:
    explicit TMainForm(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        setObjectName(QStringLiteral("main"));
        SetFormStyle(TFormStyle::fsMDIForm);
        resize(800, 600);
    }
};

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
    explicit TChild(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        setObjectName(QStringLiteral("child"));
        SetFormStyle(TFormStyle::fsMDIChild);
    }
};

template <class T = TLogForm>
T* MakeNamed(const QString& name, QObject* owner = nullptr)
{
    T* form = TVorqForm::Create<T>(owner);
    form->setObjectName(name);
    return form;
}

} // namespace

class TFormsTest : public QObject {
    Q_OBJECT

private:
    QPointer<TMainForm> FMain;

    TMainForm* Main()
    {
        if (!FMain) {
            FMain = TVorqForm::Create<TMainForm>(nullptr);
            TForm::SetMainForm(FMain);
            FMain->Show();
        }
        return FMain;
    }

private slots:
    void init() { HookLog().clear(); }
    void cleanupTestCase()
    {
        if (FMain)
            FMain->Free();
    }

    void plainFormRunsItsStepsInOrder()
    {
        auto* form = TVorqForm::Create<TLogForm>(nullptr);
        QCOMPARE(HookLog(), QStringList({"form.BeforeFormCreate", "form.OnCreate", "form.AfterFormCreate",
                                         "form.UpdateSystemMenu"}));
        QVERIFY(!form->IsFormCreateStan());
        HookLog().clear();
        form->Free();
        QCOMPARE(HookLog(), QStringList({"form.OnDestroy", "form.~"}));
    }

    void createParamIsKeptUntilTheEndOfTheCreateStep()
    {
        int marker = 0;
        auto* form = TVorqForm::CreateWithParam<TParamForm>(nullptr, &marker);
        QCOMPARE(form->Seen, static_cast<void*>(&marker));
        QCOMPARE(form->ParamOnCreate(), nullptr);
        form->Free();
    }

    void deferredReleaseRunsTheDestroyStepFirst()
    {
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
        QVERIFY(owned->parent() == nullptr); // the owner is no Qt parent
        HookLog().clear();
        owner->Free();
        QVERIFY(!owned);
        QCOMPARE(HookLog(), QStringList({"owner.OnDestroy", "owned.OnDestroy", "owned.~", "owner.~"}));
    }

    void mdiChildLivesInItsOwnSubWindow()
    {
        Main();
        HookLog().clear();
        auto* child = TVorqForm::Create<TChild>(nullptr);
        QCOMPARE(HookLog(), QStringList({"child.BeforeFormCreate", "child.OnCreate", "child.AfterFormCreate",
                                         "child.UpdateSystemMenu"}));
        QVERIFY(child->Visible());
        QPointer<TVorqMDISubWindow> sub = child->SubWindow();
        QVERIFY(sub);
        QCOMPARE(child->parentWidget(), sub.data());
        QCOMPARE(Main()->MDIChildCount(), 1);
        // The restore item carries the form's own command.
        QVERIFY(sub->FindSystemMenuItem(SC_VORQ_RESTORE));
        QVERIFY(!sub->FindSystemMenuItem(SC_RESTORE));
        HookLog().clear();
        child->Free();
        QVERIFY(!sub);
        QCOMPARE(Main()->MDIArea()->subWindowList().size(), 0);
        QCOMPARE(HookLog(), QStringList({"child.OnDestroy", "child.~"}));
    }

    void directDeletionTakesTheSubWindowToo()
    {
        auto* child = MakeNamed(QStringLiteral("child"));
        child->UstawFormStyle(TFormStyle::fsMDIChild);
        QPointer<TVorqMDISubWindow> sub = child->SubWindow();
        QCOMPARE(Main()->MDIArea()->subWindowList().size(), 1);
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
        QVERIFY(!parent->Enabled());
        QCOMPARE(parent->MDIDialogChildForm(), dialog);
        QCOMPARE(dialog->MDIDialogParentForm(), parent);
        dialog->setObjectName(QStringLiteral("dialog"));
        dialog->UstawFormStyle(TFormStyle::fsMDIChild);
        QVERIFY(!dialog->Visible()); // shown only by its caller
        QCOMPARE(dialog->Position(), TPosition::poDesigned);
        dialog->Show();
        HookLog().clear();
        dialog->Close(); // not modal: freed
        QTRY_COMPARE(HookLog().size(), 4);
        QCOMPARE(HookLog(), QStringList({"dialog.OnDestroy", "parent.OnEndChildDialog(dialog)",
                                         "dialog.ChildDialogEnded", "dialog.~"}));
        QVERIFY(parent->Enabled());
        parent->Free();
    }

    void mdiDialogWhoseParentIsFreedFirst()
    {
        auto* parent = MakeNamed(QStringLiteral("parent"));
        auto* stranger = MakeNamed(QStringLiteral("stranger"));
        // The dialog is owned by another form, so it outlives its parent.
        auto* dialog = MakeNamed(QStringLiteral("dialog"), stranger);
        parent->ApplyMDIDialog(dialog);
        HookLog().clear();
        parent->Free();
        QCOMPARE(HookLog(), QStringList({"parent.OnDestroy", "dialog.ChildDialogEnded", "parent.~"}));
        QCOMPARE(dialog->DialogDataForm(), nullptr);
        QCOMPARE(dialog->MDIDialogParentForm(), nullptr);
        HookLog().clear();
        stranger->Free();
        QCOMPARE(HookLog(), QStringList({"stranger.OnDestroy", "dialog.OnDestroy", "dialog.~", "stranger.~"}));
    }

    void ownedDialogGoesWithItsParent()
    {
        auto* parent = MakeNamed(QStringLiteral("parent"));
        QPointer<TLogForm> dialog = parent->CreateMDIDialog<TLogForm>(nullptr);
        dialog->setObjectName(QStringLiteral("dialog"));
        HookLog().clear();
        parent->Free();
        QVERIFY(!dialog);
        QCOMPARE(HookLog(), QStringList({"parent.OnDestroy", "dialog.ChildDialogEnded", "dialog.OnDestroy",
                                         "dialog.~", "parent.~"}));
    }
};

QTEST_MAIN(TFormsTest)
#include "vorq_forms_test.moc"
