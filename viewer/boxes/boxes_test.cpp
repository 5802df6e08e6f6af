/*
 * Checks the suite's message box and progress box. For the message box: its pure layout rule with
 * fixed text sizes, the box taking that layout, icons, button numbers, Esc, the time-out and the
 * no-Esc reminder. For the progress box: widths, rows, gaps, updates by element name, user stop
 * and modal showing, plus text wrapping. Modal boxes are answered by a TModalDriver callback that
 * acts on each modal window it is handed. TFixedMeasure gives every text an exact size, so
 * geometries can be compared to the pixel.
 */
#include "fixed_layout_check.h"
#include "modal_driver_test_support.h"
#include "vorq_mbox.h"
#include "vorq_mbox_layout.h"
#include "vorq_pbox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vorq;
using vorq::test::ButtonNamed;
using vorq::test::TModalDriver;

namespace {
// Every character 7 pixels wide and 13 high in labels, 6 wide in buttons.
class TFixedMeasure : public TVorqTextMeasure {
public:
    // Labels measure 7 per character and 13 high, buttons 6 per character, matching the sizes
    // layoutRules feeds in by hand.
    QSize LineExtent(const QFont&, const QString& line) const override { return QSize(7 * int(line.size()), 13); }
    QSize WindowExtent(QWidget*, const QString& text) const override { return QSize(6 * int(text.size()), 13); }
};
} // namespace

class BoxesTest : public QObject {
    Q_OBJECT
private slots:
    void layoutRules_data();
    void layoutRules();
    void nearestGoesToEven();
    void boxTakesTheLayout();
    void firstIconWins();
    void buttonNumbersAndEsc_data();
    void buttonNumbersAndEsc();
    void shownBoxesKeepTextsApart();
    void timeOutCountsDownAndCloses();
    void noEscExitKeepsTheBoxOpen();
    void noEscExitOutlastsTheTimeOut();

    void progressBoxWidthFromLabels();
    void progressBoxButtonRows();
    void progressBoxRowsAndGaps();
    void progressBoxUpdatesByName();
    void progressBoxUserStop();
    void progressBoxModalnie();
    void wrapTextToString();
};

// Traced from the rows: a short text still gives a 200-wide client with a margin of 5, so the
// panel is 190 wide. A button is its text width plus 10 and is 25 high, so OK (2 * 6 = 12) is 22
// wide, centred at (200 - 22) / 2 = 89. The height is 5 + 23 + 10 + 25 + 10 = 73. Two 28-wide
// buttons in 310 get the gap (310 - 56) / 3 ≈ 84.7, placed at 85 and 85 + 28 + 85 = 198.
void BoxesTest::layoutRules_data()
{
    // Each row gives the icon size, the lines of text and the button captions, with the client,
    // panel, label and button rectangles expected from them.
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QRect>("panel");
    QTest::addColumn<QRect>("label");
    QTest::addColumn<QList<QRect>>("buttonRects");

    // A short line is 200 wide; one button centred by the gap rule.
    QTest::newRow("short line, OK") << QSize() << QStringList{"Hi"} << QStringList{"OK"} << QSize(200, 73)
                                    << QRect(5, 5, 190, 23) << QRect(5, 4, 178, 13)
                                    << QList<QRect>{QRect(89, 38, 22, 25)};
    // The icon adds 42 to the width and lifts the panel to the icon's height.
    QTest::newRow("icon") << QSize(32, 32) << QStringList{"Hi"} << QStringList{"OK"} << QSize(242, 92)
                          << QRect(5, 5, 232, 42) << QRect(47, 13, 178, 13) << QList<QRect>{QRect(110, 57, 22, 25)};
    // No buttons: no button row, the panel centred vertically.
    QTest::newRow("no buttons") << QSize() << QStringList{"Hi", "there"} << QStringList{} << QSize(200, 46)
                                << QRect(5, 5, 190, 36) << QRect(5, 4, 178, 26) << QList<QRect>{};
    // A wide text sets the width: 40 characters * 7 + 6 * 5.
    QTest::newRow("wide text") << QSize() << QStringList{QString(40, 'x')} << QStringList{"Tak", "Nie"}
                               << QSize(310, 73) << QRect(5, 5, 300, 23) << QRect(5, 4, 288, 13)
                               << QList<QRect>{QRect(85, 38, 28, 25), QRect(198, 38, 28, 25)};
    // Buttons wider than the text: B = 3 * 70 + 4 * 5 = 230, the gap is m.
    QTest::newRow("wide buttons") << QSize() << QStringList{"a"}
                                  << QStringList{QString(10, 'b'), QString(10, 'c'), QString(10, 'd')} << QSize(230, 73)
                                  << QRect(5, 5, 220, 23) << QRect(5, 4, 208, 13)
                                  << QList<QRect>{QRect(5, 38, 70, 25), QRect(80, 38, 70, 25), QRect(155, 38, 70, 25)};
}

void BoxesTest::layoutRules()
{
    QFETCH(QSize, image);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, buttons);
    // The input is built with the same per-character sizes as TFixedMeasure, so ArrangeMBoxLayout
    // is tested apart from any widget.
    TVorqMBoxLayoutInput in;
    in.ImageSize = image;
    for (const QString& l : lines)
        in.LineSizes.append(QSize(7 * int(l.size()), 13));
    for (const QString& b : buttons)
        in.ButtonTextWidths.append(6 * int(b.size()));
    const TVorqMBoxLayout out = ArrangeMBoxLayout(in);
    QTEST(out.Client, "client");
    QTEST(out.Panel, "panel");
    QTEST(out.Label, "label");
    QTEST(out.Buttons, "buttonRects");
    // The icon's place is derived rather than tabled: x is 5, and y centres it in the panel
    // through NearestEven, e.g. (42 - 32) / 2 = 5 for the icon row.
    if (!image.isEmpty())
        QCOMPARE(out.Image, QRect(5, NearestEven((out.Panel.height() - 32) / 2.0), 32, 32));
}

void BoxesTest::nearestGoesToEven()
{
    // Halves go to the even neighbour: 14.5 to 14, 15.5 to 16, -0.5 to 0; other values round as
    // usual.
    QCOMPARE(NearestEven(14.5), 14);
    QCOMPARE(NearestEven(15.5), 16);
    QCOMPARE(NearestEven(-0.5), 0);
    QCOMPARE(NearestEven(2.4), 2);
}

void BoxesTest::boxTakesTheLayout()
{
    TFixedMeasure measure;
    TVorqMBox box(nullptr, &measure);
    // Same text, icon and button count as the layout's icon row, so the box must come out at 242
    // by 92.
    box.Setup("Hi", "Tytuł", 0, vmboxIcoInfo | vmboxPosDesktopCenter, {"OK", "Anuluj"});
    box.Arrange();
    QCOMPARE(box.windowTitle(), QString("Tytuł"));
    QCOMPARE(box.Buttons().size(), 2);
    // Buttons are named Button1, Button2 and so on, in caption order.
    QCOMPARE(box.Buttons()[0]->objectName(), QString("Button1"));
    QCOMPARE(box.Buttons()[1]->objectName(), QString("Button2"));
    QCOMPARE(box.size(), QSize(242, 92));
    QCOMPARE(box.Panel()->geometry(), QRect(5, 5, 232, 42));
    // The label and image sit inside the panel's one-pixel border.
    QCOMPARE(box.TextLabel()->geometry(), QRect(48, 14, 178, 13));
    QCOMPARE(box.Image()->geometry(), QRect(6, 6, 32, 32));
    QCOMPARE(box.Buttons()[0]->geometry().size(), QSize(22, 25));
    // Anuluj has 6 characters: 6 * 6 + 10 = 46 wide.
    QCOMPARE(box.Buttons()[1]->geometry().size(), QSize(46, 25));
    // A time-out of 0 leaves the count-down timer stopped.
    QVERIFY(!box.Timer()->isActive());
}

void BoxesTest::firstIconWins()
{
    TVorqMBox box;
    box.Setup("x", "t", 0, vmboxIcoError | vmboxIcoAsk, {});
    // With both the error and the ask flag set, the icon recorded in the image's vorqIcon property
    // is ask; with no icon flag, the image has no pixmap.
    QCOMPARE(box.Image()->property("vorqIcon").toInt(), int(vmboxIcoAsk));
    TVorqMBox plain;
    plain.Setup("x", "t", 0, {}, {});
    QVERIFY(plain.Image()->pixmap().isNull());
}

void BoxesTest::buttonNumbersAndEsc_data()
{
    QTest::addColumn<QString>("press"); // caption, or "Esc", or "close"
    QTest::addColumn<int>("result");
    QTest::newRow("first") << "Tak" << 1;
    QTest::newRow("third") << "Anuluj" << 3;
    QTest::newRow("Esc") << "Esc" << 0;
    QTest::newRow("close") << "close" << 0;
}

void BoxesTest::buttonNumbersAndEsc()
{
    QFETCH(QString, press);
    // Esc is sent to the Nie button rather than the box, and must still end the box with 0.
    TModalDriver driver([&](QWidget* w) {
        if (press == "Esc")
            QTest::keyClick(ButtonNamed(w, "Nie"), Qt::Key_Escape);
        else if (press == "close")
            w->close();
        else
            ButtonNamed(w, press)->click();
        return true;
    });
    // The result counts buttons from 1 in caption order, so Anuluj gives 3; Esc and closing the
    // window give 0.
    const int result = ShowMBox("Pytanie?", {"Tak", "Nie", "Anuluj"}, "Pytanie", vmboxIcoAsk);
    QTEST(result, "result");
    // Exactly one modal window was handed to the driver.
    QCOMPARE(driver.Handled(), 1);
}

void BoxesTest::shownBoxesKeepTextsApart()
{
    // The download's end and a two-line question, as the viewer shows them.
    QStringList problems;
    TModalDriver driver([&](QWidget* w) {
        // These boxes get no TFixedMeasure, so the check runs on the sizes the boxes take when
        // shown.
        problems << vorq::test::FixedLayoutProblems(w);
        w->close();
        return true;
    });
    ShowMBox("Plik dane-z-bardzo-dluga-nazwa.bin został pobrany na dysk.",
             {"Pokaż w Explorerze", "Otwórz plik", "Zamknij"}, "Zakończono pobieranie.", vmboxIcoInfo);
    // A \r in the text splits the question into two lines.
    ShowMBox("Pierwszy wiersz pytania\rDrugi, dłuższy wiersz pytania?", {"Tak", "Nie", "Anuluj"}, "Pytanie",
             vmboxIcoAsk);
    QCOMPARE(driver.Handled(), 2);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));

    // The progress box is checked the same way once its window is exposed.
    TVorqPBox box(nullptr);
    box.AddLabel("Etykieta")->setText("Trwa przetwarzanie danych...");
    box.AddProgressBar("Pasek");
    box.AddButton("Przerwij");
    box.AddButton("Pomiń");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QStringList boxProblems = vorq::test::FixedLayoutProblems(&box);
    QVERIFY2(boxProblems.isEmpty(), qPrintable(boxProblems.join("; ")));
}

void BoxesTest::timeOutCountsDownAndCloses()
{
    TVorqMBox box;
    box.Setup("Zamknie się sam", "Tytuł", 3, {}, {"OK"});
    box.Arrange();
    QVERIFY(box.Timer()->isActive());
    // Arrange started the timer; the interval is then cut to 5 ms, so the three seconds pass as
    // three quick ticks.
    box.Timer()->setInterval(5);
    QStringList titles{box.windowTitle()};
    connect(&box, &QWidget::windowTitleChanged, this, [&](const QString& t) { titles.append(t); });
    box.exec();
    // Each tick lowers the count and shows it in the title; at 0 the box closes itself with result
    // 0 and TimeOut 0.
    QCOMPARE(titles, (QStringList{"Tytuł", "Tytuł (2 sec)", "Tytuł (1 sec)", "Tytuł (0 sec)"}));
    QCOMPARE(box.Wynik(), 0);
    QCOMPARE(box.TimeOut(), 0);
}

void BoxesTest::noEscExitKeepsTheBoxOpen()
{
    // The driver is handed each modal window in turn. Step 0 is the box itself, answered with Esc;
    // step 1 is the reminder that Esc opens under vmboxNoEscExit, closed with its OK.
    int step = 0;
    QString reminder;
    TModalDriver driver([&](QWidget* w) {
        if (step == 0) {
            ++step;
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (step == 1) {
            ++step;
            reminder = w->windowTitle() + "|" + w->findChild<QLabel*>()->text();
            ButtonNamed(w, "OK")->click();
        }
        return true;
    });
    TVorqMBox box;
    box.Setup("Wybierz", "Wybór", 0, vmboxNoEscExit, {"Jeden", "Dwa"});
    box.Arrange();
    QTimer poll;
    // Once the reminder is gone and the box is the active modal window again, the poll clicks Dwa,
    // which proves the box stayed open after the Esc and ends it with 2.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (step == 2 && QApplication::activeModalWidget() == &box) {
            ++step;
            ButtonNamed(&box, "Dwa")->click();
        }
    });
    poll.start(10);
    box.exec();
    QCOMPARE(reminder, QString("Informacja|Musisz wybrać jeden z przycisków !!!"));
    QCOMPARE(box.Wynik(), 2);
}

void BoxesTest::noEscExitOutlastsTheTimeOut()
{
    bool reminded = false;
    TVorqMBox box;
    // The driver returns false for the box itself and clicks OK on any other modal window, which
    // here is the reminder.
    TModalDriver driver([&](QWidget* w) {
        if (w == &box)
            return false;
        reminded = true;
        ButtonNamed(w, "OK")->click();
        return true;
    });
    box.Setup("Wybierz", "Wybór", 2, vmboxNoEscExit, {"Jeden"});
    box.Arrange();
    // Two seconds at 5 ms a tick run out quickly; under vmboxNoEscExit, running out shows the
    // reminder instead of closing the box.
    box.Timer()->setInterval(5);
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        // After the reminder, the box must still be visible with its timer stopped, and only a
        // button ends it: Jeden gives 1.
        if (reminded && QApplication::activeModalWidget() == &box) {
            QVERIFY(box.isVisible());
            QVERIFY(!box.Timer()->isActive());
            ButtonNamed(&box, "Jeden")->click();
        }
    });
    poll.start(10);
    box.exec();
    QVERIFY(reminded);
    QCOMPARE(box.Wynik(), 1);
}

void BoxesTest::progressBoxWidthFromLabels()
{
    TFixedMeasure measure;
    TVorqPBox box(nullptr, &measure);
    // AutoWidthToLabelText sizes the box from the longest label line; the \r splits abc from
    // defgh, so the longest line is 5 * 7 = 35.
    box.AutoWidthToLabelText = true;
    box.AddLabel("Opis");
    box.SetLabel("abc\rdefgh", "Opis");
    box.Arrange();
    // Longest line 5 * 7, plus 3, plus twice the spacing of 10.
    QCOMPARE(box.width(), 35 + 3 + 20);
    // One element: the height grows by 3 (10 * 2 + 26 = 46, then 49).
    QCOMPARE(box.height(), 49);

    TVorqPBox wide(nullptr, &measure);
    wide.AutoWidthToLabelText = true;
    wide.AddLabel("Opis");
    // A 2000-character line (14000 wide) is cut down to the primary screen's width.
    wide.SetLabel(QString(2000, 'w'));
    wide.Arrange();
    QCOMPARE(wide.width(), QGuiApplication::primaryScreen()->geometry().width());
}

void BoxesTest::progressBoxButtonRows()
{
    TFixedMeasure measure;
    TVorqPBox row(nullptr, &measure);
    // Buttons added one after another share a row and are named Button1, Button2 and so on, in the
    // order added.
    QPushButton* a = row.AddButton("aaaa");
    QPushButton* b = row.AddButton("bb");
    QPushButton* c = row.AddButton("cccccc");
    row.Arrange();
    QCOMPARE(a->objectName(), QString("Button1"));
    QCOMPARE(c->objectName(), QString("Button3"));
    QCOMPARE(a->y(), b->y());
    QCOMPARE(b->y(), c->y());
    const int gap1 = a->x();
    const int gap2 = b->x() - (a->x() + a->width());
    const int gap3 = c->x() - (b->x() + b->width());
    // The gaps are equal, including the one before the first button.
    QCOMPARE(gap1, gap2);
    QCOMPARE(gap2, gap3);
    // 350 wide; widths 34 + 22 + 46 = 102; gap nearest(248 / 4) = 62.
    QCOMPARE(gap1, 62);

    // A label between two buttons breaks the row, so the second button goes below; it is still
    // named Button2, since the numbering counts buttons only.
    TVorqPBox split(nullptr, &measure);
    QPushButton* first = split.AddButton("OK");
    split.AddLabel("middle");
    QPushButton* second = split.AddButton("Stop");
    split.Arrange();
    QVERIFY(second->y() > first->y());
    QCOMPARE(second->objectName(), QString("Button2"));
}

void BoxesTest::progressBoxRowsAndGaps()
{
    TFixedMeasure measure;
    TVorqPBox box(nullptr, &measure);
    QLabel* text = box.AddLabel("Opis");
    box.SetLabel("Praca", "Opis");
    QLabel* blank = box.AddLabel("Pusty");
    QProgressBar* bar = box.AddProgressBar("Pasek");
    QPushButton* ok = box.AddButton("OK");
    QPushButton* stop = box.AddButton("Stop");
    box.Arrange();

    // Width 350 - 2 * 10 for the bar and the blank label; the text label is
    // sized to its caption.
    QCOMPARE(box.width(), 350);
    QCOMPARE(bar->geometry().left(), 10);
    QCOMPARE(bar->width(), 330);
    QCOMPARE(blank->width(), 330);
    // Praca has 5 characters: 5 * 7 = 35 by 13.
    QCOMPARE(text->size(), QSize(35, 13));
    // Four rows (the two buttons share one): height 10 * 5 + the rows' heights,
    // each row 10 below the previous one.
    const int rows = text->height() + blank->height() + bar->height() + 25;
    // Five spacings of 10 surround the four rows, and the button row is 25 high.
    QCOMPARE(box.height(), 50 + rows);
    QCOMPARE(text->y(), 10);
    QCOMPARE(blank->y(), 10 + text->height() + 10);
    QCOMPARE(bar->y(), blank->y() + blank->height() + 10);
    QCOMPARE(ok->y(), bar->y() + bar->height() + 10);
    QCOMPARE(stop->y(), ok->y());
    // Button row: widths 22 + 34, gap nearest(294 / 3) = 98.
    QCOMPARE(ok->x(), 98);
    // The second button starts after the first one's 22 width and another gap: 98 + 22 + 98 = 218.
    QCOMPARE(stop->x(), 98 + 22 + 98);
}

void BoxesTest::progressBoxUpdatesByName()
{
    TVorqPBox box;
    QLabel* label = box.AddLabel("Napis");
    QProgressBar* bar = box.AddProgressBar("Pasek");
    box.SetProgressMinMax(0, 100);
    // A name that points at a label is ignored, so the bar stays untouched.
    box.SetProgress(40, "Napis"); // a label: no effect
    QCOMPARE(bar->value(), -1);
    // Without a name, the value goes to the progress bar.
    box.SetProgress(40);
    QCOMPARE(bar->value(), 40);
    // Both bounds take effect even though the new minimum exceeds the old maximum of 100.
    box.SetProgressMinMax(500, 900, "Pasek"); // minimum above the old maximum
    QCOMPARE(bar->minimum(), 500);
    QCOMPARE(bar->maximum(), 900);
    box.SetLabel("Tekst", "Pasek"); // a progress bar: no effect
    QCOMPARE(label->text(), QString());
    box.SetLabel("Tekst");
    QCOMPARE(label->text(), QString("Tekst"));
    box.SetLabel("Inny", "Brak"); // no such name
    QCOMPARE(label->text(), QString("Tekst"));
    // When Arrange was not called, arranging waits for the first show.
    QVERIFY(!box.Arranged());
    box.show();
    QVERIFY(box.Arranged());
    box.hide();
}

void BoxesTest::progressBoxUserStop()
{
    TVorqPBox box;
    box.AddLabel("Napis");
    QPushButton* stop = box.AddButton("Przerwij");
    box.show();
    QVERIFY(!box.Terminated());
    // Esc, even when pressed on a button, records a user stop with -1 and sets Terminated.
    QTest::keyClick(stop, Qt::Key_Escape);
    QCOMPARE(box.UserStopBy(), -1);
    QVERIFY(box.Terminated());
    // SetUserStop(false) clears the stop; closing the window is then refused, and UserStopBy reads
    // -1 afterwards.
    box.SetUserStop(false);
    box.close();
    QVERIFY(box.isVisible()); // the box never closes itself
    QCOMPARE(box.UserStopBy(), -1);
    box.SetUserStop(false);
    // A button's click stops the box with that button's number, here 1.
    stop->click();
    QCOMPARE(box.UserStopBy(), 1);

    box.SetUserStop(false);
    // With vpboxNoUserExit, neither Esc nor closing records a user stop.
    box.SetFlagi(vpboxNoUserExit);
    QTest::keyClick(&box, Qt::Key_Escape);
    box.close();
    QVERIFY(!box.UserStop());
    box.hide();
}

void BoxesTest::progressBoxModalnie()
{
    QWidget other;
    other.show();
    {
        TVorqPBox box;
        box.AddLabel("Praca");
        // ShowModalnie shows the box and disables the other windows; hiding the box enables them
        // again, and showing it again disables them again.
        box.ShowModalnie();
        QVERIFY(box.isVisible());
        QVERIFY(!other.isEnabled());
        box.hide();
        QVERIFY(other.isEnabled());
        box.ShowModalnie();
        QVERIFY(!other.isEnabled());
    }
    QVERIFY(other.isEnabled()); // the destructor enables them too
}

void BoxesTest::wrapTextToString()
{
    TFixedMeasure measure;
    // 1 character = 7 pixels: width 70 holds 10 characters.
    QCOMPARE(WrapTextToString(QFont(), "alpha beta gamma", 70, QString(), measure), QString("alpha \rbeta gamma"));
    // A \r already in the text is kept, and a line shorter than the width is not broken.
    QCOMPARE(WrapTextToString(QFont(), "one\rtwo", 700, QString(), measure), QString("one\rtwo"));
    // With - as the break character, each break comes after a dash, which stays at the end of its
    // line; 14 pixels hold two characters.
    QCOMPARE(WrapTextToString(QFont(), "a-b-c", 14, "-", measure), QString("a-\rb-\rc"));
}

// QTEST_MAIN creates the application the boxes need and runs each private slot as a test.
QTEST_MAIN(BoxesTest)
#include "boxes_test.moc"
