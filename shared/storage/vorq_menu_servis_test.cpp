/*
 * Qt Test suite for the menu service. It checks menu captions after scripted adds, deletes and
 * renames, the rule that the owner is a menu, freeing of the service and its actions with the
 * menu, enabling and click handling, synchronous delivery of form notifications, and a click
 * handler that removes its own entry. A Receiver widget records the notifications it gets.
 */
#include "vorq_menu_servis.h"

#include "vorq_error.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <array>
#include <stdexcept>

using namespace vorq;

namespace {

// Joins the texts of all menu actions with '|'; the separator shows as "-".
QString Captions(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* a : menu.actions())
        texts << a->text();
    return texts.join(u'|');
}

// Records the form notifications it receives.
class Receiver : public QWidget {
    Q_OBJECT
public:
    // Records sender, code and WParam before the optional throw, so a failing handler's
    // notification is still counted. Returning true marks the event handled.
    bool event(QEvent* e) override
    {
        if (e->type() == TVorqMenuServisEvent::EventType) {
            auto* m = static_cast<TVorqMenuServisEvent*>(e);
            sender = m->Sender();
            codes << m->Code();
            wParam = m->WParam;
            if (throwing)
                throw std::runtime_error("handler failed");
            return true;
        }
        return QWidget::event(e);
    }
    QObject* sender = nullptr;
    QList<int> codes;
    qintptr wParam = 0;
    bool throwing = false;
};

} // namespace

class MenuServisTest : public QObject {
    Q_OBJECT
private slots:
    void captionsAfterAddsDeletesAndRenames_data();
    void captionsAfterAddsDeletesAndRenames();
    void ownerMustBeAMenu();
    void serviceGoesWithItsMenu();
    void enableAndClick();
    void notificationIsSentSynchronously();
    void clickHandlerMayRemoveItsOwnEntry();
};

void MenuServisTest::captionsAfterAddsDeletesAndRenames_data()
{
    // Steps: "+name@n" adds object n, "-n" deletes object n ("-0" the null
    // object), "=name@n" renames object n's entry.
    QTest::addColumn<bool>("separator");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("captions");
    QTest::newRow("first add brings the separator") << true << QStringList{"+Faktura@1"} << "-|Faktura";
    QTest::newRow("separator goes with the last entry") << true << QStringList{"+Faktura@1", "-1"} << "";
    QTest::newRow("equal names are numbered")
        << true << QStringList{"+Faktura@1", "+Faktura@2", "+Faktura@3"} << "-|Faktura|Faktura (2)|Faktura (3)";
    // Worked example: three numbered Faktura entries; deleting object 1 renumbers the other two as
    // Faktura and Faktura (2).
    QTest::newRow("deleting the first closes the gap")
        << true << QStringList{"+Faktura@1", "+Faktura@2", "+Faktura@3", "-1"} << "-|Faktura|Faktura (2)";
    QTest::newRow("names differing in case are apart")
        << true << QStringList{"+faktura@1", "+Faktura@2"} << "-|faktura|Faktura";
    QTest::newRow("renamed entry joins its new name")
        << true << QStringList{"+Faktura@1", "+Faktura@2", "=Zlecenie@2", "+Zlecenie@3"}
        << "-|Faktura|Zlecenie|Zlecenie (2)";
    QTest::newRow("entries keeping the old name keep their captions")
        << true << QStringList{"+Faktura@1", "+Faktura@2", "+Faktura@3", "=Zlecenie@1"}
        << "-|Zlecenie|Faktura (2)|Faktura (3)";
    QTest::newRow("unknown objects are ignored") << true << QStringList{"+Faktura@1", "-2", "=X@3"} << "-|Faktura";
    QTest::newRow("a later add after the separator went") << true << QStringList{"+A@1", "-1", "+B@2"} << "-|B";
    QTest::newRow("no separator when switched off") << false << QStringList{"+A@1", "+B@2", "-1"} << "B";
    // Without a separator, the null object's entry N is the first with no object, so "-0" removes
    // it.
    QTest::newRow("null object found without separator") << false << QStringList{"+N@0", "+A@1", "-0"} << "A";
    // Here the separator and N both have no object, and the separator comes first, so "-0" removes
    // the separator and N stays.
    QTest::newRow("null object behind the separator stays") << true << QStringList{"+A@1", "+N@0", "-0"} << "A|N";
}

void MenuServisTest::captionsAfterAddsDeletesAndRenames()
{
    QFETCH(bool, separator);
    QFETCH(QStringList, steps);
    QFETCH(QString, captions);
    // Object "0" stands for null; other digits index the array, whose objects outlive the menu.
    std::array<QObject, 4> objects;
    auto object = [&](const QString& n) -> QObject* { return n == u"0" ? nullptr : &objects[n.toUInt()]; };
    QMenu menu;
    // Parented to the menu, so the menu frees it at the end of the test.
    auto* servis = new TVorqMenuServis(&menu);
    servis->LineSeparator = separator;
    for (const QString& step : steps) {
        const QString body = step.mid(1);
        const QString name = body.section(u'@', 0, 0);
        const QString n = body.section(u'@', 1, 1);
        switch (step[0].unicode()) {
        case u'+': servis->AddMenuItem(name, object(n), TNotifyEvent()); break;
        // A delete step has no '@', so the whole body is the object index.
        case u'-': servis->DelMenuItem(object(body)); break;
        case u'=': servis->ChangeMenuItem(name, object(n)); break;
        }
    }
    QCOMPARE(Captions(menu), captions);
    // Every entry has exactly one action in the menu, and the menu holds no others.
    QCOMPARE(servis->EntryCount(), int(menu.actions().size()));
    // The leading action is a real separator exactly when its caption is "-".
    if (!menu.actions().isEmpty())
        QCOMPARE(menu.actions().first()->isSeparator(), menu.actions().first()->text() == u"-");
}

void MenuServisTest::ownerMustBeAMenu()
{
    QWidget notAMenu;
    // A non-menu widget and a null owner raise the same message.
    for (QObject* owner : {static_cast<QObject*>(&notAMenu), static_cast<QObject*>(nullptr)}) {
        QString message;
        try {
            TVorqMenuServis servis(owner);
        } catch (const EVorqError& e) {
            message = e.Message();
        }
        QCOMPARE(message, QStringLiteral("Nieprawidłowy Owner<>TMenuItem:TVorqMenuServis"));
    }
    // No service object was left parented to the rejected widget.
    QVERIFY(notAMenu.children().isEmpty());
}

void MenuServisTest::serviceGoesWithItsMenu()
{
    // On the heap so it can be deleted mid-test; its own item stays ahead of the service's
    // separator and entry.
    auto* menu = new QMenu;
    menu->addAction(QStringLiteral("Own item"));
    QPointer<TVorqMenuServis> servis = new TVorqMenuServis(menu);
    QObject form;
    servis->AddMenuItem(QStringLiteral("Faktura"), &form, TNotifyEvent());
    QPointer<QAction> entry = menu->actions().last();
    QCOMPARE(Captions(*menu), QStringLiteral("Own item|-|Faktura"));
    // Deleting the menu frees its child service, whose entries delete their actions; both
    // QPointers then read null.
    delete menu;
    QVERIFY(servis.isNull());
    QVERIFY(entry.isNull());
}

void MenuServisTest::enableAndClick()
{
    QMenu menu;
    auto* servis = new TVorqMenuServis(&menu);
    QWidget form;
    QObject other;
    QObject* clicked = nullptr;
    servis->AddMenuItem(QStringLiteral("Okno"), &form, [&](QObject* sender) {
        clicked = sender;
        servis->DefaultOnClickMenuItem(sender);
    });
    servis->AddMenuItem(QStringLiteral("Inne"), &other, TNotifyEvent());
    // Index 0 is the separator, 1 is "Okno" and 2 is "Inne".
    QAction* action = menu.actions().at(1);
    servis->EnableMenuItem(false, &form);
    QVERIFY(!action->isEnabled());
    servis->EnableMenuItem(true, &form);
    QVERIFY(action->isEnabled());
    QCOMPARE(servis->GetObjectByMenuItem(action), &form);
    QCOMPARE(servis->GetObjectByMenuItem(&other), nullptr);
    QVERIFY(!form.isVisible());
    // trigger calls the handler at once, with the action as sender, and DefaultOnClickMenuItem
    // shows the widget.
    action->trigger();
    QCOMPARE(clicked, action);
    QVERIFY(form.isVisible());
    // A null sender matches no entry, so nothing is shown either.
    servis->DefaultOnClickMenuItem(menu.actions().at(2)); // not a form: nothing happens
    servis->DefaultOnClickMenuItem(nullptr);
}

void MenuServisTest::notificationIsSentSynchronously()
{
    QObject sender;
    SetApplicationMainForm(nullptr);
    // With no destination and no main form, the call returns without sending anything.
    TVorqCustomMenuServis::MenuServisProc(&sender, MENUSERVIS_FORM_CREATED, nullptr); // nowhere to go

    Receiver target, mainForm;
    TVorqCustomMenuServis::MenuServisProc(&sender, MENUSERVIS_FORM_CREATED, &target);
    QCOMPARE(target.codes, QList<int>{1});
    QCOMPARE(target.sender, &sender);
    QCOMPARE(target.wParam, reinterpret_cast<qintptr>(&sender));

    SetApplicationMainForm(&mainForm);
    TVorqCustomMenuServis::MenuServisProc(&sender, MENUSERVIS_MDI_DIALOG_OPENED);
    TVorqCustomMenuServis::MenuServisProc(&sender, MENUSERVIS_MDI_DIALOG_CLOSED);
    QCOMPARE(mainForm.codes, (QList<int>{4, 5}));

    mainForm.throwing = true;
    // The throwing handler still records code 2, and the exception does not leave MenuServisProc.
    TVorqCustomMenuServis::MenuServisProc(&sender, MENUSERVIS_FORM_DESTROYING);
    QCOMPARE(mainForm.codes, (QList<int>{4, 5, 2}));
    SetApplicationMainForm(nullptr);
    {
        Receiver gone;
        SetApplicationMainForm(&gone);
    }
    // The main form was destroyed at the end of the block, so the weak pointer reads null.
    QCOMPARE(ApplicationMainForm(), nullptr);
}

void MenuServisTest::clickHandlerMayRemoveItsOwnEntry()
{
    QMenu menu;
    auto* servis = new TVorqMenuServis(&menu);
    QObject form;
    // The handler deletes its own entry while the action's triggered signal is being handled.
    servis->AddMenuItem(QStringLiteral("Okno"), &form, [&](QObject*) { servis->DelMenuItem(&form); });
    QPointer<QAction> action = menu.actions().at(1);
    action->trigger();
    // The action is freed, and since the separator was then the only entry, it went too, leaving
    // the menu empty.
    QVERIFY(action.isNull());
    QCOMPARE(Captions(menu), QString());
}

QTEST_MAIN(MenuServisTest)
#include "vorq_menu_servis_test.moc"
