/*
 * Checks the dial helpers with GoogleTest. Word wrap is tested through a measurer where each
 * character is one pixel wide, and the separator query is tested during and after a wrap. Centring
 * arithmetic runs against a fixed screen size. With a QApplication shared by the suite, the two
 * widget-based helpers are tested too.
 */
#include "vorq_dial.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

using namespace vorq;

namespace {

// Each character is one pixel wide.
class FixedWidth : public TVorqTextMeasurer {
public:
    // Widths equal character counts, so each case's expected lines follow from counting
    // characters.
    int TextWidth(const QString& text) const override { return int(text.size()); }
};

struct WrapCase {
    QString text;
    int width;
    QStringList lines;
};

TEST(WordWrap, ExamplesWithFixedWidth)
{
    // '\r' is both a separator and a break, while '\n' is neither. So in "one\r\ntwo" the '\n'
    // leads the second line.
    const QString separators = QStringLiteral(" .,\r"), breaks = QStringLiteral("\r");
    // Trace of "aa bb cc\rdd" at width 4: "aa bb " is too wide, so "aa " is cut. At '\r', "bb cc"
    // is too wide, so "bb " and then "cc" are emitted. "dd" is the rest.
    const WrapCase cases[] = {
        {"alpha beta gamma", 10, {"alpha ", "beta gamma"}},
        {"alpha beta gamma", 11, {"alpha beta ", "gamma"}},
        {"alpha beta gamma", 100, {"alpha beta gamma"}},
        {"ab cd ef", 2, {"ab ", "cd ", "ef"}},
        {"abcdefghijklmno pq", 5, {"abcdefghijklmno ", "pq"}},
        {"aaa bbbbbbbbbb c", 5, {"aaa ", "bbbbbbbbbb ", "c"}},
        {"one\rtwo", 100, {"one", "two"}},
        {"x\r\ry", 100, {"x", "", "y"}},
        {"one two\r", 100, {"one two"}},
        {"aa bb cc\rdd", 4, {"aa ", "bb ", "cc", "dd"}},
        {"", 10, {}},
        {"a", 0, {"a"}},
        {"one,two.three", 5, {"one,", "two.", "three"}},
        {"one\r\ntwo", 100, {"one", "\ntwo"}},
    };
    FixedWidth canvas;
    for (const WrapCase& c : cases) {
        // The "stale" seed proves that the wrap replaces the list rather than appending to it.
        QStringList lines{"stale"};
        WrapTextToLines(canvas, c.text, c.width, lines, separators, breaks);
        EXPECT_EQ(lines, c.lines) << c.text.toStdString() << " @" << c.width;
    }
}

TEST(WordWrap, SeparatorTestFollowsTheRunningWrap)
{
    class Probe : public TVorqTextMeasurer {
    public:
        // slash starts false, so its true value proves the measurer ran. space starts true, so its
        // false value is a real answer.
        mutable bool slash = false, space = true;
        int TextWidth(const QString& text) const override
        {
            slash = IsWrapSeparator(u'/');
            space = IsWrapSeparator(u' ');
            return int(text.size());
        }
    } probe;
    QStringList lines;
    WrapTextToLines(probe, "a/b", 10, lines, "/\\;:\r", "\r");
    EXPECT_TRUE(probe.slash);
    EXPECT_FALSE(probe.space);
    // The thread-local was restored after the call, so no separators are active.
    EXPECT_FALSE(IsWrapSeparator(u'/')); // nothing runs now
}

TEST(Centre, Placement)
{
    const QSize screen(1000, 800);
    // 100 + (400 - 200) / 2 = 200 and 50 + (300 - 100) / 2 = 150.
    EXPECT_EQ(CenterRectOver({200, 100}, QRect(100, 50, 400, 300), screen), QPoint(200, 150));
    // (101 - 300) / 2 truncates to -99, and the clamp at zero gives 0.
    EXPECT_EQ(CenterRectOver({300, 200}, QRect(0, 0, 101, 101), screen), QPoint(0, 0));
    // The centred left is 900, but 900 + 200 exceeds 1000, so it is pulled back to 800.
    EXPECT_EQ(CenterRectOver({200, 100}, QRect(900, 100, 200, 100), screen), QPoint(800, 100));
    EXPECT_EQ(CenterRectOver({200, 100}, QRect(100, 750, 200, 100), screen), QPoint(100, 700));
    // Left -100 is pulled to -200 by the right-edge clamp, then raised to 0. Top is (800 - 100) /
    // 2 = 350.
    EXPECT_EQ(CenterRectOver({1200, 100}, std::nullopt, screen), QPoint(0, 350));
    // Integer division truncates: 799 / 2 = 399 and 699 / 2 = 349.
    EXPECT_EQ(CenterRectOver({201, 101}, std::nullopt, screen), QPoint(399, 349));
}

class Widgets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static storage, since QApplication keeps references to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "vorq_shared_tools_test";
        static char* argv[] = {name, nullptr};
        // An application made elsewhere is reused. app then stays null, and the teardown's delete
        // does nothing.
        if (!QApplication::instance())
            app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite()
    {
        delete app;
        app = nullptr;
    }
    static inline QApplication* app = nullptr;
};

TEST_F(Widgets, CenterFormOverMovesTheDialog)
{
    QWidget parent, dialog;
    parent.setGeometry(100, 50, 400, 300);
    dialog.resize(200, 100);
    CenterFormOver(&dialog, &parent);
    const QSize frame = dialog.frameGeometry().size();
    const QRect p = parent.frameGeometry();
    EXPECT_EQ(dialog.pos(),
              QPoint(p.left() + (p.width() - frame.width()) / 2, p.top() + (p.height() - frame.height()) / 2));
}

TEST_F(Widgets, WindowTextExtentUsesTheDefaultFont)
{
    // The nonzero seed shows that a null window resets the size to 0 by 0.
    QSize size(5, 5);
    WindowTextExtent(nullptr, "abc", size);
    EXPECT_EQ(size, QSize(0, 0));
    QWidget window;
    QFont big = window.font();
    // The enlarged window font shows that the extent ignores it and follows QApplication::font().
    big.setPointSize(big.pointSize() * 4);
    window.setFont(big);
    WindowTextExtent(&window, "abc", size);
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(size, QSize(metrics.horizontalAdvance("abc"), metrics.height()));
}

} // namespace
