/*
 * Qt Test cases for the button edit. Each case builds a TVorqCxButtonEdit in an EditWindow and
 * drives it by mouse clicks, the click key, or DoButtonClick. The cases check the default ellipsis
 * button, that an action runs before the click event, that Enabled and Visible follow the bound
 * action, HideCursor through Assign and CreateEditor, bookkeeping of the binding list when buttons
 * are rebound or removed, and glyphs taken from an action list.
 */
#include "vorq_cx_edits.h"
#include "vorq_action_list.h"
#include "vorq_edit_test_support.h"
#include "vorq_error.h"

#include <QPixmap>
#include <QStyle>
#include <QtTest>

using namespace vorq;
using vorq::test::EditWindow;

namespace {

// A solid 8x8 pixmap, so glyph checks can compare images pixel by pixel.
QIcon ColourIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

class ButtonEditTest : public QObject {
    Q_OBJECT
private slots:
    void NewPropertiesHaveOneEllipsisButton()
    {
        TVorqCxButtonEditProperties p;
        QCOMPARE(p.Buttons()->Count(), 1);
        QCOMPARE(p.Buttons()->Items(0)->Kind(), TVorqEditButtonKind::bkEllipsis);
        // The click key of new properties is Ctrl+Return.
        QCOMPARE(p.ClickKey(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Return)));
        std::unique_ptr<TVorqCustomEdit> edit(p.CreateEditor(nullptr));
        QVERIFY(qobject_cast<TVorqCxButtonEdit*>(edit.get()));
        // An editor created from fresh properties shows exactly that one button.
        QCOMPARE(edit->VisibleButtonCount(), 1);
    }

    void TheBoundActionRunsBeforeTheClickEvent()
    {
        EditWindow<TVorqCxButtonEdit> w;
        QStringList order;
        TVorqAction action;
        action.OnExecute = [&](QObject*) { order << QStringLiteral("action"); };
        w.Edit->Properties()->OnButtonClick = [&](QObject*, int index) {
            order << QStringLiteral("click %1").arg(index);
        };
        w.Edit->AiSetButtonAction(&action, 0, false);
        QTest::mouseClick(w.Edit->ButtonWidget(0), Qt::LeftButton);
        // The action's handler runs first, then OnButtonClick with button index 0.
        QCOMPARE(order, (QStringList{"action", "click 0"}));
        // The click key clicks the default button the same way.
        QTest::keyClick(w.Inner(), Qt::Key_Return, Qt::ControlModifier);
        // The key click adds a second pair of entries, "action" and "click 0", which makes four in
        // all.
        QCOMPARE(order.size(), 4);
    }

    void TheClickKeyNeverClicksADisabledButton()
    {
        EditWindow<TVorqCxButtonEdit> w;
        int runs = 0, clicks = 0;
        TVorqAction action;
        action.OnExecute = [&](QObject*) { ++runs; };
        w.Edit->Properties()->OnButtonClick = [&](QObject*, int) { ++clicks; };
        w.Edit->AiSetButtonAction(&action, 0, false);
        // Disabling the action disables the default button through the link, so neither the mouse
        // nor the click key produces a run or a click.
        action.setEnabled(false);
        QTest::mouseClick(w.Edit->ButtonWidget(0), Qt::LeftButton);
        QTest::keyClick(w.Inner(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks, 0);
        QCOMPARE(runs, 0);
        action.setEnabled(true);
        // Once the action is enabled again, a single key press gives exactly one run and one
        // click.
        QTest::keyClick(w.Inner(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks, 1);
        QCOMPARE(runs, 1);
    }

    void HideCursorDrawsNoCaret()
    {
        EditWindow<TVorqCxButtonEdit> w;
        auto caretWidth = [&] {
            // The caret width is read from the inner editor's style; a hidden caret shows as 0.
            return w.Inner()->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, w.Inner());
        };
        QVERIFY(caretWidth() > 0);
        w.Edit->Properties()->SetHideCursor(true);
        QCOMPARE(caretWidth(), 0);
        // A copy made by Assign carries HideCursor, and an editor created from the copy also draws
        // no caret.
        TVorqCxButtonEditProperties copy;
        copy.Assign(*w.Edit->Properties());
        std::unique_ptr<TVorqCustomEdit> other(copy.CreateEditor(nullptr));
        QCOMPARE(other->focusProxy()->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, other->focusProxy()),
                 0);
        w.Edit->Properties()->SetHideCursor(false);
        QVERIFY(caretWidth() > 0);
    }

    void EnabledAndVisibleFollowTheAction()
    {
        EditWindow<TVorqCxButtonEdit> w;
        // The new button gets index 1, which is the one bound below.
        TVorqEditButton* second = w.Edit->Properties()->Buttons()->Add();
        int runs = 0, clicks = 0;
        TVorqAction action;
        action.OnExecute = [&](QObject*) { ++runs; };
        w.Edit->Properties()->OnButtonClick = [&](QObject*, int) { ++clicks; };
        w.Edit->AiSetButtonAction(&action, 1, false);
        action.setEnabled(false);
        QVERIFY(!second->Enabled());
        QVERIFY(!w.Edit->ButtonWidget(1)->isEnabled());
        // The action is disabled, so it does not run, but the click event still fires.
        w.Edit->DoButtonClick(1);
        QCOMPARE(runs, 0);
        QCOMPARE(clicks, 1); // the click event still fires
        action.setEnabled(true);
        QVERIFY(second->Enabled());
        action.setVisible(false);
        QVERIFY(!second->Visible());
        // Hiding the action hides the second button, so only the ellipsis button is still counted
        // as visible.
        QCOMPARE(w.Edit->VisibleButtonCount(), 1);
        second->SetVisible(true); // shown by hand: a hidden action still does not run
        w.Edit->DoButtonClick(1);
        QCOMPARE(runs, 0);
        action.setVisible(true);
        w.Edit->DoButtonClick(1);
        // Only once the action is visible again does the handler run.
        QCOMPARE(runs, 1);
        // Other properties of the action do not reach the button.
        action.setText(QStringLiteral("Caption"));
        QCOMPARE(second->Caption(), QString());
        // An action bound while disabled starts the button disabled.
        TVorqAction off;
        off.setEnabled(false);
        // Binding button 0 to an action that is already disabled disables the button at once.
        w.Edit->AiSetButtonAction(&off, 0, false);
        QVERIFY(!w.Edit->Properties()->Buttons()->Items(0)->Enabled());
    }

    void AnActionWithoutHandlerIsNotRun()
    {
        EditWindow<TVorqCxButtonEdit> w;
        TVorqAction action;
        int triggered = 0;
        // This TVorqAction has no OnExecute, so DoButtonClick never triggers it.
        connect(&action, &QAction::triggered, this, [&] { ++triggered; });
        int clicks = 0;
        w.Edit->Properties()->OnButtonClick = [&](QObject*, int) { ++clicks; };
        w.Edit->AiSetButtonAction(&action, 0, false);
        w.Edit->DoButtonClick(0);
        QCOMPARE(triggered, 0);
        QCOMPARE(clicks, 1);
        // A plain QAction is followed but never run.
        QAction plain;
        w.Edit->AiSetButtonAction(&plain, 0, false);
        // A plain QAction still passes its Enabled state to the button.
        plain.setEnabled(false);
        QVERIFY(!w.Edit->Properties()->Buttons()->Items(0)->Enabled());
    }

    void BindingAndUnbinding()
    {
        EditWindow<TVorqCxButtonEdit> w;
        TVorqCxButtonEdit& e = *w.Edit;
        e.Properties()->Buttons()->Add();
        QVERIFY(!e.HasButtonActionList());
        e.AiSetButtonAction(nullptr, 0, false); // only makes the empty list
        QVERIFY(e.HasButtonActionList());
        QCOMPARE(e.ButtonActionCount(), 0);
        TVorqAction a, b;
        e.AiSetButtonAction(&a, 0, false);
        e.AiSetButtonAction(&b, 1, false);
        // Trace: the list is [a on 0, b on 1]. Rebinding b to button 0 erases a's binding and
        // appends, giving [b on 1, b on 0].
        e.AiSetButtonAction(&b, 0, false); // bound again: one binding, now at the end
        QCOMPARE(e.ButtonActionCount(), 2);
        // Button 0's new binding sits at index 1, and button 1's binding has moved to index 0.
        QCOMPARE(e.ButtonAction(1)->ActionLink()->Client(), e.Properties()->Buttons()->Items(0));
        QCOMPARE(e.ButtonAction(1)->ActionLink()->Action(), &b);
        QCOMPARE(e.IndexOfButtonAction(e.Properties()->Buttons()->Items(1)), 0);
        // A null action unbinds button 1, leaving only button 0's binding.
        e.AiSetButtonAction(nullptr, 1, false);
        QCOMPARE(e.ButtonActionCount(), 1);
        QCOMPARE(e.IndexOfButtonAction(e.Properties()->Buttons()->Items(1)), -1);
        // Button index 5 does not exist, so the call throws EVorqError.
        QVERIFY_THROWS_EXCEPTION(EVorqError, e.AiSetButtonAction(&a, 5, false));
    }

    void ARemovedButtonTakesItsBindingWithIt()
    {
        EditWindow<TVorqCxButtonEdit> w;
        TVorqCxButtonEdit& e = *w.Edit;
        e.Properties()->Buttons()->Add();
        TVorqAction action;
        e.AiSetButtonAction(&action, 1, false);
        // Deleting the button emits ButtonRemoving, which erases its binding.
        e.Properties()->Buttons()->Delete(1);
        QCOMPARE(e.ButtonActionCount(), 0);
        // Changing the action afterwards touches nothing that is gone.
        action.setEnabled(false);
        action.setVisible(false);
        // The remaining button was never bound, so the action's changes leave it enabled.
        QVERIFY(e.Properties()->Buttons()->Items(0)->Enabled());
        // Also when the collection is replaced by Assign.
        e.AiSetButtonAction(&action, 0, false);
        TVorqCxButtonEditProperties none;
        none.Buttons()->Clear();
        // Assigning properties with no buttons removes every button, and each removal drops its
        // binding.
        e.Properties()->Assign(none);
        QCOMPARE(e.ButtonActionCount(), 0);
        action.setEnabled(true);
        // The action going first leaves a binding that does nothing.
        auto* shortLived = new TVorqAction;
        e.Properties()->Buttons()->Add();
        e.AiSetButtonAction(shortLived, 0, false);
        // Deleting the action nulls the link's QPointer, so the click below runs no action and
        // only does the base handling.
        delete shortLived;
        e.DoButtonClick(0);
        QCOMPARE(e.ButtonAction(0)->ActionLink()->Action(), nullptr);
    }

    void GlyphFromTheActionList()
    {
        EditWindow<TVorqCxButtonEdit> w;
        TVorqCxButtonEdit& e = *w.Edit;
        TVorqEditButton* glyph = e.Properties()->Buttons()->Add();
        glyph->SetKind(TVorqEditButtonKind::bkGlyph);
        TVorqActionList list;
        list.SetImages({ColourIcon(Qt::red), ColourIcon(Qt::blue)});
        TVorqAction action;
        action.SetActionList(&list);
        action.SetImageIndex(1);
        const QImage blue = ColourIcon(Qt::blue).pixmap(8, 8).toImage();

        e.AiSetButtonAction(&action, 0, true); // an ellipsis button keeps its look
        QVERIFY(e.Properties()->Buttons()->Items(0)->Glyph().isNull());
        e.AiSetButtonAction(&action, 1, false); // no glyph asked for
        QVERIFY(glyph->Glyph().isNull());
        // Index 2 lies beyond the two images, so no glyph is set.
        action.SetImageIndex(2); // beyond the images
        e.AiSetButtonAction(&action, 1, true);
        QVERIFY(glyph->Glyph().isNull());
        action.SetImageIndex(1);
        // Index 1 picks the blue icon, which the button and its widget both show.
        e.AiSetButtonAction(&action, 1, true);
        QCOMPARE(glyph->Glyph().pixmap(8, 8).toImage(), blue);
        QCOMPARE(e.ButtonWidget(1)->icon().pixmap(8, 8).toImage(), blue);
    }
};

// Generates main() to run every private slot of ButtonEditTest as a test.
QTEST_MAIN(ButtonEditTest)
#include "vorq_cx_edits_test.moc"
