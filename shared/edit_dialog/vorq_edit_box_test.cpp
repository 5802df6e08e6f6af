// The generic edit dialog: its result for each option and action, its size
// from the font metrics, its buttons' gaps and its remembered layout.

#include "vorq_edit_box.h"
#include "vorq_edit_box_test_support.h"

#include "vorq_custom_edit.h"
#include "vorq_dial.h"
#include "vorq_error.h"
#include "vorq_storage.h"
#include "vorq_system.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace vorq;

namespace {

// The shared driver, with the step and the dialog's result of this test.
class ModalDriver : public vorq::test::TEditBoxDriver {
public:
    using TEditBoxDriver::TEditBoxDriver;
    // Runs the shared driver with this test's step and returns what show() gave, such as
    // ShowModalnie's button number.
    int Run(const std::function<void(ModalDriver&)>& drive, const std::function<int()>& show)
    {
        int result = 0;
        // result is captured by reference and holds the show call's value once the base Run has
        // returned.
        TEditBoxDriver::Run([&](TVorqCustomEditBox*) { drive(*this); }, [&] { result = show(); });
        return result;
    }
};

void Click(QPushButton* button)
{
    // A real mouse click, so the clicked signal and ButtonClicked run as for a user.
    QTest::mouseClick(button, Qt::LeftButton);
}

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The key goes to whichever widget has focus at that moment; with no focus widget it is
    // dropped.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key(key), mods);
}

// Calls then() once ready() holds, polling from the event loop; the driver's
// deadline ends a wait that never comes to an end.
void WhenReady(QObject* context, std::function<bool()> ready, std::function<void()> then)
{
    // The timer is a child of context, so it goes with the dialog even if then() never runs.
    auto* poll = new QTimer(context);
    poll->setInterval(5);
    // Polls every 5 ms. Once ready holds the timer is stopped before then() runs, so then() runs
    // at most once.
    QObject::connect(poll, &QTimer::timeout, context, [poll, ready = std::move(ready), then = std::move(then)] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start();
}

// A subclass through which the lookups are called.
class TOwnEditBox : public TVorqEditBox {
    Q_OBJECT
public:
    using TVorqEditBox::TVorqEditBox;
};

} // namespace

class EditBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void resultForEachOptionAndAction_data();
    void resultForEachOptionAndAction();
    void enterInTheGridPressesNoButton();
    void geometryFromFontMetrics();
    void emptyCaptionHasNoPanel();
    void longCaptionIsWrapped();
    void buttonGapsStayEqual();
    void headerWidthSetStays();
    void layoutRemembered();
    void lookupsOfTheBox();
    void valueChangedForAll();
    void actionsAreShortcutsOfTheBox();
    void typedValuePostedByEveryWayOfClosing_data();
    void typedValuePostedByEveryWayOfClosing();
    void refusedValueKeepsTheDialogOpen();
    void enterOnAFocusedButtonPressesIt();
    void geometryAfterShow();

private:
    // Only made when no environment exists yet; cleanupTestCase removes it again.
    std::unique_ptr<TVorqEnvironment> FEnv;
    // In-memory storage handed to every dialog through OnGetFormStorage; layoutRemembered reads
    // the saved values back from it.
    TVorqMemStorage FStorage;
    // Title and text of each information box, joined by a bar, collected in place of a real
    // message box.
    QStringList FBoxes;
    // Counts the beeps of refused closes through the beep hook.
    int FBeeps = 0;
};

void EditBoxTest::initTestCase()
{
    // An environment set up elsewhere is reused and left in place.
    if (!VorqEnvironment) {
        FEnv = std::make_unique<TVorqEnvironment>();
        VorqEnvironment = FEnv.get();
    }
    VorqEnvironment->OnGetFormStorage = [this](TObject*) -> TObject* { return &FStorage; };
    TVorqCustomEditBox::InformationBox = [this](QWidget*, const QString& title, const QString& text) {
        FBoxes << title + QStringLiteral("|") + text;
    };
    SetVorqBeepHook([this] { ++FBeeps; });
}

void EditBoxTest::cleanupTestCase()
{
    // The hooks are cleared first, and the environment only if this test made it.
    TVorqCustomEditBox::InformationBox = nullptr;
    SetVorqBeepHook(nullptr);
    VorqEnvironment->OnGetFormStorage = nullptr;
    if (FEnv) {
        VorqEnvironment = nullptr;
        FEnv.reset();
    }
}

// ReplacedClick clicks the first button after SetOnAccept has replaced its handler.
enum Action { FirstButton, SecondButton, EscKey, CloseBox, ReplacedClick };

void EditBoxTest::resultForEachOptionAndAction_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("refusedFirst");
    // Ten rows: the five actions without options and again with veditboxNoEscExit.
    for (int options : {0, int(veditboxNoEscExit)}) {
        const bool noEsc = options != 0;
        const char* o = noEsc ? "noEscExit" : "plain";
        QTest::addRow("%s first button", o) << options << int(FirstButton) << 1 << false;
        QTest::addRow("%s second button", o) << options << int(SecondButton) << 2 << false;
        // Under veditboxNoEscExit, Esc and the close box are refused, and the step then presses
        // the second button, giving 2; otherwise they close with 0.
        QTest::addRow("%s Esc", o) << options << int(EscKey) << (noEsc ? 2 : 0) << noEsc;
        QTest::addRow("%s close box", o) << options << int(CloseBox) << (noEsc ? 2 : 0) << noEsc;
        // A replaced handler leaves the result at 1, because the number is recorded before the
        // handler runs.
        QTest::addRow("%s replaced click", o) << options << int(ReplacedClick) << 1 << false;
    }
}

void EditBoxTest::resultForEachOptionAndAction()
{
    QFETCH(int, options);
    QFETCH(int, action);
    QFETCH(int, result);
    QFETCH(bool, refusedFirst);
    FBoxes.clear();
    FBeeps = 0;
    // TVorqEditBoxPtr frees the form when the test ends unless it is gone already.
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    box->SetInfoCaption(QStringLiteral("Aplikacja: test"));
    box->EditItems().AddMaskEdit(QStringLiteral("EXE"), QStringLiteral("Plik wykonywalny"));
    box->SetOptions(options);
    int handled = 0;
    if (action == ReplacedClick)
        box->SetOnAccept([&handled](QObject*) { ++handled; });
    ModalDriver driver(box.get());
    const int shown = driver.Run(
        [&](ModalDriver& d) {
            switch (action) {
            case FirstButton:
            case ReplacedClick: Click(box->Button(0)); break;
            case SecondButton: Click(box->Button(1)); break;
            case EscKey: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
            case CloseBox: box->close(); break;
            }
            if (refusedFirst) {
                // Once the close has been refused (its box shown), the dialog stays open until a button closes it.
                WhenReady(
                    box.get(), [&] { return !FBoxes.isEmpty(); },
                    [&] {
                        // A failed Check ends the step; its message lands in the driver's
                        // Failures, which are checked after Run.
                        if (!d.Check(box->isVisible(), QStringLiteral("refused close closed the dialog")))
                            return;
                        if (!d.Check(FBoxes ==
                                         QStringList{QStringLiteral("Informacja|Musisz wybrać jeden z przycisków !!!")},
                                     QStringLiteral("no information box: ") + FBoxes.join(u';')))
                            return;
                        // The second button ends the modal loop with 2.
                        Click(box->Button(1));
                    });
            }
        },
        [&] { return box->ShowModalnie(); });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QCOMPARE(shown, result);
    // A refused close beeps exactly once; other actions never beep.
    QCOMPARE(FBeeps, refusedFirst ? 1 : 0);
    QCOMPARE(handled, action == ReplacedClick ? 1 : 0);
    // Every action, refused or not, ends with the dialog hidden.
    QVERIFY(!box->isVisible());
}

void EditBoxTest::enterInTheGridPressesNoButton()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    TVorqVerticalGridEditItem* a = box->EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
    box->EditItems().AddMaskEdit(QStringLiteral("B"), QStringLiteral("b"));
    // Create gives the two default captions, and CzyDefaultButtons is true.
    QCOMPARE(box->Button(0)->text(), QStringLiteral("&Akceptacja"));
    QCOMPARE(box->Button(1)->text(), QStringLiteral("&Rezygnacja"));
    QVERIFY(box->CzyDefaultButtons());
    ModalDriver driver(box.get());
    const bool saved = driver.Run(
        [&](ModalDriver& d) {
            if (!d.Check(a->IsEditing(), QStringLiteral("first row not edited")))
                return;
            // The two Returns move on through the grid and out of it. Neither may close the
            // dialog, since no button is a default button.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents();
            if (!d.Check(box->isVisible(), QStringLiteral("Enter closed the dialog")))
                return;
            // Out of the grid the focus is on the first button.
            if (!d.Check(QApplication::focusWidget() == box->Button(0),
                         QStringLiteral("focus not on the first button")))
                return;
            // Space presses the focused first button, so ShowDialog returns true and the typed x
            // is posted.
            QTest::keyClick(box->Button(0), Qt::Key_Space);
        },
        [&] { return int(box->ShowDialog()); });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QVERIFY(saved);
    QCOMPARE(a->AsString(), QStringLiteral("x"));
}

void EditBoxTest::geometryFromFontMetrics()
{
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    const QString caption = QStringLiteral("Aplikacja: OrdanaViewer");
    box->SetInfoCaption(caption);
    box->VertGrid()->AlignWithMargins = true;
    box->EditItems().AddMaskEdit(QStringLiteral("EXE"), QStringLiteral("Plik wykonywalny"));
    box->EditItems().AddMaskEdit(QStringLiteral("URL"), QStringLiteral("Adres aktualizacji URL"));
    box->Arrange();

    // The margins, icon size and button height from the code: 5, 7, 32 and 25.
    const int m = 5, v = 7;
    const QFontMetrics fm(box->CaptionLabel()->font());
    const int textW = fm.horizontalAdvance(caption);
    const int textH = fm.height();
    const int iconW = 32 + 2 * m;
    const int iconH = 32 + 2 * v;
    const int hdrW = box->VertGrid()->AiCalcRowHeadersWidth(true);
    int btnW = 0;
    for (int i = 0; i < 2; ++i) {
        QSize extent;
        WindowTextExtent(box->Button(i), box->Button(i)->text(), extent);
        QCOMPARE(box->Button(i)->width(), extent.width());
        btnW += extent.width();
    }
    // Two buttons have three gaps.
    btnW += 3 * m;
    // The same formula as Arrange, without its screen cap, so the expected width assumes a screen
    // wider than this.
    const int w = std::max(std::max({textW + 6 * m, hdrW + 100, btnW}), 200) + iconW;
    const int panelH = std::max(textH + 2 * v, iconH);
    // Grid height, plus the caption panel, plus the 39-pixel button panel.
    const int h = box->VertGrid()->CalcGridHeight(true) + panelH + 25 + 2 * v;
    QCOMPARE(box->width(), w);
    QCOMPARE(box->height(), h);
    QCOMPARE(box->CaptionPanel()->height(), panelH);
    QCOMPARE(box->ButtonPanel()->height(), 25 + 2 * v);
    // The form's minimum width is the button row with its gaps.
    QCOMPARE(box->minimumWidth(), btnW);
    QCOMPARE(box->HeaderWidth(), std::max(hdrW, 100));
    // The grid keeps its margins; the one-line caption is centred on the icon block.
    QCOMPARE(box->VertGrid()->geometry(),
             QRect(0, panelH, w, h - panelH - 25 - 2 * v).marginsRemoved(box->VertGrid()->Margins));
    QCOMPARE(box->CaptionLabel()->x(), iconW + m);
    QCOMPARE(box->CaptionLabel()->y(), RoundHalfEven((panelH - textH) / 2.0) - 1);
    QCOMPARE(box->Image()->pos(), QPoint(m, RoundHalfEven((panelH - 32) / 2.0)));
    // Half-way values go to the even neighbour, and -0.5 to zero.
    QCOMPARE(RoundHalfEven(2.5), 2);
    QCOMPARE(RoundHalfEven(3.5), 4);
    QCOMPARE(RoundHalfEven(-0.5), 0);
}

void EditBoxTest::emptyCaptionHasNoPanel()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    box->EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
    box->Arrange();
    QVERIFY(!box->CaptionPanel()->isVisibleTo(box.get()));
    // Without a caption only the grid and the 25 + 14 button panel count toward the height.
    QCOMPARE(box->height(), box->VertGrid()->CalcGridHeight(true) + 25 + 14);
    // The 200-pixel floor holds even without a caption.
    QVERIFY(box->width() >= 200);
}

void EditBoxTest::longCaptionIsWrapped()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    QString caption;
    // Forty words make a caption wide enough that wrapping has to split it.
    for (int i = 0; i < 40; ++i)
        caption += QStringLiteral("słowo%1 ").arg(i);
    box->SetInfoCaption(caption.trimmed());
    box->Arrange();
    QVERIFY(box->CaptionLabel()->text().count(u'\n') >= 1);
    // A wrapped caption starts at the top margin instead of being centred.
    QCOMPARE(box->CaptionLabel()->y(), box->VertMargin());
    QVERIFY(box->width() <= QGuiApplication::primaryScreen()->geometry().width());
    // Without wrapping the text stays as given.
    const TVorqEditBoxPtr plain(TVorqEditBox::Create());
    // Wrapping off leaves the text as set, and veditboxColorNormal keeps the default palette.
    plain->SetOptions(veditboxCaptionWrappingOff | veditboxColorNormal);
    plain->SetInfoCaption(QStringLiteral("a b c"));
    plain->Arrange();
    QCOMPARE(plain->CaptionLabel()->text(), QStringLiteral("a b c"));
}

void EditBoxTest::buttonGapsStayEqual()
{
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons(
        {QStringLiteral("&A"), QStringLiteral("&Bardzo długi przycisk"), QStringLiteral("&Średni")}));
    // SetWidth marks the width as set, so Arrange keeps 700.
    box->SetWidth(700);
    box->Arrange();
    box->Show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // Each resize reaches FormResize, which places the buttons again.
    for (int width : {700, 900, 640}) {
        box->resize(width, box->height());
        QCoreApplication::processEvents();
        const int gap0 = box->Button(0)->x();
        const int gap1 = box->Button(1)->x() - (box->Button(0)->x() + box->Button(0)->width());
        const int gap2 = box->Button(2)->x() - (box->Button(1)->x() + box->Button(1)->width());
        const int gap3 = box->width() - (box->Button(2)->x() + box->Button(2)->width());
        QCOMPARE(gap1, gap0);
        QCOMPARE(gap2, gap0);
        // The last gap may differ from the others by rounding of the shared free width, within 3
        // pixels.
        QVERIFY2(std::abs(gap3 - gap0) <= 3,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(gap0).arg(gap3).arg(box->width())));
        // Buttons sit on the panel's bottom: panel height less margin 7 less button height 25.
        QCOMPARE(box->Button(0)->y(), box->ButtonPanel()->height() - 7 - 25);
    }
}

void EditBoxTest::headerWidthSetStays()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    box->EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
    box->Arrange();
    // The small computed header width is raised to 100.
    QCOMPARE(box->HeaderWidth(), 100);
    box->SetHeaderWidth(60);
    box->Arrange();
    // A set header width survives the next Arrange.
    QCOMPARE(box->HeaderWidth(), 60);
}

void EditBoxTest::layoutRemembered()
{
    FStorage.Clear();
    QRect placed;
    {
        // The block ends by freeing the box, which saves its grid layout and placement under
        // section X.
        const TVorqEditBoxPtr box(TVorqEditBox::Create());
        box->EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
        box->EditItems().AddMaskEdit(QStringLiteral("B"), QStringLiteral("b"));
        // RestoreDisplay on an empty section still turns saving on for this box.
        box->RestoreDisplay(QStringLiteral("X"));
        // Row B is moved to index 0 before the layout is saved.
        box->VertGrid()->SetRowIndex(box->EditItems().EditByName(QStringLiteral("B"))->Row(), 0);
        box->SetHeaderWidth(123);
        box->SetBounds(40, 50, 420, 330);
        placed = QRect(box->Left(), box->Top(), box->Width(), box->Height());
    }
    // Both values were written to section X when the first box was freed.
    QCOMPARE(FStorage.ReadInteger(QStringLiteral("X"), QStringLiteral("-RowHeaderWidth"), 0), 123);
    QCOMPARE(FStorage.ReadString(QStringLiteral("X"), QStringLiteral("-B"), QString()), QStringLiteral(",0,1,1,-1"));
    const TVorqEditBoxPtr again(TVorqEditBox::Create());
    TVorqVerticalGridEditItem* a = again->EditItems().AddMaskEdit(QStringLiteral("A"), QStringLiteral("a"));
    again->EditItems().AddMaskEdit(QStringLiteral("B"), QStringLiteral("b"));
    again->RestoreDisplay(QStringLiteral("X"));
    // The saved order puts B first, so after the restore row A is second.
    QCOMPARE(a->Row()->Index(), 1);
    QCOMPARE(again->HeaderWidth(), 123);
    QCOMPARE(QRect(again->Left(), again->Top(), again->Width(), again->Height()), placed);
    // The restore turns on the tool popup, whose last entry resets the row layout.
    QMenu* menu = again->VertGrid()->BuildContextMenu();
    QVERIFY(menu);
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("Przywróć domyślne ustawienie wierszy"));
}

void EditBoxTest::lookupsOfTheBox()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    QVERIFY(TVorqEditBox::GetVertGridEditBox(box->VertGrid()) == box.get());
    QVERIFY(TVorqEditBox::GetControlEditBox(box->Button(0), true) == box.get());
    QVERIFY(TVorqCustomEditBox::SenderToEditBox(box->VertGrid(), true) == box.get());
    QObject plain;
    QWidget lonely;
    // Runs f and gives the EVorqError message, or an empty string if nothing is thrown.
    auto errorOf = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const EVorqError& e) {
            return e.Message();
        }
        return QString();
    };
    // Each failing case has its own reason before the suffix naming the class the call went
    // through.
    QCOMPARE(errorOf([&] { TVorqCustomEditBox::SenderToEditBox(nullptr, true); }),
             QStringLiteral("Sender=nil - SenderToEditBox-TVorqCustomEditBox"));
    QCOMPARE(errorOf([&] { TVorqCustomEditBox::SenderToEditBox(&lonely, true); }),
             QStringLiteral("No box form - SenderToEditBox-TVorqCustomEditBox"));
    QCOMPARE(errorOf([&] { TVorqCustomEditBox::SenderToEditBox(&plain, true); }),
             QStringLiteral("Sender.Classname=QObject - SenderToEditBox-TVorqCustomEditBox"));
    // Without ACzyRaise a non-widget sender gives null.
    QVERIFY(TVorqCustomEditBox::SenderToEditBox(&plain, false) == nullptr);
    QCOMPARE(errorOf([&] { TVorqEditBox::GetControlEditBox(nullptr, true); }),
             QStringLiteral("Nie udało się zidentyfikować GetControlEditBox TVorqEditBox nil"));
    QVERIFY(TVorqEditBox::GetControlEditBox(&plain, false) == nullptr);
    // An object of the dialog that is no widget is found up the object tree.
    TVorqAction* action = box->AddAction(QStringLiteral("actX"), QStringLiteral("X"), nullptr, 0, -1);
    QVERIFY(TVorqEditBox::GetControlEditBox(action, true) == box.get());
    QVERIFY(TVorqEditBox::GetControlEditBox(
                box->EditItems().AddMaskEdit(QStringLiteral("R"), QStringLiteral("r"))->Row()->Grid(), true) ==
            box.get());
    // The messages name the class the call was made through.
    QCOMPARE(errorOf([&] { TVorqEditBox::GetControlEditBox<TOwnEditBox>(&plain, true); }),
             QStringLiteral("Nie udało się zidentyfikować GetControlEditBox TOwnEditBox QObject"));
    QCOMPARE(errorOf([&] { TVorqCustomEditBox::SenderToEditBox<TOwnEditBox>(nullptr, true); }),
             QStringLiteral("Sender=nil - SenderToEditBox-TOwnEditBox"));
    // A grid with no edit box above it; in this message the class name follows with no space.
    TVorqCxVerticalGrid grid;
    grid.setObjectName(QStringLiteral("G"));
    QCOMPARE(errorOf([&] { TVorqEditBox::GetVertGridEditBox(&grid); }),
             QStringLiteral("Nie udało się zidentyfikować GetVertGridEditBoxTVorqEditBox G"));
    QCOMPARE(errorOf([&] { TVorqEditBox::GetVertGridEditBox<TOwnEditBox>(&grid); }),
             QStringLiteral("Nie udało się zidentyfikować GetVertGridEditBoxTOwnEditBox G"));
    // OnAccept and OnCancel need their buttons.
    const TVorqEditBoxPtr one(TVorqEditBox::CreateWithButtons({QStringLiteral("&OK")}));
    // A one-button box has no index 1, so OnCancel throws the Button index error.
    QCOMPARE(errorOf([&] { one->OnCancel(); }), QStringLiteral("List index out of bounds (1)"));
}

void EditBoxTest::valueChangedForAll()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    QStringList seen;
    for (const char* name : {"A", "B"}) {
        TVorqVerticalGridEditItem* item = box->EditItems().AddMaskEdit(QString::fromLatin1(name), QStringLiteral("x"));
        // Each value is the lower-case name, so the handler records name plus value: Aa and Bb.
        item->SetValue(Variant(QString::fromLatin1(name).toLower()));
    }
    // C gets no handler and must be skipped.
    box->EditItems().AddMaskEdit(QStringLiteral("C"), QStringLiteral("c"));
    for (int i = 0; i < 2; ++i)
        box->EditItems().Items(i)->SetOnEditItemValueChanged(
            [&seen](TVorqVerticalGridEditItem* item, const Variant& value) { seen << item->Name() + value.AsText(); });
    box->EditItemValueChangedForAll();
    QCOMPARE(seen, (QStringList{QStringLiteral("Aa"), QStringLiteral("Bb")}));
}

void EditBoxTest::actionsAreShortcutsOfTheBox()
{
    const TVorqEditBoxPtr box(TVorqEditBox::Create());
    int runs = 0;
    TVorqAction* action = box->AddAction(
        QStringLiteral("actSzukaj"), QStringLiteral("Szukaj"), [&runs](QObject*) { ++runs; }, TShortCut(scCtrl | 'F'),
        3);
    // The second action reuses the list made by the first AddAction.
    TVorqAction* second = box->AddAction(QStringLiteral("actDrugi"), QStringLiteral("Drugi"), nullptr, 0, -1);
    QCOMPARE(action->Name(), QStringLiteral("actSzukaj"));
    QCOMPARE(action->Caption(), QStringLiteral("Szukaj"));
    QCOMPARE(int(action->ShortCut()), int(scCtrl | 'F'));
    QCOMPARE(action->ImageIndex(), 3);
    QVERIFY(action->ActionList() != nullptr);
    QVERIFY(action->ActionList() == second->ActionList());
    // trigger runs the wrapper, which has no edit to post here and then calls the handler once.
    action->trigger();
    QCOMPARE(runs, 1);
}

enum Closing { Mnemonic, ActionShortCut, OwnClickHandler, CloseBoxClosing };

void EditBoxTest::typedValuePostedByEveryWayOfClosing_data()
{
    QTest::addColumn<int>("closing");
    QTest::addColumn<int>("result");
    // Alt+Z is the mnemonic of the first caption and presses button 1.
    QTest::newRow("mnemonic Alt+Z") << int(Mnemonic) << 1;
    QTest::newRow("action shortcut") << int(ActionShortCut) << 0; // no button was pressed
    QTest::newRow("button's own click handler") << int(OwnClickHandler) << 1;
    QTest::newRow("close box") << int(CloseBoxClosing) << 0;
}

void EditBoxTest::typedValuePostedByEveryWayOfClosing()
{
    QFETCH(int, closing);
    QFETCH(int, result);
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    TVorqVerticalGridEditItem* url = box->EditItems().AddMaskEdit(QStringLiteral("URL"), QStringLiteral("Adres"));
    url->SetValue(Variant("http://127.0.0.1/old.7z"));
    // What the code that runs on closing sees.
    QString seen;
    // The action closes with modal result 1 itself, but ShowModalnie returns FBtnResult, which no
    // button set, so the shortcut row expects 0.
    box->AddAction(
        QStringLiteral("actSave"), QStringLiteral("Zapisz"),
        [&](QObject*) {
            seen = url->AsString();
            box->SetModalResult(1);
        },
        TShortCut(scCtrl | 'S'), -1);
    if (closing == OwnClickHandler)
        box->SetOnAccept([&](QObject*) { seen = url->AsString(); });
    ModalDriver driver(box.get());
    const int shown = driver.Run(
        [&](ModalDriver& d) {
            if (!d.Check(url->IsEditing(), QStringLiteral("the row is not being edited")))
                return;
            // The typed text is still unposted when each way of closing begins.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("http://127.0.0.1/new.7z"));
            switch (closing) {
            case Mnemonic: Key(Qt::Key_Z, Qt::AltModifier); break;
            case ActionShortCut: Key(Qt::Key_S, Qt::ControlModifier); break;
            case OwnClickHandler: QTest::mouseClick(box->Button(0), Qt::LeftButton); break;
            case CloseBoxClosing: box->close(); break;
            }
        },
        [&] { return box->ShowModalnie(); });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QCOMPARE(shown, result);
    // Every way of closing leaves the new value posted in the item.
    QCOMPARE(url->AsString(), QStringLiteral("http://127.0.0.1/new.7z"));
    if (closing == ActionShortCut || closing == OwnClickHandler)
        QCOMPARE(seen, QStringLiteral("http://127.0.0.1/new.7z"));
}

void EditBoxTest::refusedValueKeepsTheDialogOpen()
{
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    TVorqVerticalGridEditItem* url = box->EditItems().AddMaskEdit(QStringLiteral("URL"), QStringLiteral("Adres"));
    // A value not starting with http gets an error, so posting it is refused.
    url->SetOnEditItemValidate([](TVorqVerticalGridEditItem*, const Variant& value, QString& error) {
        if (!value.AsText().startsWith(QStringLiteral("http")))
            error = QStringLiteral("Adres musi zaczynać się od http");
    });
    QStringList errors;
    // Edit errors are collected here instead of shown.
    box->VertGrid()->OnEditError = [&](const QString& message) { errors << message; };
    ModalDriver driver(box.get());
    const int shown = driver.Run(
        [&](ModalDriver& d) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ftp://x"));
            // The refused post stops the click before any number is recorded.
            Key(Qt::Key_Z, Qt::AltModifier);
            // The refusal is shown once; then the dialog is still open with the editor on the row.
            WhenReady(
                box.get(), [&] { return !errors.isEmpty(); },
                [&] {
                    if (!d.Check(errors == QStringList{QStringLiteral("Adres musi zaczynać się od http")},
                                 QStringLiteral("messages: ") + errors.join(u';')) ||
                        !d.Check(box->isVisible(), QStringLiteral("the refused value closed the dialog")) ||
                        !d.Check(box->BtnResult() == 0, QStringLiteral("the button counted as pressed")) ||
                        !d.Check(url->IsEditing(), QStringLiteral("the editor was not kept")))
                        return;
                    // Corrected, the same key closes it.
                    for (int i = 0; i < 7; ++i)
                        Key(Qt::Key_Backspace);
                    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("http://127.0.0.1/a.7z"));
                    Key(Qt::Key_Z, Qt::AltModifier);
                });
        },
        [&] { return box->ShowModalnie(); });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    // The corrected value lets the same mnemonic close with 1.
    QCOMPARE(shown, 1);
    QCOMPARE(url->AsString(), QStringLiteral("http://127.0.0.1/a.7z"));
}

void EditBoxTest::enterOnAFocusedButtonPressesIt()
{
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    TVorqVerticalGridEditItem* exe = box->EditItems().AddMaskEdit(QStringLiteral("EXE"), QStringLiteral("Plik"));
    ModalDriver driver(box.get());
    const int shown = driver.Run(
        [&](ModalDriver& d) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/opt/x"));
            // Enter on the last row leaves the grid for the first button, which shows its focus cue.
            Key(Qt::Key_Return);
            if (!d.Check(QApplication::focusWidget() == box->Button(0),
                         QStringLiteral("focus not on the first button")))
                return;
            // The style option tells whether the button draws a keyboard focus cue.
            QStyleOptionButton option;
            option.initFrom(box->Button(0));
            if (!d.Check((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange),
                         QStringLiteral("the focused button shows no focus cue")))
                return;
            // Enter on the focused second button presses it.
            Key(Qt::Key_Tab);
            if (!d.Check(QApplication::focusWidget() == box->Button(1),
                         QStringLiteral("focus not on the second button")))
                return;
            // FormKeyDown clicks the focused second button, so the result is 2.
            Key(Qt::Key_Return);
        },
        [&] { return box->ShowModalnie(); });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QCOMPARE(shown, 2);
    // Leaving the grid by Enter has posted the typed path.
    QCOMPARE(exe->AsString(), QStringLiteral("/opt/x"));
}

void EditBoxTest::geometryAfterShow()
{
    const TVorqEditBoxPtr box(TVorqEditBox::CreateWithButtons({QStringLiteral("&Zapisz"), QStringLiteral("&Anuluj")}));
    box->SetCaption(QStringLiteral("Automatyczne aktualizacje"));
    box->VertGrid()->AlignWithMargins = true;
    box->SetInfoCaption(QStringLiteral("Aplikacja: OrdanaViewer"));
    // Desktop centring lets the test compare the frame centre with the screen's available area.
    box->SetOptions(veditboxPosDesktopCenter);
    box->EditItems().AddMaskEdit(QStringLiteral("EXE"), QStringLiteral("Plik wykonywalny"));
    box->EditItems().AddMaskEdit(QStringLiteral("URL"), QStringLiteral("Adres aktualizacji URL"));
    const QFontMetrics fm(box->VertGrid()->font());
    // Top-level rows without children have no indent: the widest caption plus its margins.
    const int hdrW = fm.horizontalAdvance(QStringLiteral("Adres aktualizacji URL")) + 6;
    QCOMPARE(box->VertGrid()->AiCalcRowHeadersWidth(true), hdrW);
    box->Arrange();
    // The size Arrange gave must survive showing.
    const QSize arranged = box->size();
    ModalDriver driver(box.get());
    driver.Run(
        [&](ModalDriver& d) {
            const QRect client = box->rect();
            const QRect grid = box->VertGrid()->geometry();
            const QRect buttons = box->ButtonPanel()->geometry();
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            const QPoint centre = box->frameGeometry().center();
            const bool ok = d.Check(box->size() == arranged, QStringLiteral("size changed on show")) &&
                d.Check(box->HeaderWidth() == std::max(hdrW, 100), QStringLiteral("header width")) &&
                d.Check(box->CaptionPanel()->geometry().bottom() < grid.top(),
                        QStringLiteral("caption over the grid")) &&
                d.Check(grid.bottom() < buttons.top(), QStringLiteral("grid over the buttons")) &&
                d.Check(buttons.bottom() == client.bottom(), QStringLiteral("buttons not at the bottom")) &&
                d.Check(box->VertGrid()->AiCalcRowsHeight(true) <= box->VertGrid()->viewport()->height(),
                        QStringLiteral("rows cut off")) &&
                d.Check(std::abs(centre.x() - screen.center().x()) <= 1 &&
                            std::abs(centre.y() - screen.center().y()) <= 1,
                        QStringLiteral("not centred on the desktop: %1,%2 in %3,%4 %5x%6 frame %7x%8")
                            .arg(centre.x())
                            .arg(centre.y())
                            .arg(screen.x())
                            .arg(screen.y())
                            .arg(screen.width())
                            .arg(screen.height())
                            .arg(box->frameGeometry().width())
                            .arg(box->frameGeometry().height()));
            // Button geometry is relative to the button panel, so it is moved by the panel's
            // top-left before the check.
            for (int i = 0; ok && i < box->ButtonCount(); ++i)
                if (!d.Check(client.contains(box->Button(i)->geometry().translated(buttons.topLeft())),
                             QStringLiteral("button outside the dialog")))
                    return;
            // Esc closes the dialog only after every check passed.
            if (ok)
                Key(Qt::Key_Escape);
        },
        [&] { return box->ShowModalnie(); });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
}

QTEST_MAIN(EditBoxTest)
#include "vorq_edit_box_test.moc"
