// The base form's services: action shortcuts and their configurator rows,
// automatic hot keys, the MDI child's system menu with its maximize area, and
// focus moves.

#include "vorq_forms_test_support.h"

#include "vorq_hot_keys.h"
#include "vorq_konfigurator.h"
#include "vorq_mdi_sub_window.h"
#include "vorq_shortcut_list.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace vorq;
using namespace vorq::test;

namespace {

// A shortcut value built from the scCtrl flag combined with the character code.
constexpr TShortCut kCtrlS = scCtrl | 'S';
constexpr TShortCut kF2 = 0x71;
constexpr TShortCut kF5 = 0x74;

// Actions on one list; the stored shortcuts come from a memory storage.
class TFrmActions : public TLogForm {
    Q_OBJECT

public:
    // The create parameter must be null or point to a TVorqMemStorage. Plain is a bare QAction put
    // on the same list, and shortCutRules shows that it gets no recorded default.
    explicit TFrmActions(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        Stored = static_cast<TVorqMemStorage*>(ACreateParam);
        Actions = new TVorqActionList(this);
        Save = AddAction(QStringLiteral("actSave"), QStringLiteral("&Zapisz"), kCtrlS);
        Print = AddAction(QStringLiteral("actPrint"), QStringLiteral("&Drukuj"), 0);
        Plain = new QAction(this);
        Plain->setObjectName(QStringLiteral("actPlain"));
        Actions->AddAction(Plain);
        ShortCutService = true;
    }

    // Creates an action owned by the form and puts it on Actions. Its OnExecute appends the
    // action's name to Executed, so a case can see which action ran.
    TVorqAction* AddAction(const QString& name, const QString& caption, TShortCut shortCut)
    {
        auto* action = new TVorqAction(this);
        action->SetName(name);
        action->SetCaption(caption);
        action->SetShortCut(shortCut);
        action->SetActionList(Actions);
        // The name is captured by value, so the lambda does not depend on the argument after
        // AddAction returns.
        action->OnExecute = [this, name](QObject*) { Executed.append(name); };
        return action;
    }

    TVorqMemStorage* Stored = nullptr;
    TVorqActionList* Actions = nullptr;
    TVorqAction* Save = nullptr;
    TVorqAction* Print = nullptr;
    QAction* Plain = nullptr;
    QStringList Executed;
    QString StoredHint; // hint of the stored entries

protected:
    // The base list is loaded first, then the entries of section SKROTY are read over it. Every
    // item then gets StoredHint, and shortCutRules shows that an action with a blank hint takes
    // it.
    void LoadShortCuts(TVorqShortCutList& AShortCutList) override
    {
        TVorqForm::LoadShortCuts(AShortCutList);
        // With no memory storage, for example in configuratorRows, only the base list is used.
        if (!Stored)
            return;
        AShortCutList.ReadShortCuts(*Stored, QStringLiteral("SKROTY"), true);
        for (int i = 0; i < AShortCutList.Count(); ++i)
            AShortCutList.ShortCutItemAt(i)->Hint = StoredHint;
    }
};

// Hot keys with reserved characters of its own.
class TFrmHotKeys : public TLogForm {
    Q_OBJECT

public:
    using TLogForm::TLogForm;
    QString Reserved;
    QList<QPushButton*> Buttons;

protected:
    // hotKeyTable sets Z here, and Zapisz then gets Z&apisz even though no key was handed out yet.
    QString GetReservedHotKeys() override { return Reserved; }
    // Rewrites the text of every push button in the container, passing an empty old caption so
    // that each button is treated as new.
    void ApplyHotKeys(QWidget* AContainer, const QString&) override
    {
        for (QPushButton* button : AContainer->findChildren<QPushButton*>())
            button->setText(AutoSetHotKey(QString(), button->text()));
    }
};

class TFrmMain : public TLogMainForm {
    Q_OBJECT

public:
    using TLogMainForm::TLogMainForm;
};

constexpr quint16 VK_RETURN = 0x0D;
constexpr quint16 VK_SHIFT = 0x10;

// The virtual-key codes the key callback was given, in order.
QList<quint16>& SeenKeys()
{
    // A function-local static shared by every case, so it is cleared before each use.
    static QList<quint16> keys;
    return keys;
}

// Enter moves the focus; "A" becomes "B", "C" is swallowed, everything else passes.
bool MoveOnEnter(QWidget*, quint16& AKey, Qt::KeyboardModifiers AShift, bool& ADirection)
{
    // The key is recorded before it is changed, so SeenKeys holds the codes as they arrived.
    SeenKeys().append(AKey);
    if (AKey == 'A')
        AKey = 'B';
    else if (AKey == 'C')
        AKey = 0;
    // Returning false lets the key go on, possibly changed; only Return is taken.
    if (AKey != VK_RETURN)
        return false;
    // Forward unless Shift is held, so Shift+Return moves from e2 back to e1.
    ADirection = !(AShift & Qt::ShiftModifier);
    return true;
}

QRect Bounds(const TForm* form)
{
    return QRect(form->Left(), form->Top(), form->Width(), form->Height());
}

} // namespace

class TFormServicesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The main form is shown and exposed before any case, since the MDI children below open
        // inside it.
        TForm::SetMainForm(TVorqForm::Create<TFrmMain>(nullptr));
        TForm::MainForm()->Show();
        QVERIFY(QTest::qWaitForWindowExposed(TForm::MainForm()));
    }
    void cleanupTestCase() { TForm::MainForm()->Free(); }

    void storedShortCutFiresItsActionThroughAKey()
    {
        TVorqMemStorage stored;
        // Written under the lower-case key actsave, yet it reaches actSave, so the lookup ignores
        // case.
        stored.WriteInteger("SKROTY", "actsave", kF2);
        auto* form = TVorqForm::CreateWithParam<TFrmActions>(nullptr, &stored);
        QCOMPARE(form->Save->ShortCut(), kF2);
        // The stored value updates both the form-level ShortCut and the QAction's own key
        // sequence.
        QCOMPARE(form->Save->shortcut(), QKeySequence(Qt::Key_F2));
        form->Show();
        form->activateWindow();
        // Key clicks go to the active window, so the case waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(form, Qt::Key_F2);
        // Ctrl+S no longer fires, so only the F2 press ran the action, once.
        QCOMPARE(form->Executed, QStringList({"actSave"}));
        // The design shortcut was recorded as the default.
        int index = -1;
        QVERIFY(form->DefaultActionShortCuts().Find(QStringLiteral("ACTSAVE"), index));
        // The default is recorded under the upper-case name ACTSAVE, with the design value Ctrl+S.
        QCOMPARE(form->DefaultActionShortCuts().ShortCutAt(index), kCtrlS);
        form->Free();
    }

    void shortCutRules()
    {
        TVorqMemStorage stored;
        auto* form = TVorqForm::CreateWithParam<TFrmActions>(nullptr, &stored);
        // No stored entry: the design shortcut, on every run.
        form->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts);
        QCOMPARE(form->Save->ShortCut(), kCtrlS);
        QCOMPARE(form->Print->ShortCut(), TShortCut(0));
        // Save and Print are counted; Plain is a bare QAction and is not.
        QCOMPARE(form->DefaultActionShortCuts().Count(), 2); // the plain QAction takes no part

        // Stored 0: no shortcut; the blank hint takes the entry's.
        stored.WriteInteger("SKROTY", "actSave", 0);
        form->StoredHint = QStringLiteral("Zapis dokumentu");
        // A hint of only spaces counts as blank, so the stored entry's hint replaces it.
        form->Save->SetHint(QStringLiteral("  "));
        form->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts);
        QCOMPARE(form->Save->ShortCut(), TShortCut(0));
        QCOMPARE(form->Save->Hint(), QStringLiteral("Zapis dokumentu"));

        // The stored entry goes: back to the recorded default.
        stored.DeleteKey("SKROTY", "actSave");
        form->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts);
        QCOMPARE(form->Save->ShortCut(), kCtrlS);
        // The look-and-feel notice changes nothing.
        form->Save->SetShortCut(kF5);
        form->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvLookFeelChanged);
        QCOMPARE(form->Save->ShortCut(), kF5);

        // A list added later takes part, without defaults of its own.
        auto* late = new TVorqActionList(form);
        auto* extra = new TVorqAction(form);
        extra->SetName(QStringLiteral("actExtra"));
        extra->SetShortCut(kF5);
        extra->SetActionList(late);
        stored.WriteInteger("SKROTY", "actExtra", kF2);
        form->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts);
        QCOMPARE(extra->ShortCut(), kF2);
        int index = -1;
        QVERIFY(!form->DefaultActionShortCuts().Find(QStringLiteral("actExtra"), index));
        // A list that goes leaves the registration.
        QCOMPARE(form->KonfActionLists().size(), 2);
        // Deleting the list takes it out of the registration.
        delete late;
        QCOMPARE(form->KonfActionLists().size(), 1);
        form->Free();
    }

    void actionListsFollowTheirForm()
    {
        TVorqMemStorage stored;
        auto* form = TVorqForm::CreateWithParam<TFrmActions>(nullptr, &stored);
        auto* other = TVorqForm::CreateWithParam<TFrmActions>(nullptr, &stored);
        TVorqActionList* list = form->Actions;
        // Taken out of the form: no longer registered, and its actions keep what they have.
        list->setParent(nullptr);
        QVERIFY(!form->KonfActionLists().contains(list));
        stored.WriteInteger("SKROTY", "actSave", kF2);
        form->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts);
        QCOMPARE(form->Save->ShortCut(), kCtrlS);
        // Put into another form: registered there, once.
        list->setParent(other);
        QCOMPARE(other->KonfActionLists().count(list), 1);
        other->FormaNotify(TVorqFormNotifyEvent::dvorqFrmNotifyEvSetShortCuts);
        QCOMPARE(form->Save->ShortCut(), kF2);
        // And back, which leaves the other form.
        list->setParent(form);
        QVERIFY(!other->KonfActionLists().contains(list));
        QCOMPARE(form->KonfActionLists().count(list), 1);
        form->Free();
        other->Free();
    }

    void configuratorRows()
    {
        // No memory storage, so only the base list is loaded.
        auto* form = TVorqForm::CreateWithParam<TFrmActions>(nullptr, nullptr);
        form->Print->SetShortCut(kF2);
        TVorqSimpleShortCutList defaults;
        defaults.SetSorted(true);
        defaults.AddShortCut(QStringLiteral("actPrint"), kF2);
        defaults.AddShortCut(QStringLiteral("actSave"), 0);
        auto* other = new TVorqActionList(form);
        auto* bare = new TVorqAction(form);
        bare->SetName(QStringLiteral("actBare"));
        bare->SetActionList(other);
        TVorqShortCutKonfigurator konf;
        konf.ShortCutSection = QStringLiteral("SKROTY");
        // Each row's last pick-list entry comes from the defaults list passed in, not from the
        // action: actSave has Ctrl+S itself but shows its default 0 as Brak.
        TVorqForm::FillUniwShortCutKonfigurator(konf, form->KonfActionLists(), defaults);

        QCOMPARE(konf.AvailableShortCuts().Count(), 109);
        QCOMPARE(konf.Count(), 3);
        struct TRow {
            QString key, opis, last;
        };
        const TRow rows[] = {{"actSave", "Zapisz", "Domyślny (Brak)"},
                             {"actPrint", "Drukuj", "Domyślny (F2)"},
                             {"actBare", "actBare", "Domyślny"}};
        for (int i = 0; i < 3; ++i) {
            const TVorqIniKonfiguratorItem* row = konf.IniItems(i);
            QCOMPARE(row->Section, QStringLiteral("SKROTY"));
            QCOMPARE(row->Key, rows[i].key);
            QCOMPARE(row->Opis, rows[i].opis);
            QCOMPARE(row->ItemType, vkonfiTypShortCut);
            QCOMPARE(row->EditorType, vigcEdComboBox);
            QCOMPARE(row->PickList.Count(), 109);
            QCOMPARE(row->PickList.Strings(0), QStringLiteral("Ctrl+A"));
            QCOMPARE(row->PickList.Strings(107), QStringLiteral("Brak"));
            QCOMPARE(row->PickList.Strings(108), rows[i].last);
            QCOMPARE(row->PickList.Objects(108), konf.AvailableShortCuts().ShortCutItemAt(108));
        }
        form->Free();
    }

    void hotKeyTable()
    {
        auto* form = TVorqForm::Create<TFrmHotKeys>(nullptr);
        struct TStep {
            const char* oldCaption;
            const char* newCaption;
            const char* result;
            const char* keys;
        };
        const TStep steps[] = {
            {"", "Zapisz", "&Zapisz", "Z"},
            {"", "Zamknij", "Z&amknij", "ZA"},
            {"", "&Anuluj", "A&nuluj", "ZAN"},
            {"", "żółć", "żółć", "ZAN"},
            {"", "---", "---", "ZAN"},
            {"&Zapisz", "Zapisz zmiany", "&Zapisz zmiany", "ZAN"},
            {"&Save", "&Save", "&Save", "ZAN"},
            {"&Zapisz", "Koniec", "&Koniec", "ANK"},
            // Only the marking "&" goes; "&&" stays a literal "&".
            {"", "&Anuluj && wyjdź", "An&uluj && wyjdź", "ANKU"},
            {"", "R&&D", "&R&&D", "ANKUR"},
        };
        for (const TStep& step : steps) {
            // The keys column is AutoHotKeys after each call. Zapisz takes Z, so Zamknij gets its
            // next letter a; &Anuluj has its taken A moved to n.
            QCOMPARE(form->AutoSetHotKey(QString::fromUtf8(step.oldCaption), QString::fromUtf8(step.newCaption)),
                     QString::fromUtf8(step.result));
            // The change from &Zapisz to Koniec gives up Z and takes K, giving ANK. The && in R&&D
            // stays literal, and R is marked.
            QCOMPARE(form->AutoHotKeys(), QString::fromLatin1(step.keys));
        }
        // Handed out anew: the keys given before may be given again.
        auto* save = new QPushButton(QStringLiteral("Zapisz"), form);
        auto* close = new QPushButton(QStringLiteral("Zamknij"), form);
        for (int run = 0; run < 2; ++run) {
            // Each run starts the set anew, so both runs end with exactly ZA.
            form->AutoSetHotKeys();
            QCOMPARE(save->text(), QStringLiteral("&Zapisz"));
            QCOMPARE(close->text(), QStringLiteral("Z&amknij"));
            QCOMPARE(form->AutoHotKeys(), QStringLiteral("ZA"));
        }
        delete save;
        delete close;
        form->AutoSetHotKeys();
        // With no buttons left, handing out anew leaves no keys taken.
        QCOMPARE(form->AutoHotKeys(), QString());
        form->Reserved = QStringLiteral("Z");
        QCOMPARE(form->AutoSetHotKey(QString(), QStringLiteral("Zapisz")), QStringLiteral("Z&apisz"));
        form->Free();

        // Of several marks the last one counts, as the class library reads a caption.
        QCOMPARE(GetHotkey(QString::fromUtf8("&Zapisz i &wyjdź")), QChar(u'w'));
        QCOMPARE(StripHotkey(QString::fromUtf8("&Zapisz i &wyjdź")), QString::fromUtf8("Zapisz i wyjdź"));
        QCOMPARE(GetHotkey(QStringLiteral("&a &&b &c&&")), QChar(u'c'));
        QCOMPARE(StripHotkey(QStringLiteral("&a &&b &c&&")), QStringLiteral("a &&b c&&"));
        auto* marks = TVorqForm::Create<TFrmHotKeys>(nullptr);
        // Only the last mark of a caption is kept; the key is stored upper case, as W.
        QCOMPARE(marks->AutoSetHotKey(QString(), QString::fromUtf8("&Zapisz i &wyjdź")),
                 QString::fromUtf8("Zapisz i &wyjdź"));
        QCOMPARE(marks->AutoHotKeys(), QStringLiteral("W"));
        QCOMPARE(marks->AutoSetHotKey(QString::fromUtf8("Zapisz i &wyjdź"), QString::fromUtf8("&Wyjdź")),
                 QString::fromUtf8("&Wyjdź"));
        // The first mark is dropped and Z, the last one, is taken, giving WZ.
        QCOMPARE(marks->AutoSetHotKey(QString(), QString::fromUtf8("&Wróć i &Zapisz")),
                 QString::fromUtf8("Wróć i &Zapisz"));
        QCOMPARE(marks->AutoHotKeys(), QStringLiteral("WZ"));
        marks->Free();

        QCOMPARE(GetHotkey(QStringLiteral("a&&b")), QChar());
        // Three ampersands read as a literal && followed by a mark on b. A lone trailing & is left
        // as it is.
        QCOMPARE(GetHotkey(QStringLiteral("a&&&b")), QChar(u'b'));
        QCOMPARE(StripHotkey(QStringLiteral("a&&&b")), QStringLiteral("a&&b"));
        QCOMPARE(StripHotkey(QStringLiteral("end&")), QStringLiteral("end&"));
    }

    void sysMenuItemRecord()
    {
        TVorqSystemMenuItemRecord record;
        record.Enabled = false;
        // Enabled was set false first, so this shows that Init turns it on. The 100-character
        // caption is cut to 80.
        TVorqForm::InitSysMenuItemRecord(record, 0xE000, QString(100, u'ż'));
        QCOMPARE(record.Caption.size(), 80);
        QCOMPARE(record.Caption.at(0), char(0xBF)); // ż in Windows-1250
        QCOMPARE(record.Command, 0xE000);
        QVERIFY(record.Enabled && !record.SubMenu);
    }

    void maximizeAreaThroughTheSystemMenu()
    {
        auto* form = TVorqForm::Create<TLogForm>(nullptr);
        form->MaximizeArea = QRect(0, 0, 500, 400);
        form->UstawFormStyle(TFormStyle::fsMDIChild);
        form->Show();
        form->UpdateSystemMenu();
        TVorqMDISubWindow* sub = form->SubWindow();
        QMenu* menu = sub->systemMenu();
        QAction* restore = sub->FindSystemMenuItem(SC_VORQ_RESTORE);
        QVERIFY(restore);
        auto restoreEnabled = [&] {
            // The item's enabled state is read after aboutToShow is emitted, as the menu does when
            // it opens.
            emit menu->aboutToShow();
            return restore->isEnabled();
        };
        form->SetBounds(30, 40, 200, 150);
        QVERIFY(!restoreEnabled());

        // Maximizing into the area sets the bounds to 0, 0, 500, 400 while the window state stays
        // normal. Restore is enabled only while the form fills the area.
        sub->FindSystemMenuItem(SC_MAXIMIZE)->trigger();
        QCOMPARE(Bounds(form), QRect(0, 0, 500, 400));
        QCOMPARE(form->WindowState(), TWindowState::wsNormal);
        QVERIFY(restoreEnabled());
        restore->trigger();
        QCOMPARE(Bounds(form), QRect(30, 40, 200, 150));
        QVERIFY(!restoreEnabled());

        // The title bar's maximize is the maximize command: it toggles.
        sub->showMaximized();
        QCOMPARE(Bounds(form), QRect(0, 0, 500, 400));
        QCOMPARE(form->WindowState(), TWindowState::wsNormal);
        sub->showMaximized();
        QCOMPARE(Bounds(form), QRect(30, 40, 200, 150));

        // Minimized: Restore acts.
        form->SetWindowState(TWindowState::wsMinimized);
        QVERIFY(restoreEnabled());
        restore->trigger();
        QCOMPARE(form->WindowState(), TWindowState::wsNormal);
        QCOMPARE(Bounds(form), QRect(30, 40, 200, 150));
        form->Free();
    }

    void restoreItemWithoutMaximizeArea()
    {
        auto* form = TVorqForm::Create<TLogForm>(nullptr);
        form->UstawFormStyle(TFormStyle::fsMDIChild);
        form->Show();
        form->UpdateSystemMenu();
        TVorqMDISubWindow* sub = form->SubWindow();
        QAction* restore = sub->FindSystemMenuItem(SC_VORQ_RESTORE);
        QVERIFY(restore);
        auto restoreEnabled = [&] {
            emit sub->systemMenu()->aboutToShow();
            return restore->isEnabled();
        };
        QVERIFY(!restoreEnabled());
        // The platform's maximize; the form's own Restore then is the ordinary restore.
        sub->showMaximized();
        QCOMPARE(form->WindowState(), TWindowState::wsMaximized);
        QVERIFY(restoreEnabled());
        restore->trigger();
        QCOMPARE(form->WindowState(), TWindowState::wsNormal);
        form->SetWindowState(TWindowState::wsMinimized);
        QVERIFY(restoreEnabled());
        restore->trigger();
        QCOMPARE(form->WindowState(), TWindowState::wsNormal);
        form->Free();
    }

    void systemMenuIsSetUpAgainForANewWindow()
    {
        auto* form = TVorqForm::Create<TLogForm>(nullptr);
        // Made an MDI child after its create step: the first sub-window gets the item too.
        HookLog().clear();
        form->UstawFormStyle(TFormStyle::fsMDIChild);
        // HookLog shows a single UpdateSystemMenu call. The new sub-window has the form's restore
        // item instead of the platform's SC_RESTORE.
        QCOMPARE(HookLog(), QStringList({"form.UpdateSystemMenu"}));
        QVERIFY(form->SubWindow()->FindSystemMenuItem(SC_VORQ_RESTORE));
        QVERIFY(!form->SubWindow()->FindSystemMenuItem(SC_RESTORE));
        form->UstawFormStyle(TFormStyle::fsNormal);
        HookLog().clear();
        form->UstawFormStyle(TFormStyle::fsMDIChild);
        QCOMPARE(HookLog(), QStringList({"form.UpdateSystemMenu"}));
        QVERIFY(form->SubWindow()->FindSystemMenuItem(SC_VORQ_RESTORE));
        // After the second setup the recreate flag is cleared again.
        QVERIFY(!(form->VorqFormState() & dvorqFrmStateRecreateSysMenu));
        form->Free();
    }

    void focusMoves()
    {
        // Runs once as a top-level form and once as an MDI child beside another child.
        for (bool mdi : {false, true}) {
            auto* form = TVorqForm::Create<TLogForm>(nullptr);
            auto* layout = new QVBoxLayout(form);
            auto* e1 = new QLineEdit(form);
            auto* e2 = new QLineEdit(form);
            auto* group = new QGroupBox(form);
            auto* inner = new QVBoxLayout(group);
            auto* e3 = new QLineEdit(group);
            auto* e4 = new QLineEdit(group);
            for (QWidget* w : {static_cast<QWidget*>(e1), static_cast<QWidget*>(e2), static_cast<QWidget*>(group)})
                layout->addWidget(w);
            inner->addWidget(e3);
            inner->addWidget(e4);
            TLogForm* neighbour = nullptr;
            if (mdi) {
                // Another child's widgets lie on the same focus chain: never in this form's order.
                neighbour = TVorqForm::Create<TLogForm>(nullptr);
                new QLineEdit(neighbour);
                neighbour->UstawFormStyle(TFormStyle::fsMDIChild);
                neighbour->Show();
                form->UstawFormStyle(TFormStyle::fsMDIChild);
            }
            form->Show();
            QWidget* window = form->window();
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(form->TabOrderList(), QList<QWidget*>({e1, e2, group, e3, e4}));
            QCOMPARE(form->WhatIsNextControl(e1, true, true), e2);
            QCOMPARE(form->WhatIsNextControl(e2, true, true), e3);
            QCOMPARE(form->WhatIsNextControl(e4, true, true), e1);
            // With the third argument true the group box is skipped, and both directions wrap: e4
            // goes to e1, and backward from e1 gives e4.
            QCOMPARE(form->WhatIsNextControl(e1, false, true), e4);
            // With it false, the group box itself follows e2, and the step after the box wraps to
            // e1.
            QCOMPARE(form->WhatIsNextControl(e2, true, false), group);
            QCOMPARE(form->WhatIsNextControl(group, true, false), e1);
            e2->setEnabled(false);
            // A disabled control is skipped: e1 goes straight to e3.
            QCOMPARE(form->WhatIsNextControl(e1, true, true), e3);
            e2->setEnabled(true);

            form->FocusToFirstInParent(group);
            QCOMPARE(form->AiActiveControl(), e3);
            form->FocusToNextControl(e3, true, true);
            QCOMPARE(form->AiActiveControl(), e4);

            // The key callback gets virtual-key codes, moves the focus and takes the key.
            form->OnKeyMoveFocus = MoveOnEnter;
            form->SetAiActiveControl(e1);
            SeenKeys().clear();
            QTest::keyClick(e1, Qt::Key_Return);
            QCOMPARE(form->AiActiveControl(), e2);
            QTest::keyClick(e2, Qt::Key_Return, Qt::ShiftModifier);
            QCOMPARE(form->AiActiveControl(), e1);
            // Shift+Return also delivers the Shift key's own code, so three codes arrive for two
            // clicks.
            QCOMPARE(SeenKeys(), QList<quint16>({VK_RETURN, VK_SHIFT, VK_RETURN}));
            // A key it changes reaches the control in its place; one it clears reaches nothing.
            QTest::keyClick(e1, Qt::Key_A);
            QTest::keyClick(e1, Qt::Key_C);
            QTest::keyClick(e1, Qt::Key_D);
            // A became b, C reached nothing, and D passed as d. The focus stayed on e1 because
            // these keys return false.
            QCOMPARE(e1->text(), QStringLiteral("bd"));
            QCOMPARE(SeenKeys().mid(3), QList<quint16>({'A', 'C', 'D'}));
            QCOMPARE(form->AiActiveControl(), e1);
            e1->clear();

            // The form's own Enabled flag is what counts, not the main form's.
            TForm::MainForm()->SetEnabled(false);
            QVERIFY(form->Enabled());
            TForm::MainForm()->SetEnabled(true);
            form->Free();
            // The neighbour is freed after the form, since it exists only in the MDI run.
            if (neighbour)
                neighbour->Free();
        }
    }

    void keyPreviewSeesKeysOfTheControls()
    {
        auto* form = TVorqForm::Create<TLogForm>(nullptr);
        auto* edit = new QLineEdit(form);
        QStringList seen;
        // The handler gets the key by reference, and setting it to 0 clears the key.
        form->OnKeyDown = [&seen](QObject*, int& key, Qt::KeyboardModifiers) {
            seen.append(QString::number(key));
            if (key == Qt::Key_Escape)
                key = 0;
        };
        form->Show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_B);
        QTest::keyClick(edit, Qt::Key_Escape); // left by the edit, handed up
        QVERIFY(seen.isEmpty());               // no key preview
        form->SetKeyPreview(true);
        QTest::keyClick(edit, Qt::Key_C);
        QTest::keyClick(edit, Qt::Key_Escape);
        // With key preview on, the handler also sees keys the edit takes itself, such as C.
        QCOMPARE(seen, QStringList({QString::number(Qt::Key_C), QString::number(Qt::Key_Escape)}));
        // The handler saw C first but did not clear it, so the edit still typed it.
        QCOMPARE(edit->text(), QStringLiteral("bc"));
        form->Free();
    }
};

QTEST_MAIN(TFormServicesTest)
#include "vorq_form_services_test.moc"
