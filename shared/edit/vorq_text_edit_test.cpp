/*
 * Qt Test cases that drive the text editor through its inner QLineEdit with synthesized keys,
 * mouse clicks, drops and input-method events. They check the resulting text, selection, edit
 * value and published events. Each case builds its own EditWindow from the test support, which
 * gives the editor (Edit), its inner editor (Inner()), another focusable widget (Other) and the
 * window. ErrorRecorder and BeepCounter collect the error messages and beeps that some cases
 * count. The clipboard cases use the application's clipboard, so they overwrite what it held.
 */
#include "vorq_text_edit.h"
#include "vorq_edit_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

using namespace vorq;
using vorq::test::BeepCounter;
using vorq::test::EditWindow;
using vorq::test::ErrorRecorder;

namespace {

// Sends a drag-enter and then a drop, both at (1, 1) and offering copy and move, so the inner
// editor sees the order a real drag gives. The point lies at the start of the text, which is why
// the drop below lands before "ab".
void DropText(QWidget* target, QMimeData* mime)
{
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

class TextEditTest : public QObject {
    Q_OBJECT
private slots:
    // Key down turns Key_X into 0 and key press turns 'b' into a null character, so typing "abxc"
    // yields "ac". This shows that either stage can swallow a key. Only the first three entries
    // are compared: the stages of the first key, 'a'.
    void TypingGoesThroughTheStages()
    {
        EditWindow<TVorqCustomTextEdit> w;
        QStringList stages;
        w.Edit->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
            stages << QStringLiteral("down");
            if (key == Qt::Key_X)
                key = 0;
        };
        w.Edit->OnKeyPress = [&](QObject*, QChar& c) {
            stages << QStringLiteral("press");
            if (c == u'b')
                c = QChar(0);
        };
        w.Edit->OnKeyUp = [&](QObject*, int&, Qt::KeyboardModifiers) { stages << QStringLiteral("up"); };
        QTest::keyClicks(w.Inner(), QStringLiteral("abxc"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("ac"));
        QCOMPARE(stages.mid(0, 3), (QStringList{"down", "press", "up"}));
        QVERIFY(w.Edit->ModifiedAfterEnter());
        // 0 shows that every typed character reached the inner editor through the editor's own
        // path, with no text that had to be restored.
        QCOMPARE(w.Edit->TextRestoredCount(), 0);
    }

    // Upper case applies to typed characters: "ab" becomes "AB". Setting MaxLength to 0 must keep
    // "AB". With a limit of 3, typing "cde" after "AB" keeps only "C", and "d" and "e" are
    // refused.
    void CharCaseAndMaxLength()
    {
        EditWindow<TVorqCustomTextEdit> w;
        w.Edit->Properties()->SetCharCase(TEditCharCase::ecUpperCase);
        QTest::keyClicks(w.Inner(), QStringLiteral("ab"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("AB"));
        // 0 means no limit, never an empty text.
        w.Edit->Properties()->SetMaxLength(0);
        QCOMPARE(w.Edit->Text(), QStringLiteral("AB"));
        w.Edit->Properties()->SetMaxLength(3);
        QTest::keyClicks(w.Inner(), QStringLiteral("cde"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("ABC"));
    }

    // On "abcdef", SelStart 2 with SelLength 3 selects "cde" and puts the caret at 2 + 3 = 5.
    // Setting SelStart to 1 collapses the selection, and 99 is clamped to the text length of 6.
    void SelectionTerms()
    {
        EditWindow<TVorqCustomTextEdit> w;
        w.Edit->SetText(QStringLiteral("abcdef"));
        w.Edit->SetSelStart(2);
        w.Edit->SetSelLength(3);
        QCOMPARE(w.Edit->SelStart(), 2);
        QCOMPARE(w.Edit->SelLength(), 3);
        QCOMPARE(w.Edit->CursorPos(), 5);
        QCOMPARE(w.Edit->SelText(), QStringLiteral("cde"));
        w.Edit->SetSelStart(1);
        QCOMPARE(w.Edit->SelLength(), 0);
        w.Edit->SetSelStart(99);
        QCOMPARE(w.Edit->SelStart(), 6);
    }

    void PasteTakesOneLineWithoutControlCharacters()
    {
        EditWindow<TVorqCustomTextEdit> w;
        // The literal is split after \x01 so that the following c is not read as part of the hex
        // escape. The tab and \x01 are dropped as control characters and the text is cut at \r,
        // which leaves "abc".
        QApplication::clipboard()->setText(QStringLiteral("a\tb\x01"
                                                          "c\r\nsecond line"));
        QTest::keySequence(w.Inner(), QKeySequence::Paste);
        QCOMPARE(w.Edit->Text(), QStringLiteral("abc"));
    }

    // In read-only mode paste leaves the text unchanged, and cut only copies, which is why the
    // clipboard ends up holding "keep". Typing, Backspace and deleting the start of a word are all
    // refused.
    void ReadOnlyRefusesCutPasteAndTyping()
    {
        EditWindow<TVorqCustomTextEdit> w;
        w.Edit->SetText(QStringLiteral("keep"));
        w.Edit->Properties()->SetReadOnly(true);
        QApplication::clipboard()->setText(QStringLiteral("new"));
        w.Edit->SelectAll();
        w.Edit->PasteFromClipboard();
        QCOMPARE(w.Edit->Text(), QStringLiteral("keep"));
        w.Edit->CutToClipboard();
        QCOMPARE(w.Edit->Text(), QStringLiteral("keep"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("keep")); // copied, not cut
        QTest::keyClicks(w.Inner(), QStringLiteral("x"));
        QTest::keyClick(w.Inner(), Qt::Key_Backspace);
        QTest::keySequence(w.Inner(), QKeySequence::DeleteStartOfWord);
        QCOMPARE(w.Edit->Text(), QStringLiteral("keep"));
    }

    void EditingEventCanRefuse()
    {
        EditWindow<TVorqCustomTextEdit> w;
        bool allow = false;
        // While canEdit is set to false no typed character enters the text; once it is true the
        // same keys are accepted.
        w.Edit->OnEditing = [&](QObject*, bool& canEdit) { canEdit = allow; };
        QTest::keyClicks(w.Inner(), QStringLiteral("ab"));
        QCOMPARE(w.Edit->Text(), QString());
        allow = true;
        QTest::keyClicks(w.Inner(), QStringLiteral("ab"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("ab"));
    }

    // OnValidate rejects "bad": Enter reports the message once and leaves the edit value empty.
    // Moving the focus to Other reports it again and sends the focus back, and QTRY_VERIFY waits
    // because the return may be delivered later. After "good" replaces the whole text, Enter
    // accepts it without a message and clears EditModified.
    void ValidationOnEnterAndOnLeaving()
    {
        ErrorRecorder errors;
        EditWindow<TVorqCustomTextEdit> w;
        w.Edit->Properties()->SetValidateOnEnter(true);
        w.Edit->Properties()->OnValidate = [](QObject*, Variant& value, QString& text, bool& error) {
            if (value.AsText() == QStringLiteral("bad")) {
                error = true;
                text = QStringLiteral("Zła wartość");
            }
        };
        QTest::keyClicks(w.Inner(), QStringLiteral("bad"));
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        QCOMPARE(errors.Messages, QStringList{QStringLiteral("Zła wartość")});
        QCOMPARE(w.Edit->EditValue().AsText(), QString());
        // Leaving with the invalid text reports again and keeps the focus.
        w.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(errors.Messages.size(), 2);
        QTRY_VERIFY(w.Inner()->hasFocus());
        // A valid text becomes the edit value on Enter.
        w.Edit->SelectAll();
        QTest::keyClicks(w.Inner(), QStringLiteral("good"));
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        QCOMPARE(errors.Messages.size(), 2);
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("good"));
        QVERIFY(!w.Edit->EditModified());
    }

    // The text is set while the focus is elsewhere, so "start" is the value the editor holds when
    // it gets the focus. Escape brings it back as both the text and the edit value and clears
    // ModifiedAfterEnter.
    void EscapeRestoresTheEntryValue()
    {
        EditWindow<TVorqCustomTextEdit> w;
        w.Other->setFocus();
        w.Edit->SetText(QStringLiteral("start"));
        w.Edit->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(w.Inner(), QStringLiteral("changed"));
        QVERIFY(w.Edit->ModifiedAfterEnter());
        QTest::keyClick(w.Inner(), Qt::Key_Escape);
        QCOMPARE(w.Edit->Text(), QStringLiteral("start"));
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("start"));
        QVERIFY(!w.Edit->ModifiedAfterEnter());
    }

    void ChannelsBehindTheKeys()
    {
        EditWindow<TVorqCustomTextEdit> w;
        // A drop is copied in as one line at the drop position.
        w.Edit->SetText(QStringLiteral("ab"));
        QMimeData mime;
        mime.setText(QStringLiteral("X\nY"));
        // Only the first line "X" of "X\nY" is inserted, at the drop position 0.
        DropText(w.Inner(), &mime);
        QCOMPARE(w.Edit->Text(), QStringLiteral("Xab"));
        // An input-method commit goes through the key-press stage.
        w.Edit->Properties()->SetCharCase(TEditCharCase::ecUpperCase);
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("żx"));
        QApplication::sendEvent(w.Inner(), &ime);
        // The commit runs through the key-press stage, so upper case turns "żx" into "ŻX".
        QVERIFY(w.Edit->Text().contains(QStringLiteral("ŻX")));
        // The context menu offers the editor's own operations.
        std::unique_ptr<QMenu> menu(w.Edit->CreateContextMenu());
        QStringList names;
        // Separators have no name and are skipped; the remaining object names must appear in
        // exactly this order.
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        QCOMPARE(names,
                 (QStringList{"edit-undo", "edit-redo", "edit-cut", "edit-copy", "edit-paste", "edit-delete",
                              "select-all"}));
    }

    void ClearKeyEmptiesTheValue()
    {
        EditWindow<TVorqCustomTextEdit> w;
        w.Edit->SetText(QStringLiteral("abc"));
        // Ctrl+Delete as the clear key empties the text and makes the edit value null rather than
        // an empty string. This counts as a change after entry.
        w.Edit->Properties()->SetClearKey(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Delete)));
        QTest::keyClick(w.Inner(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.Edit->Text(), QString());
        QVERIFY(w.Edit->EditValue().IsNull());
        QVERIFY(w.Edit->ModifiedAfterEnter());
    }

    void TextHintAndIncrementalSearch()
    {
        EditWindow<TVorqCustomTextEdit> w;
        w.Edit->SetTextHint(QStringLiteral("Miasto"));
        QCOMPARE(w.Edit->InnerEdit()->placeholderText(), QStringLiteral("Miasto"));
        // The lookup items complete what is typed, the rest selected.
        w.Edit->Properties()->SetLookupItems({QStringLiteral("Kraków"), QStringLiteral("Katowice")});
        // With incremental search, "kr" is completed from "Kraków". The typed prefix keeps the
        // case in which it was typed, and the completed part "aków" stays selected, so the next
        // key replaces it.
        QTest::keyClicks(w.Inner(), QStringLiteral("kr"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("kraków"));
        QCOMPARE(w.Edit->SelText(), QStringLiteral("aków"));
        QVERIFY(w.Edit->ModifiedAfterEnter());
        // Without incremental search the text is what was typed.
        w.Edit->SetText(QString());
        w.Edit->Properties()->SetIncrementalSearch(false);
        // Without incremental search "ka" stays as typed, even though it is a prefix of
        // "Katowice".
        QTest::keyClicks(w.Inner(), QStringLiteral("ka"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("ka"));
    }

    // Enter that nothing takes beeps once, and no beep follows with BeepOnEnter off. Once a
    // default button exists it takes Enter, so there is again no beep.
    void BeepOnEnterWhenNoOneTakesEnter()
    {
        BeepCounter beeps;
        EditWindow<TVorqCustomTextEdit> w;
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        QCOMPARE(beeps.Count, 1);
        w.Edit->SetBeepOnEnter(false);
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        QCOMPARE(beeps.Count, 1);
        // A default button takes Enter: no beep.
        w.Edit->SetBeepOnEnter(true);
        auto* button = new QPushButton(QStringLiteral("OK"), w.Window.get());
        button->setDefault(true);
        button->show();
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        QCOMPARE(beeps.Count, 1);
    }

    void MouseEventsOfTheEditor()
    {
        EditWindow<TVorqCustomTextEdit> w;
        QStringList log;
        w.Edit->OnMouseDown = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
            log << QStringLiteral("down %1").arg(int(b));
        };
        w.Edit->OnMouseUp = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
            log << QStringLiteral("up %1").arg(int(b));
        };
        w.Edit->OnClick = [&](QObject*) { log << QStringLiteral("click"); };
        w.Edit->OnDblClick = [&](QObject*) { log << QStringLiteral("dblclick"); };
        QPoint moved;
        w.Edit->OnMouseMove = [&](QObject*, Qt::KeyboardModifiers, int x, int y) { moved = QPoint(x, y); };
        QTest::mouseClick(w.Inner(), Qt::LeftButton);
        // Qt::LeftButton has the value 1, hence "down 1" and "up 1"; click follows the button
        // release.
        QCOMPARE(log, (QStringList{"down 1", "up 1", "click"}));
        log.clear();
        QTest::mouseDClick(w.Inner(), Qt::LeftButton);
        QVERIFY(log.contains(QStringLiteral("dblclick")));
        QTest::mouseMove(w.Inner(), QPoint(5, 4));
        // Positions are reported in the editor's coordinates, not the inner editor's, hence
        // mapTo(w.Edit, ...); QTRY_COMPARE waits for the move to be delivered.
        QTRY_COMPARE(moved, w.Inner()->mapTo(w.Edit, QPoint(5, 4)));
        // OnContextPopup may take the menu request: no menu then.
        bool take = true;
        QPoint asked;
        w.Edit->OnContextPopup = [&](QObject*, QPoint at, bool& handled) {
            asked = at;
            handled = take;
        };
        // With handled set to true no popup may appear. With false the built-in menu opens, and it
        // is closed so that it does not grab the events that follow.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(3, 3), w.Inner()->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(w.Inner(), &request);
        QCOMPARE(asked, w.Inner()->mapTo(w.Edit, QPoint(3, 3)));
        QVERIFY(!QApplication::activePopupWidget());
        take = false;
        QApplication::sendEvent(w.Inner(), &request);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->close();
        // Entering and leaving the editor.
        int enters = 0, leaves = 0;
        w.Edit->OnMouseEnter = [&](QObject*) { ++enters; };
        w.Edit->OnMouseLeave = [&](QObject*) { ++leaves; };
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w.Edit->mapToGlobal(QPointF(2, 2)));
        // Enter and Leave go to the editor itself, not to the inner editor, and each raises its
        // event once.
        QApplication::sendEvent(w.Edit, &enter);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.Edit, &leave);
        QCOMPARE(enters, 1);
        QCOMPARE(leaves, 1);
    }

    void RepaintLockIsCounted()
    {
        EditWindow<TVorqCustomTextEdit> w;
        // Two locks and one unlock leave painting off; updates return only when the count is back
        // at zero.
        w.Edit->LockInnerEditRepainting();
        w.Edit->LockInnerEditRepainting();
        w.Edit->UnlockInnerEditRepainting();
        QVERIFY(!w.Inner()->updatesEnabled());
        w.Edit->UnlockInnerEditRepainting();
        QVERIFY(w.Inner()->updatesEnabled());
    }

    void ButtonsFollowTheProperties()
    {
        EditWindow<TVorqCustomTextEdit> w;
        QList<int> clicks;
        w.Edit->Properties()->OnButtonClick = [&](QObject*, int index) { clicks << index; };
        TVorqEditButton* first = w.Edit->Properties()->Buttons()->Add();
        w.Edit->Properties()->Buttons()->Add()->SetDefault(true);
        QCOMPARE(w.Edit->VisibleButtonCount(), 2);
        first->SetVisible(false);
        QCOMPARE(w.Edit->VisibleButtonCount(), 1);
        // With the first button hidden, visible widget 0 is the second button, and OnButtonClick
        // reports its index in Buttons(), 1, not its visible position.
        QTest::mouseClick(w.Edit->ButtonWidget(0), Qt::LeftButton);
        QCOMPARE(clicks, QList<int>{1});
        // The click key clicks the default button.
        QTest::keyClick(w.Inner(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(clicks, (QList<int>{1, 1}));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TextEditTest)
#include "vorq_text_edit_test.moc"
