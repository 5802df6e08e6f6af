/*
 * Drives the masked editor through real key, mouse, clipboard, drop, middle-click and input-method
 * events, and through its properties and typed accessors, then checks the shown text, the
 * selection, the beeps, the stored edit value, the validation messages and the enter/exit events.
 * MaskWindow gives one editor in an active window, with a second focusable widget to leave to.
 * TwoEditWindow gives a freshly shown window in which focus order and events can be logged. Both
 * install the dotted regional settings before any editor is built. Most tests run a table of
 * cases, each in a fresh window, so no state carries from one row to the next.
 */
#include "vorq_cx_mask_edit.h"
#include "mask_test_support.h"
#include "vorq_edit_registry.h"
#include "vorq_edit_test_support.h"
#include "vorq_error.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

using namespace vorq;
using vorq::test::BeepCounter;
using vorq::test::ErrorRecorder;

namespace {

// Validation messages end with a carriage return, QChar(13), and this sentence. The tests compare
// whole message strings, so expected messages must carry this exact suffix.
const QString EscLine = QChar(13) + QStringLiteral("Naciśnij klawisz Esc aby przywrócić poprzednią wartość !!!");

// A masked edit in an active window, under the dotted regional settings.
struct MaskWindow {
    // An empty mask leaves the editor unmasked, which is how WithoutAMaskItIsATextEdit and the
    // unmasked half of SelTextIsAnEditLikeTyping get a plain text edit. BeepOnError is switched on
    // so that refused keys reach BeepCounter.
    explicit MaskWindow(const QString& mask = QString())
    {
        if (!mask.isEmpty())
            Edit->Properties()->SetEditMask(mask);
        Edit->Properties()->SetBeepOnError(true);
    }
    // The backstop that restores the editor's own text after a change behind its back must not
    // fire unnoticed. A test that triggers it on purpose raises ExpectedRestores; in every other
    // test the count has to stay 0 when the window is destroyed.
    ~MaskWindow() { QCOMPARE(Edit->TextRestoredCount(), ExpectedRestores); }

    // Requires a masked editor whose mode is a TVorqCxMaskEditMode. No test changes the mask kind
    // from its default, and unmasked windows never call this, so the dereference always has an
    // object.
    TVorqCxMaskEditMode& Mode() const { return *dynamic_cast<TVorqCxMaskEditMode*>(Edit->Mode()); }
    QWidget* Inner() const { return W.Inner(); }
    // Shows a text with a selection, as a mode sees it.
    void Set(const QString& text, int start, int length = 0) const
    {
        // Goes through the host's internal setters instead of key events. A case can therefore
        // start from an exact text and selection without any entry, Enter or validation step
        // running first.
        Edit->SetDisplayText(text);
        Edit->SetSelStartInternal(start);
        Edit->SetSelLengthInternal(length);
    }
    // The focus comes back with Tab, as a user enters the field: the whole text selected.
    void TabIn() const
    {
        // Moving the focus away first makes the following Tab a fresh entry into the field, so the
        // editor gets the entry behaviour under test, for example the whole text selected.
        W.Other->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(W.Other->hasFocus());
        Edit->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(Inner()->hasFocus());
    }
    // The point of the inner editor where a click puts the caret before the character at index.
    QPoint PointAt(int index) const
    {
        // Scans every x across the middle row of the inner line edit and returns the first point
        // whose caret position is index. If no pixel maps there, the warning is logged and the
        // left edge is returned, so the test still runs and then fails on its own comparison
        // instead of stopping here.
        QLineEdit* inner = Edit->InnerEdit();
        const int y = inner->height() / 2;
        for (int x = 0; x < inner->width(); ++x)
            if (inner->cursorPositionAt(QPoint(x, y)) == index)
                return QPoint(x, y);
        qWarning("no place of the caret before %d", index);
        return QPoint(0, y);
    }
    // A left click that puts the caret before the character at index.
    void ClickAt(int index) const
    {
        QTest::mouseClick(Edit->InnerEdit(), Qt::LeftButton, Qt::NoModifier, PointAt(index));
    }
    // Real key events: characters, and {BS} {DEL} {L} {R} {HOME} {END} {INS}.
    void Keys(const QString& keys) const
    {
        // A "{" starts a named key that runs to the next "}". Names not in the table send nothing.
        // Any other character is sent as one key through toLatin1, so only Latin-1 characters can
        // be typed this way.
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] == u'{') {
                const qsizetype end = keys.indexOf(u'}', i);
                const QString name = keys.mid(i + 1, end - i - 1);
                i = end;
                const std::pair<const char*, Qt::Key> named[] = {
                    {"BS", Qt::Key_Backspace}, {"DEL", Qt::Key_Delete}, {"L", Qt::Key_Left},    {"R", Qt::Key_Right},
                    {"HOME", Qt::Key_Home},    {"END", Qt::Key_End},    {"INS", Qt::Key_Insert}};
                for (const auto& [n, key] : named)
                    if (name == QLatin1String(n))
                        QTest::keyClick(Inner(), key);
                continue;
            }
            QTest::keyClick(Inner(), keys[i].toLatin1());
        }
    }

    // Raised only by tests that provoke the text-restoring backstop on purpose; the destructor
    // compares it with the editor's count.
    int ExpectedRestores = 0;
    // Declared before W, so the regional settings exist when the editor is constructed and,
    // because members are destroyed in reverse order, still exist when it is destroyed. Edit is
    // initialised from W and so must follow it.
    ScopedRegionalSettings Regional{vorq::test::DottedPreset()};
    vorq::test::EditWindow<TVorqCxMaskEdit> W;
    TVorqCxMaskEdit* Edit = W.Edit;
};

// A newly shown window with two masked edits and a plain line edit; the first
// edit gets the focus as the window gives it (ActiveWindowFocusReason).
struct TwoEditWindow {
    // Every edit logs "first" or "second" followed by "enter" or "exit" from its OnEnter and
    // OnExit handlers. The tests compare the whole Log, so each event must be raised exactly once
    // and in order.
    TwoEditWindow()
    {
        auto* layout = new QVBoxLayout(&Window);
        // The two masked edits come before the plain line edit in the layout. The tab order
        // follows creation, so a Tab from First reaches Second.
        for (TVorqCxMaskEdit* edit : {First, Second}) {
            layout->addWidget(edit);
            edit->OnEnter = [this, edit](QObject*) { Log << Name(edit) + QStringLiteral(" enter"); };
            edit->OnExit = [this, edit](QObject*) { Log << Name(edit) + QStringLiteral(" exit"); };
        }
        layout->addWidget(Plain);
    }
    void Show()
    {
        Window.show();
        Window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Window));
    }
    QString Name(TVorqCxMaskEdit* edit) const
    {
        return edit == First ? QStringLiteral("first") : QStringLiteral("second");
    }
    static QWidget* Inner(TVorqCxMaskEdit* edit) { return edit->InnerEdit(); }

    // As in MaskWindow, the regional settings are declared first so that they outlive the three
    // child widgets.
    ScopedRegionalSettings Regional{vorq::test::DottedPreset()};
    QWidget Window;
    // Owned by Window through the parent pointer and deleted with it, so the raw pointers need no
    // cleanup.
    TVorqCxMaskEdit* First = new TVorqCxMaskEdit(&Window);
    TVorqCxMaskEdit* Second = new TVorqCxMaskEdit(&Window);
    QLineEdit* Plain = new QLineEdit(&Window);
    QStringList Log;
};

// The outer ring of a widget's picture: where a line edit draws its frame.
QList<QRgb> FrameRing(QWidget* widget)
{
    // Collects the two outer rows and columns on each side of the grabbed picture. Corner pixels
    // appear twice. The order depends only on the size, so two rings can be compared element by
    // element only for widgets of equal size, which is why TheFocusFrameOfALineEdit fixes both
    // sizes first.
    const QImage image = widget->grab().toImage();
    QList<QRgb> ring;
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, 1, image.height() - 2, image.height() - 1})
            ring << image.pixel(x, y);
    for (int y = 0; y < image.height(); ++y)
        for (int x : {0, 1, image.width() - 2, image.width() - 1})
            ring << image.pixel(x, y);
    return ring;
}

} // namespace

class MaskEditTest : public QObject {
    Q_OBJECT
private slots:
    // Each row sets the insert or overwrite mode on the engine directly, places a text and
    // selection, sends keys, then checks the text, caret, selection length and beep count. An
    // empty text column means the mode's empty template.
    void EngineKeyTablesThroughTheWidget()
    {
        // Example from the table: with "(123) 456-7890" and the caret at 6, Backspace skips the
        // literals ") " and deletes the digit at index 3. The later digits move one place left
        // across the literals, giving "(124) 567-890 " with the caret at 3.
        const QString phone = QStringLiteral("(123) 456-7890");
        // Further rows: in ";D", typing "1.5.2024" gives "1 .5 .2024", because a typed "." ends
        // the section and leaves a blank. Delete at 0 of "01.05.2024" gives "1 .05.2024", so the
        // shift stays inside the day section. A key at 10 in a full date beeps once. An eleventh
        // digit in the phone mask beeps once, yet "x" in "999" is refused with no beep.
        const struct {
            const char* mask;
            bool overwrite;
            QString text; // empty: the mask's empty text
            int start, length;
            QString keys, textAfter;
            int startAfter, lengthAfter, beeps;
        } cases[] = {
            {";D", false, "", 0, 0, "01052024", "01.05.2024", 10, 0, 0},
            {";D", false, "", 0, 0, "1.5.2024", "1 .5 .2024", 10, 0, 0},
            {";D", false, "01.05.2024", 0, 0, "{DEL}", "1 .05.2024", 0, 0, 0},
            {";D", false, "01.05.2024", 10, 0, "1", "01.05.2024", 10, 0, 1},
            {";T", false, "", 0, 0, "9:5", "9 :5 ", 4, 0, 0},
            {"(999) 999-9999", false, "", 1, 0, "1234567890", phone, 14, 0, 0},
            {"(999) 999-9999", false, "", 1, 0, "12345678901", phone, 14, 0, 1},
            {"(999) 999-9999", false, phone, 6, 0, "{BS}", "(124) 567-890 ", 3, 0, 0},
            {"(999) 999-9999", false, phone, 3, 0, "{L}{L}{L}", phone, 1, 0, 0},
            {"(999) 999-9999", false, phone, 3, 0, "{R}{R}", phone, 7, 0, 0},
            {"(999) 999-9999", false, phone, 3, 0, "{HOME}", phone, 1, 0, 0},
            {"(999) 999-9999", false, phone, 3, 0, "{END}", phone, 14, 0, 0},
            {"999", false, "123", 1, 0, "x", "123", 1, 0, 0},
            {"999", false, "123", 0, 2, "{BS}", "3  ", 0, 0, 0},
            {"999", false, "123", 0, 2, "7", "73 ", 1, 0, 0},
            {"999", true, "123", 0, 1, "5", "523", 1, 1, 0},
            {"999", true, "123", 1, 1, "{BS}", "23 ", 0, 1, 0},
            {"999", true, "123", 0, 1, "{INS}", "123", 0, 0, 0},
            {">LL-0000;C", false, "AB-1234", 0, 0, "x", "XA-1234", 1, 0, 0},
            {";S5", false, "abc", 1, 0, "x", "axbc", 2, 0, 0},
            {"99999.99;N-", false, "    0,00", 5, 0, "12-3", " -123,00", 5, 0, 0},
            {"99999.99;N-", false, " -123,57", 6, 0, "{DEL}", " -123,70", 6, 0, 0},
            {"99999.99;N-", true, "   12,00", 6, 1, "9", "   12,90", 7, 1, 0},
        };
        // Overwrite rows: with "123" and the cue on index 0, "5" gives "523" and moves the
        // one-character cue to index 1. Backspace with the cue on index 1 removes "1" before it,
        // giving "23 " with the cue at 0. Insert at 0 returns to insert mode and clears the cue.
        // In ">LL-0000;C", "x" at 0 of "AB-1234" gives "XA-1234", uppercased, and the B falls out
        // of its two-letter section.
        for (const auto& c : cases) {
            const QString label = QStringLiteral("%1 / %2 at %3: %4").arg(c.mask, c.text).arg(c.start).arg(c.keys);
            MaskWindow w(QString::fromLatin1(c.mask));
            BeepCounter beeps;
            // Number rows of "99999.99;N-": typing "12-3" at 5 of "    0,00" gives " -123,00".
            // Delete at 6 of " -123,57" drops the 5 and pads the fraction to " -123,70". An
            // overwrite "9" at 6 of "   12,00" gives "   12,90" with the cue moved to 7.
            w.Mode().Mask().SetInsertMode(!c.overwrite);
            // When the row's text is empty, the starting text is the mask's own empty template,
            // taken from the mode.
            w.Set(c.text.isEmpty() ? w.Mode().GetEmptyString() : c.text, c.start, c.length);
            w.Keys(c.keys);
            QVERIFY2(w.Edit->EditText() == c.textAfter, qPrintable(label + " -> " + w.Edit->EditText()));
            QVERIFY2(w.Edit->SelStart() == c.startAfter, qPrintable(label));
            QVERIFY2(w.Edit->SelLength() == c.lengthAfter, qPrintable(label));
            QVERIFY2(beeps.Count == c.beeps, qPrintable(label));
        }
    }

    // With the whole phone selected, the first digit clears the selection down to the template and
    // lands in the first editable place after "(": "(5  )    -    " with the caret at 2. Later
    // digits continue from there.
    void SelectAllThenTypingStartsAfterTheLeadingLiteral()
    {
        MaskWindow w(QStringLiteral("(999) 999-9999"));
        w.Set(QStringLiteral("(123) 456-7890"), 0, 14);
        w.Keys(QStringLiteral("5"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(5  )    -    "));
        QCOMPARE(w.Edit->SelStart(), 2);
        w.Keys(QStringLiteral("67"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(567)    -    "));
    }

    // Insert toggles the engine's mode. In overwrite the character under the caret is selected as
    // the cue, and in insert the selection is empty. Shift+End extends the selection over all
    // three characters, and Shift+Insert pastes "98" at 0 of the blank "   ".
    void InsertKeyAndShiftKeys()
    {
        MaskWindow w(QStringLiteral("999"));
        w.Set(QStringLiteral("123"), 0);
        QTest::keyClick(w.Inner(), Qt::Key_Insert);
        QVERIFY(!w.Mode().Mask().InsertMode());
        QCOMPARE(w.Edit->SelLength(), 1); // the character under the caret
        QTest::keyClick(w.Inner(), Qt::Key_Insert);
        QVERIFY(w.Mode().Mask().InsertMode());
        QCOMPARE(w.Edit->SelLength(), 0);
        // Shift+End is left to the line edit, which extends the selection.
        QTest::keyClick(w.Inner(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(w.Edit->SelLength(), 3);
        // Shift+Insert pastes through the engine.
        QApplication::clipboard()->setText(QStringLiteral("98"));
        w.Set(QStringLiteral("   "), 0);
        QTest::keyClick(w.Inner(), Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("98 "));
    }

    // Ctrl+Backspace, Undo then Redo, and DeleteEndOfLine are sent in turn; the check that follows
    // only sees that together they leave the typed text in place. Ctrl+Del at 1 then acts as
    // Delete: one digit goes and the rest move left across the literals, giving "(234) 56 -    ".
    void ClosedChannelsLeaveTheTextToTheEngine()
    {
        MaskWindow w(QStringLiteral("(999) 999-9999"));
        w.Set(QStringLiteral("(   )    -    "), 1);
        w.Keys(QStringLiteral("123456"));
        const QString typed = QStringLiteral("(123) 456-    ");
        QCOMPARE(w.Edit->EditText(), typed);
        // Word deletion and undo would bypass the mask.
        QTest::keyClick(w.Inner(), Qt::Key_Backspace, Qt::ControlModifier);
        QTest::keySequence(w.Inner(), QKeySequence::Undo);
        QTest::keySequence(w.Inner(), QKeySequence::Redo);
        QTest::keySequence(w.Inner(), QKeySequence::DeleteEndOfLine);
        QCOMPARE(w.Edit->EditText(), typed);
        // Ctrl+Del is Delete through the engine.
        w.Edit->SetSelStartInternal(1);
        QTest::keyClick(w.Inner(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(234) 56 -    "));
        // The context menu has no undo and its paste goes through the engine.
        QApplication::clipboard()->setText(QStringLiteral("x9\n8"));
        w.Set(typed, 10);
        std::unique_ptr<QMenu> menu(w.Edit->CreateContextMenu());
        QAction* paste = nullptr;
        for (QAction* a : menu->actions()) {
            QVERIFY(a->objectName() != QStringLiteral("edit-undo"));
            QVERIFY(a->objectName() != QStringLiteral("edit-redo"));
            if (a->objectName() == QStringLiteral("edit-paste"))
                paste = a;
        }
        QVERIFY(paste);
        paste->trigger();
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(123) 456-9   "));
        // A drop is inserted through the engine at the drop position.
        QMimeData mime;
        mime.setText(QStringLiteral("7a7"));
        w.Edit->SetSelStartInternal(11);
        const QPoint at = w.Inner()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        w.Edit->SetSelStartInternal(0);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Inner(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.Inner(), &drop);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(123) 456-977 "));
        // A middle click pastes the primary selection through the engine at the click.
        {
            // The primary-selection source is replaced with one returning "5x6". The scope guard
            // puts the previous source back even when a check fails. A middle click before index 1
            // inserts 5 and 6 there, the later digits shift right across the literals, and the
            // change counts as a user edit.
            const TVorqSelectionSource previous =
                SetVorqSelectionSource([] { return std::optional<QString>(QStringLiteral("5x6")); });
            const auto restore = qScopeGuard([&] { SetVorqSelectionSource(previous); });
            w.Set(typed, 0);
            w.Edit->SetSelStartInternal(1);
            const QPoint first = w.Inner()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            w.Edit->SetSelStartInternal(14);
            QTest::mouseClick(w.Inner(), Qt::MiddleButton, Qt::NoModifier, first);
            QCOMPARE(w.Edit->EditText(), QStringLiteral("(561) 234-56  "));
            QVERIFY(w.Edit->ModifiedAfterEnter());
        }
        // An input-method commit goes character by character through the mode.
        w.Set(QStringLiteral("(   )    -    "), 1);
        // The commit "1x2\n3" at index 1 is fed through the mode one character at a time. The
        // digits 1, 2 and 3 fill the area code, and "x" and the line feed add nothing.
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("1x2\n3"));
        QApplication::sendEvent(w.Inner(), &ime);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(123)    -    "));
    }

    void BackstopRestoresTheModeText()
    {
        MaskWindow w(QStringLiteral("999"));
        w.Set(QStringLiteral("12 "), 2);
        // The expected warning has to be registered before the change that logs it. The direct
        // setText on the inner line edit bypasses the mode, so the editor puts "12 " back and
        // counts one restore, which ExpectedRestores then allows.
        QTest::ignoreMessage(QtWarningMsg, "text changed behind the editor; its own text restored");
        w.Edit->InnerEdit()->setText(QStringLiteral("abc"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("12 "));
        QCOMPARE(w.Edit->TextRestoredCount(), 1);
        w.ExpectedRestores = 1;
    }

    // Pasting "98" over the selected "123" first deletes it through the engine, leaving 4567890
    // followed by blanks. The paste then inserts 98 in front, giving "(984) 567-890 " with the
    // caret at 3. The edit value is updated at once and the change is marked as made after
    // entering.
    void ClipboardPasteCutAndSelText()
    {
        MaskWindow w(QStringLiteral("(999) 999-9999"));
        BeepCounter beeps;
        // A paste over a selection deletes it through the engine, then inserts.
        w.Set(QStringLiteral("(123) 456-7890"), 1, 3);
        QApplication::clipboard()->setText(QStringLiteral("98"));
        QTest::keySequence(w.Inner(), QKeySequence::Paste);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(984) 567-890 "));
        QCOMPARE(w.Edit->SelStart(), 3);
        QCOMPARE(w.Edit->SelLength(), 0);
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("(984) 567-890 "));
        QVERIFY(w.Edit->ModifiedAfterEnter());
        // Cut copies the selection and deletes it through the engine.
        w.Set(QStringLiteral("(123) 456-7890"), 6, 3);
        QTest::keySequence(w.Inner(), QKeySequence::Cut);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("456"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(123) 789-0   "));
        // SelText takes the place of as many characters as it is long, from
        // the selection's start; the literals stay in place.
        w.Set(QStringLiteral("(123) 456-7890"), 2, 6);
        w.Edit->SetSelText(QStringLiteral("55"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(155) 456-7890"));
        QCOMPARE(w.Edit->SelStart(), 4);
        // At the end the caret stays on the last character.
        w.Set(QStringLiteral("(123) 456-789 "), 13);
        w.Edit->SetSelText(QStringLiteral("0"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(123) 456-7890"));
        QCOMPARE(w.Edit->SelStart(), 13);
        QCOMPARE(beeps.Count, 0);
    }

    // The text and selection are set again after switching to read-only, so the later checks start
    // from the same "123" fully selected. Cut still puts "123" on the clipboard while leaving the
    // text, and neither Paste nor keys change it.
    void ReadOnlyRefusesPasteAndCut()
    {
        MaskWindow w(QStringLiteral("999"));
        w.Set(QStringLiteral("123"), 0, 3);
        w.Edit->Properties()->SetReadOnly(true);
        w.Set(QStringLiteral("123"), 0, 3);
        QApplication::clipboard()->setText(QStringLiteral("45"));
        w.Edit->PasteFromClipboard();
        QCOMPARE(w.Edit->EditText(), QStringLiteral("123"));
        w.Edit->CutToClipboard();
        QCOMPARE(w.Edit->EditText(), QStringLiteral("123"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("123"));
        w.Keys(QStringLiteral("{DEL}{BS}9"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("123"));
    }

    // On Enter, "1.5.2024" is completed to "01.05.2024" and stored. An impossible 31.02.2024 gives
    // the engine's message on Enter and again when the focus is sent away, and the focus then
    // comes back. Esc returns to the value stored on Enter, clears the modified flag, and the next
    // exit passes without a third message.
    void ValidationOnEnterAndOnLeaving()
    {
        ErrorRecorder errors;
        MaskWindow w(QStringLiteral(";D"));
        // A partly typed date is completed on Enter.
        w.Set(w.Mode().GetEmptyString(), 0);
        w.Keys(QStringLiteral("1.5.2024"));
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        QVERIFY(errors.Messages.isEmpty());
        QCOMPARE(w.Edit->EditText(), QStringLiteral("01.05.2024"));
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("01.05.2024"));
        // An impossible date reports the engine's message, on Enter and on leaving.
        w.Set(w.Mode().GetEmptyString(), 0);
        w.Keys(QStringLiteral("31022024"));
        QTest::keyClick(w.Inner(), Qt::Key_Return);
        const QString message = QStringLiteral("Błędnie podana data, prawidłowy format to:dd.MM.yyyy") + EscLine;
        QCOMPARE(errors.Messages, QStringList{message});
        w.W.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(errors.Messages, (QStringList{message, message}));
        QTRY_VERIFY(w.Inner()->hasFocus());
        // Esc gives back the value from entry.
        QTest::keyClick(w.Inner(), Qt::Key_Escape);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("01.05.2024"));
        QVERIFY(!w.Edit->ModifiedAfterEnter());
        w.W.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(errors.Messages.size(), 2);
        QVERIFY(w.W.Other->hasFocus());
    }

    // The window's first focus counts as one entry, and AutoSelect selects all ten characters. Esc
    // after a Delete restores the loaded value. A value given by code while focused becomes the
    // new Esc target. Activating another window and coming back adds no second "first enter" to
    // the log.
    void TheFirstFocusOfANewWindowEnters()
    {
        TwoEditWindow w;
        w.First->Properties()->SetEditMask(QStringLiteral(";D"));
        w.First->SetEditValue(Variant("01.05.2024"));
        w.Show();
        QTRY_VERIFY(w.Inner(w.First)->hasFocus());
        QCOMPARE(w.Log, QStringList{"first enter"});
        QCOMPARE(w.First->SelLength(), 10); // AutoSelect
        // Esc gives back the loaded value, never an empty one.
        w.First->SetSelStartInternal(0);
        QTest::keyClick(w.Inner(w.First), Qt::Key_Delete);
        QCOMPARE(w.First->EditText(), QStringLiteral("1 .05.2024"));
        QTest::keyClick(w.Inner(w.First), Qt::Key_Escape);
        QCOMPARE(w.First->EditText(), QStringLiteral("01.05.2024"));
        QCOMPARE(w.First->EditValue().AsText(), QStringLiteral("01.05.2024"));
        // A value given while the editor has the focus is the one Esc goes back to.
        w.First->SetEditValue(Variant("02.06.2025"));
        QTest::keyClick(w.Inner(w.First), Qt::Key_Delete);
        QTest::keyClick(w.Inner(w.First), Qt::Key_Escape);
        QCOMPARE(w.First->EditText(), QStringLiteral("02.06.2025"));
        // Coming back from another window does not enter again.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        w.Window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.Window));
        QTRY_VERIFY(w.Inner(w.First)->hasFocus());
        QCOMPARE(w.Log, QStringList{"first enter"});
    }

    // With an impossible date typed, Tab, a click on Second and a focus given by code to Plain are
    // each refused with a message, three in all, and no exit is logged. Processing pending events
    // shows no delayed focus change follows. After Esc, one Tab raises "first exit" and "second
    // enter" once each and no new message.
    void AFailedValidationKeepsTheFocusWithoutEvents()
    {
        ErrorRecorder errors;
        TwoEditWindow w;
        w.First->Properties()->SetEditMask(QStringLiteral(";D"));
        w.Second->Properties()->SetEditMask(QStringLiteral("999"));
        w.Show();
        QTRY_VERIFY(w.Inner(w.First)->hasFocus());
        QTest::keyClicks(w.Inner(w.First), QStringLiteral("31022024"));
        // Tab, a click on the other editor and a focus given by code: each is refused.
        QTest::keyClick(w.Inner(w.First), Qt::Key_Tab);
        QVERIFY(w.Inner(w.First)->hasFocus());
        QTest::mouseClick(w.Inner(w.Second), Qt::LeftButton);
        QVERIFY(w.Inner(w.First)->hasFocus());
        w.Plain->setFocus(Qt::TabFocusReason);
        QVERIFY(w.Inner(w.First)->hasFocus());
        QCoreApplication::processEvents();
        QVERIFY(w.Inner(w.First)->hasFocus());
        QCOMPARE(errors.Messages.size(), 3);
        QCOMPARE(w.Log, QStringList{"first enter"});
        // Corrected, the focus moves on and each editor sees its own events once.
        QTest::keyClick(w.Inner(w.First), Qt::Key_Escape);
        QTest::keyClick(w.Inner(w.First), Qt::Key_Tab);
        QTRY_VERIFY(w.Inner(w.Second)->hasFocus());
        QCOMPARE(w.Log, (QStringList{"first enter", "first exit", "second enter"}));
        QCOMPARE(errors.Messages.size(), 3);
    }

    // After one digit is typed and the whole text is selected, typing starts after the leading
    // literals of each mask, for example "+48 " or "ID-". The check on SelLength first confirms
    // that SelectAll selected every character.
    void SelectAllThenTypingAfterLeadingLiterals()
    {
        const struct {
            const char* mask;
            QString keys, text;
        } cases[] = {
            {"(999) 999-9999", "567", "(567)    -    "},
            {"+48 999 999 999;0; ", "501", "+48 501        "},
            {"ID-9999;0; ", "42", "ID-42  "},
            {"-- 999;0; ", "7", "-- 7  "},
        };
        for (const auto& c : cases) {
            MaskWindow w(QString::fromLatin1(c.mask));
            w.Edit->SetEditValue(Variant(w.Mode().GetEmptyString()));
            w.Keys(QStringLiteral("1"));
            QTest::keySequence(w.Inner(), QKeySequence::SelectAll);
            QCOMPARE(w.Edit->SelLength(), int(w.Edit->EditText().size()));
            w.Keys(c.keys);
            QVERIFY2(w.Edit->EditText() == c.text,
                     qPrintable(QString::fromLatin1(c.mask) + " -> " + w.Edit->EditText()));
        }
    }

    // SetSelText sets ModifiedAfterEnter just as typing does. "78" over the selected "123"
    // replaces two characters, giving "783-456", and that text is stored when the field is left.
    // The unmasked editor behaves the same, storing "aXc".
    void SelTextIsAnEditLikeTyping()
    {
        MaskWindow w(QStringLiteral("999-999"));
        w.Edit->SetEditValue(Variant("123-456"));
        w.Set(QStringLiteral("123-456"), 0, 3);
        w.Edit->SetModifiedAfterEnter(false);
        w.Edit->SetSelText(QStringLiteral("78"));
        QVERIFY(w.Edit->ModifiedAfterEnter());
        QCOMPARE(w.Edit->EditText(), QStringLiteral("783-456"));
        w.W.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("783-456"));
        // Unmasked the same.
        MaskWindow plain;
        plain.Edit->SetText(QStringLiteral("abc"));
        plain.Edit->SetSelStart(1);
        plain.Edit->SetSelLength(1);
        plain.Edit->SetModifiedAfterEnter(false);
        plain.Edit->SetSelText(QStringLiteral("X"));
        QVERIFY(plain.Edit->ModifiedAfterEnter());
        plain.W.Other->setFocus(Qt::TabFocusReason);
        QCOMPARE(plain.Edit->EditValue().AsText(), QStringLiteral("aXc"));
    }

    // When the focus leaves, HideSelection on clears both the drawn selection and SelLength, while
    // off keeps the three characters selected. The overwrite cue, a one-character selection, is
    // dropped on leaving. After returning, a caret move such as End then Home shows the cue again.
    void HideSelectionAndOverwriteModeWhenTheFocusLeaves()
    {
        for (bool hide : {true, false}) {
            MaskWindow w(QStringLiteral("999999"));
            w.Edit->Properties()->SetHideSelection(hide);
            w.Set(QStringLiteral("123456"), 1, 3);
            w.W.Other->setFocus(Qt::TabFocusReason);
            QCOMPARE(w.Edit->InnerEdit()->hasSelectedText(), !hide);
            QCOMPARE(w.Edit->SelLength(), hide ? 0 : 3);
        }
        // In overwrite mode the character under the caret is selected only while focused.
        MaskWindow w(QStringLiteral("999999"));
        w.Set(QStringLiteral("123456"), 2);
        QTest::keyClick(w.Inner(), Qt::Key_Insert);
        QCOMPARE(w.Edit->SelLength(), 1);
        w.W.Other->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(!w.Edit->InnerEdit()->hasSelectedText());
        w.Edit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Inner(), Qt::Key_End);
        QTest::keyClick(w.Inner(), Qt::Key_Home);
        QCOMPARE(w.Edit->SelLength(), 1);
    }

    // Each row is entered from Home, once typed and once pasted with Ctrl+V. After Tab the stored
    // value must equal the table, for example "00950" in "99-999;S" giving "00-950". The QTRY
    // checks first that the focus really moved, so no validation held it back.
    void TypedOrPastedCharactersStayWhenTheFieldIsLeft()
    {
        const struct {
            const char* mask;
            QString chars, stored;
        } cases[] = {
            {"99-99;S", "1234", "12-34"},
            {"99-999;S", "00950", "00-950"},
            {"99-999;1;_", "00950", "00-950"},
            {"(999) 999-9999;0; ", "1234567890", "(123) 456-7890"},
        };
        for (const auto& c : cases) {
            for (bool paste : {false, true}) {
                const QString row = QStringLiteral("%1 %2").arg(c.mask, paste ? "pasted" : "typed");
                MaskWindow w(QString::fromLatin1(c.mask));
                QTRY_VERIFY(w.Inner()->hasFocus());
                QTest::keyClick(w.Inner(), Qt::Key_Home);
                if (paste) {
                    QApplication::clipboard()->setText(c.chars);
                    QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
                } else {
                    QTest::keyClicks(w.Inner(), c.chars);
                }
                QTest::keyClick(w.Inner(), Qt::Key_Tab);
                QTRY_VERIFY2(w.W.Other->hasFocus(), qPrintable(row));
                QVERIFY2(w.Edit->EditValue().AsText() == c.stored,
                         qPrintable(row + QStringLiteral(": ") + w.Edit->EditValue().AsText()));
            }
        }
    }

    // Text set by code is read as a number: "39/" gives 39, "1.234,50" reads the dot as a
    // thousands group and gives 1234.5, and "12,5 zl" drops the trailing letters. The same text
    // pasted gives the same shown value. "123456,5" needs six integer digits where the mask has
    // five, so it is refused with one beep and "    0,00" stays.
    void NumbersSetByCodeAreReadAsPasted()
    {
        const struct {
            QString text, shown;
            double value;
        } cases[] = {
            {"39/", "   39,00", 39.0},
            {"1.234,50", " 1234,50", 1234.5},
            {"12,5 zl", "   12,50", 12.5},
        };
        for (const auto& c : cases) {
            MaskWindow w(QStringLiteral("99999.99;N-"));
            w.Edit->SetText(c.text);
            QCOMPARE(w.Edit->EditValue().AsText(), c.shown);
            QCOMPARE(w.Edit->AsFloat(), c.value);
            QVERIFY(w.Edit->ValidateEdit());
            // The same text pasted gives the same.
            QApplication::clipboard()->setText(c.text);
            QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(w.Edit->EditText(), c.shown);
        }
        // A value that does not fit is refused, as its paste is: the old value stays.
        MaskWindow w(QStringLiteral("99999.99;N-"));
        BeepCounter beeps;
        w.Edit->SetText(QStringLiteral("123456,5"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("    0,00"));
        QCOMPARE(beeps.Count, 1);
        QVERIFY(w.Edit->ValidateEdit());
    }

    void NothingHighlightedInAnUnfocusedEditor()
    {
        // The overwrite cue selects one character. However the focus leaves,
        // the editor is drawn with nothing highlighted, as a plain line edit
        // with the same text and no selection.
        const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        auto highlighted = [&](QWidget* widget) {
            const QImage image = widget->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += QColor(image.pixel(x, y)) == highlight;
            return n;
        };
        // The three ways of leaving are Tab, a mouse click on the plain line edit, and setFocus
        // from code. After each, the editor must draw like an unselected line edit and report
        // SelLength 0. Coming back and pressing Home must show the one-character cue again.
        for (int how = 0; how < 3; ++how) {
            TwoEditWindow w;
            w.First->Properties()->SetEditMask(QStringLiteral("(999) 999-9999;0; "));
            w.Show();
            QTRY_VERIFY(w.Inner(w.First)->hasFocus());
            QTest::keyClicks(w.Inner(w.First), QStringLiteral("123"));
            QTest::keyClick(w.Inner(w.First), Qt::Key_Insert);
            QCOMPARE(w.First->SelLength(), 1);
            QVERIFY(highlighted(w.First) > 0); // the cue is seen while focused
            if (how == 0)
                QTest::keyClick(w.Inner(w.First), Qt::Key_Tab);
            else if (how == 1)
                QTest::mouseClick(w.Plain, Qt::LeftButton);
            else
                w.Plain->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(!w.Inner(w.First)->hasFocus());
            QCoreApplication::processEvents();
            w.Plain->setText(w.First->EditText());
            w.Plain->deselect();
            QVERIFY2(highlighted(w.First) == highlighted(w.Plain), qPrintable(QString::number(how)));
            QCOMPARE(w.First->SelLength(), 0);
            // Back in the editor the cue is shown again.
            w.First->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(w.Inner(w.First)->hasFocus());
            QTest::keyClick(w.Inner(w.First), Qt::Key_Home);
            QCOMPARE(w.First->SelLength(), 1);
        }
    }

    // Both widgets get the plain line edit's size hint, so their frame rings have the same length.
    // The first inequality confirms that the style draws a focus frame at all. The editor's
    // focused and unfocused rings must then match the line edit's ones pixel for pixel.
    void TheFocusFrameOfALineEdit()
    {
        // Wherever the style draws a focus frame for a line edit, the editor draws it too.
        TwoEditWindow w;
        w.Show();
        w.First->setFixedSize(w.Plain->sizeHint());
        w.Plain->setFixedSize(w.Plain->sizeHint());
        w.Plain->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.Plain->hasFocus());
        const QList<QRgb> plainFocused = FrameRing(w.Plain), editUnfocused = FrameRing(w.First);
        w.First->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w.Inner(w.First)->hasFocus());
        const QList<QRgb> plainUnfocused = FrameRing(w.Plain), editFocused = FrameRing(w.First);
        QVERIFY(plainFocused != plainUnfocused); // the style draws one
        QVERIFY(editFocused != editUnfocused);
        QCOMPARE(editFocused, plainFocused);
        QCOMPARE(editUnfocused, plainUnfocused);
    }

    // With IgnoreMaskBlank on, the formatted empty text passes validation. A partly filled "12
    // -456" fails and reports the generic data-entry message with the Esc suffix.
    void IgnoreMaskBlankAcceptsOnlyTheEmptyTemplate()
    {
        ErrorRecorder errors;
        MaskWindow w(QStringLiteral("000-000"));
        w.Edit->Properties()->SetIgnoreMaskBlank(true);
        w.Set(w.Mode().GetFormattedText(QString(), true), 0);
        QVERIFY(w.Edit->ValidateEdit());
        w.Set(QStringLiteral("12 -456"), 0);
        QVERIFY(!w.Edit->ValidateEdit());
        QCOMPARE(errors.Messages,
                 QStringList{QStringLiteral("Błędnie wprowadzone dane w okienku edycyjnym") + EscLine});
    }

    // EditingValue follows the text as it is typed, while EditValue keeps "12 " until the edit is
    // committed.
    void EditingValueWhileTyping()
    {
        MaskWindow w(QStringLiteral("999"));
        w.Edit->SetEditValue(Variant("12 "));
        w.Set(QStringLiteral("12 "), 2);
        QCOMPARE(w.Edit->EditingValue().AsText(), QStringLiteral("12 "));
        w.Keys(QStringLiteral("3"));
        QCOMPARE(w.Edit->EditingValue().AsText(), QStringLiteral("123"));
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("12 "));
    }

    // An empty date reads as EmptyDate and as this date-time and counts as empty. SetAsDate writes
    // "01.05.2024". After SetMaska(";T"), 0.5 is written and read back within 1e-9. The integer
    // and trimmed-string accessors use "99999", where " 7 " reads back trimmed as "7".
    void TypedAccessors()
    {
        MaskWindow w(QStringLiteral(";D"));
        QCOMPARE(w.Edit->AsDate(), EmptyDate);
        QCOMPARE(w.Edit->AsDateTime(), -693594.0);
        QVERIFY(w.Edit->IsEmptyValue());
        TDateTime may1 = 0;
        QVERIFY(TryEncodeDate(2024, 5, 1, may1));
        w.Edit->SetAsDate(may1);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("01.05.2024"));
        QCOMPARE(w.Edit->AsDate(), may1);

        w.Edit->SetMaska(QStringLiteral(";T"));
        QCOMPARE(w.Edit->Maska(), QStringLiteral(";T"));
        QCOMPARE(w.Edit->AsTime(), 0.0);
        w.Edit->SetAsTime(0.5);
        QVERIFY(std::fabs(w.Edit->AsTime() - 0.5) < 1e-9);

        w.Edit->SetMaska(QStringLiteral("99999"));
        w.Edit->SetAsInteger(42);
        QCOMPARE(w.Edit->AsInteger(), 42);
        w.Edit->SetAsString(QStringLiteral(" 7 "));
        QCOMPARE(w.Edit->AsTrimString(), QStringLiteral("7"));

        w.Edit->SetMaska(QStringLiteral("99999.99;N-"));
        w.Edit->SetAsFloat(12.5);
        QCOMPARE(w.Edit->AsFloat(), 12.5);
        w.Edit->SetAsCurrency(Currency::FromDouble(-3.25));
        QCOMPARE(w.Edit->AsCurrency(), Currency::FromDouble(-3.25));
        // Currency is written and read exactly, four decimals, no double on the way.
        w.Edit->SetMaska(QStringLiteral("999999999999.9999;N-"));
        for (std::int64_t scaled : {std::int64_t(1234567890123456), std::int64_t(-5), std::int64_t(9999999999999999)}) {
            w.Edit->SetAsCurrency(Currency{scaled});
            QCOMPARE(w.Edit->AsCurrency().Scaled, scaled);
        }
        w.Edit->SetAsCurrency(Currency{1234567890123456});
        QCOMPARE(w.Edit->EditText(), QStringLiteral("123456789012,3456"));
        w.Edit->SetMaska(QStringLiteral("9999.999999;N"));
        w.Edit->SetAsString(QStringLiteral("1,000050"));
        QCOMPARE(w.Edit->AsCurrency().Scaled, std::int64_t(10000)); // half to even
        w.Edit->SetAsString(QStringLiteral("1,000150"));
        QCOMPARE(w.Edit->AsCurrency().Scaled, std::int64_t(10002));

        // A write that fails beeps instead of raising.
        BeepCounter beeps;
        // The throwing handler makes every typed write fail. Each failure logs a warning, so each
        // one needs its own expected message registered beforehand. The second one is registered
        // for SetAsFloat. With BeepOnError off, that failure logs the warning but adds no beep.
        w.Edit->Properties()->OnEditValueChanged = [](QObject*) { throw EVorqError(QStringLiteral("x")); };
        QTest::ignoreMessage(QtWarningMsg, "typed value not written: x");
        w.Edit->SetAsInteger(5);
        QTest::ignoreMessage(QtWarningMsg, "typed value not written: x");
        QCOMPARE(beeps.Count, 1);
        w.Edit->Properties()->SetBeepOnError(false);
        w.Edit->SetAsFloat(1.0);
        QCOMPARE(beeps.Count, 1);
        w.Edit->Properties()->OnEditValueChanged = nullptr;

        // A read that does not convert raises.
        w.Edit->SetMaska(QString());
        w.Edit->SetText(QStringLiteral("abc"));
        try {
            (void)w.Edit->AsInteger();
            QFAIL("no error");
        } catch (const EVorqError& e) {
            QCOMPARE(e.Message(), QStringLiteral("'abc' is not a valid integer value"));
        }
    }

    // The defaults are ValidateOnEnter on, CaseInsensitive on and no mask. A mask of spaces is
    // stored as empty and still leaves the editor unmasked. "99999;N" raises one change notice and
    // aligns the text to the right. Setting the same mask again raises nothing. Only the plain
    // "999" allows left alignment while editing.
    void PropertiesOfTheMask()
    {
        TVorqCxMaskEditProperties p;
        QVERIFY(p.ValidateOnEnter());
        QVERIFY(p.CaseInsensitive());
        QVERIFY(!p.IsMasked());
        int notices = 0;
        connect(&p, &TVorqCustomEditProperties::PropertiesChanged, this, [&] { ++notices; });
        p.SetEditMask(QStringLiteral("   "));
        QCOMPARE(p.EditMask(), QString());
        QVERIFY(!p.IsMasked());
        notices = 0;

        p.SetEditMask(QStringLiteral("99999;N"));
        QCOMPARE(notices, 1);
        QCOMPARE(p.Alignment().Horz, TVorqAlignmentHorz::taRightJustify);
        QVERIFY(!p.UseLeftAlignmentOnEditing());
        p.SetEditMask(QStringLiteral("99999;N"));
        QCOMPARE(notices, 1); // the same mask again: nothing
        p.SetEditMask(QStringLiteral("999;Nf"));
        QVERIFY(!p.UseLeftAlignmentOnEditing());
        p.SetEditMask(QStringLiteral("999"));
        QVERIFY(p.UseLeftAlignmentOnEditing());

        // While masked, MaxLength is held at 0 whatever is set. After SetCharCase,
        // SetCaseInsensitive(false) still reads back as true. Assign copies the mask, so the copy
        // is masked as well.
        p.SetMaxLength(10);
        QCOMPARE(p.MaxLength(), 0);
        p.SetCharCase(TEditCharCase::ecUpperCase);
        p.SetCaseInsensitive(false);
        QVERIFY(p.CaseInsensitive());

        TVorqCxMaskEditProperties copy;
        copy.Assign(p);
        QCOMPARE(copy.EditMask(), QStringLiteral("999"));
        QVERIFY(copy.IsMasked());

        // The test expects kind 1 to raise the unknown-kind error. The registry entry must carry
        // the published description and create a TVorqCxMaskEditProperties.
        try {
            p.ModeClassFor(TVorq_cxEditMaskKind(1));
            QFAIL("no error");
        } catch (const EVorqError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Nie znany rodzaj EditMask"));
        }
        const TVorqRegisteredEditProperties* entry =
            TVorqEditPropertiesRegistry::Instance().Find(QStringLiteral("TVorqCxMaskEditProperties"));
        QVERIFY(entry);
        QCOMPARE(entry->Description, QStringLiteral("VorqMaskEdit|Vorq Edit."));
        QVERIFY(qobject_cast<TVorqCxMaskEditProperties*>(entry->Create().get()));
    }

    // The properties format a display value on their own, without an editor, both unfocused and
    // focused. "123456" under "000-000;0" shows as "123-456", and a new mask takes effect for the
    // next call.
    void DisplayValueThroughTheTemporaryMode()
    {
        const ScopedRegionalSettings regional(vorq::test::DottedPreset());
        TVorqCxMaskEditProperties p;
        p.SetEditMask(QStringLiteral("000-000;0"));
        Variant shown;
        p.PrepareDisplayValue(Variant("123456"), shown, false);
        QCOMPARE(shown.AsText(), QStringLiteral("123-456"));
        p.SetEditMask(QStringLiteral("00/00;0"));
        p.PrepareDisplayValue(Variant("1234"), shown, true);
        QCOMPARE(shown.AsText(), QStringLiteral("12/34"));
    }

    // A new editor shows the mask's template "   ". Setting the same mask again keeps the value
    // "123". A different mask replaces both the text and the edit value with the new template, and
    // MaxLength stays 0.
    void ANewMaskBringsItsTemplate()
    {
        MaskWindow w(QStringLiteral("999"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("   "));
        w.Edit->SetEditValue(Variant("123"));
        w.Edit->Properties()->SetEditMask(QStringLiteral("999"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("123"));
        w.Edit->Properties()->SetEditMask(QStringLiteral("00-00"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("  -  "));
        QCOMPARE(w.Edit->EditValue().AsText(), w.Mode().GetEmptyString());
        w.Edit->Properties()->SetMaxLength(10);
        QCOMPARE(w.Edit->Properties()->MaxLength(), 0);
    }

    // Unmasked, typing goes straight into the text, spelling is offered, and MaxLength keeps the
    // value set.
    void WithoutAMaskItIsATextEdit()
    {
        MaskWindow w;
        QVERIFY(!w.Edit->IsMasked());
        QTest::keyClicks(w.Inner(), QStringLiteral("ab"));
        QCOMPARE(w.Edit->Text(), QStringLiteral("ab"));
        QVERIFY(w.Edit->SupportsSpelling());
        w.Edit->Properties()->SetMaxLength(3);
        QCOMPARE(w.Edit->Properties()->MaxLength(), 3);
    }

    // From each state a user reaches, the characters typed, or pasted with
    // Ctrl+V, are stored in order once the field is left with Tab; pasting
    // gives what typing gives.
    void TypingAndPastingFromEveryStartingState()
    {
        // Selected is the whole text after Tab. Emptied is SelectAll then Delete. Template is the
        // caret at Home. Overwrite is Home then Insert. OnLiteral is a click at the row's index,
        // and LeftEdge is a click at index 0.
        enum Start { Selected, Emptied, Template, Overwrite, OnLiteral, LeftEdge };
        const struct {
            const char* mask;
            Start start;
            QString value; // the value before; empty: the template
            int at;        // the caret for OnLiteral
            QString chars, stored;
        } cases[] = {
            {"99-999;S", Selected, "", 0, "00950", "00-950"},
            {"99-999;S", Emptied, "", 0, "00950", "00-950"},
            {"99-999;S", Template, "", 0, "00950", "00-950"},
            {"(999) 999-9999;S", Selected, "", 0, "6015551234", "(601) 555-1234"},
            {"(999) 999-9999;S", Emptied, "", 0, "6015551234", "(601) 555-1234"},
            {"(999) 999-9999;S", LeftEdge, "", 0, "6015551234", "(601) 555-1234"},
            {"99-99;S", Overwrite, "12-34", 0, "56", "56-34"},
            {"99-999;S", OnLiteral, "12-3", 2, "4", "12-43"},
            {"99-99;S", Emptied, "", 0, "12", "12"},
            {"!99-99;S", Selected, "", 0, "1234", "12-34"},
            {"!99-99;S", Emptied, "", 0, "1234", "12-34"},
            {"(999) 999-9999", Selected, "", 0, "6015551234", "(601) 555-1234"},
            {"99-99", Overwrite, "12-34", 0, "56", "56-34"},
            {">LL-0000;C", Selected, "", 0, "ab1234", "AB-1234"},
            {"99-99;C", Overwrite, "12-34", 0, "56", "56-34"},
            {";D", Selected, "", 0, "01052024", "01.05.2024"},
            {";D", Overwrite, "01.05.2024", 0, "02", "02.05.2024"},
            {";T", Emptied, "", 0, "0905", "09:05"},
            {";Z", Selected, "", 0, "010520240905", "01.05.2024 09:05"},
            {"99999.99;N-", Selected, "", 0, "12.5", "   12,50"},
        };
        for (const auto& c : cases) {
            for (bool paste : {false, true}) {
                const QString row = QStringLiteral("%1 from %2, %3 %4")
                                        .arg(QString::fromLatin1(c.mask))
                                        .arg(int(c.start))
                                        .arg(paste ? "pasted" : "typed", c.chars);
                // A non-empty value is set before the focus arrives, so it is the value in place
                // on entry.
                MaskWindow w(QString::fromLatin1(c.mask));
                if (!c.value.isEmpty())
                    w.Edit->SetEditValue(Variant(c.value));
                w.TabIn();
                switch (c.start) {
                case Selected: QCOMPARE(w.Edit->SelLength(), int(w.Edit->EditText().size())); break;
                case Emptied:
                    QTest::keySequence(w.Inner(), QKeySequence::SelectAll);
                    QTest::keyClick(w.Inner(), Qt::Key_Delete);
                    break;
                case Template:
                case Overwrite:
                    QTest::keyClick(w.Inner(), Qt::Key_Home);
                    if (c.start == Overwrite)
                        QTest::keyClick(w.Inner(), Qt::Key_Insert);
                    break;
                case OnLiteral:
                case LeftEdge: w.ClickAt(c.start == LeftEdge ? 0 : c.at); break;
                }
                if (paste) {
                    QApplication::clipboard()->setText(c.chars);
                    QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
                } else {
                    QTest::keyClicks(w.Inner(), c.chars);
                }
                // The text is read before Tab, so the last check can confirm that leaving stores
                // exactly what was on screen, not a reformatted text.
                const QString shown = w.Edit->EditText();
                QTest::keyClick(w.Inner(), Qt::Key_Tab);
                QTRY_VERIFY2(w.W.Other->hasFocus(), qPrintable(row));
                QVERIFY2(w.Edit->EditValue().AsText() == c.stored,
                         qPrintable(row + QStringLiteral(": ") + w.Edit->EditValue().AsText()));
                // What is stored is what was shown.
                QVERIFY2(shown == c.stored, qPrintable(row + QStringLiteral(" shown: ") + shown));
            }
        }
    }

    // A number set by code or pasted is the number a person reads from the
    // text, as typing it gives; a text that holds none is refused.
    void NumbersReadAsAPersonReadsThem()
    {
        // Further cases: "12-" gives -12 with the trailing minus, leading zeros are dropped, and
        // "-0,5" keeps its sign. "1e3", "12-3" and the six-digit "123456" are refused, so the
        // template "    0,00" stays. That is why ValidateEdit still passes, and the beep count
        // tells refusal apart.
        const struct {
            QString text, shown;
            bool valid;
        } cases[] = {
            {"12.5", "   12,50", true},
            {"12-", "  -12,00", true},
            {"1.234,50", " 1234,50", true},
            {"0000012,5", "   12,50", true},
            {"000000", "    0,00", true},
            {"-0,5", "   -0,50", true},
            // Refused as their paste is: the old value stays, with a beep.
            {"1e3", "    0,00", false},
            {"12-3", "    0,00", false},
            {"123456", "    0,00", false},
        };
        for (const auto& c : cases) {
            ErrorRecorder errors;
            BeepCounter beeps;
            MaskWindow w(QStringLiteral("99999.99;N-"));
            w.Edit->SetText(c.text);
            QVERIFY2(w.Edit->EditValue().AsText() == c.shown,
                     qPrintable(c.text + " -> " + w.Edit->EditValue().AsText()));
            QVERIFY(w.Edit->ValidateEdit());
            QCOMPARE(errors.Messages.size(), 0);
            QCOMPARE(beeps.Count, c.valid ? 0 : 1);
            // Pasted: the same number, or refused with the old value kept.
            w.Edit->SetText(QStringLiteral("7"));
            QTest::keySequence(w.Inner(), QKeySequence::SelectAll);
            QApplication::clipboard()->setText(c.text);
            QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
            QVERIFY2(w.Edit->EditText() == (c.valid ? c.shown : QStringLiteral("    7,00")),
                     qPrintable(c.text + " pasted -> " + w.Edit->EditText()));
        }
        // Typed, "12.5" gives the same number.
        MaskWindow w(QStringLiteral("99999.99;N-"));
        w.TabIn();
        QTest::keyClicks(w.Inner(), QStringLiteral("12.5"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("   12,50"));
    }

    // A number set by code, pasted or dropped is read as written: a "." before
    // three digits is a thousands group only where one can be meant; a text
    // with no number that fits is refused and the old value stays.
    void NumbersReadAsWritten()
    {
        // An empty shown value marks a row where the old "    7,00" must stay and exactly one beep
        // is expected.
        const QString refused; // the old value "    7,00" stays
        const struct {
            const char* mask;
            QString text, shown;
        } cases[] = {
            {"99999.999;N-", "0.125", "    0,125"}, {"99999.999;N-", "1.234", "    1,234"},
            {"99999.99;N-", "0.125", refused},      {"99999.99;N-", "12.5", "   12,50"},
            {"99999.99;N-", "1.234", " 1234,00"},   {"99999.99;N-", "1e3", refused},
            {"99999.99;N-", "123456", refused},
        };
        for (const auto& c : cases) {
            // Entry 0 sets the text by code, entry 1 pastes after Tab, and entry 2 drops at the
            // centre of the inner edit. All three must give the same text and beep count.
            for (int entry = 0; entry < 3; ++entry) {
                const QString row = QStringLiteral("%1 %2 by %3").arg(QString::fromLatin1(c.mask), c.text).arg(entry);
                MaskWindow w(QString::fromLatin1(c.mask));
                BeepCounter beeps;
                w.Edit->SetText(QStringLiteral("7"));
                const QString old = w.Edit->EditText();
                if (entry == 0) {
                    w.Edit->SetText(c.text);
                } else if (entry == 1) {
                    w.TabIn();
                    QApplication::clipboard()->setText(c.text);
                    QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
                } else {
                    QMimeData mime;
                    mime.setText(c.text);
                    const QPoint at(w.Inner()->width() / 2, w.Inner()->height() / 2);
                    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(w.Inner(), &enter);
                    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(w.Inner(), &drop);
                }
                const QString expected = c.shown.isEmpty() ? old : c.shown;
                QVERIFY2(w.Edit->EditText() == expected, qPrintable(row + " -> " + w.Edit->EditText()));
                QVERIFY2(beeps.Count == (c.shown.isEmpty() ? 1 : 0), qPrintable(row + " beeps"));
            }
        }
        // One paste rule whatever the length: the pasted number takes the field.
        for (const QString& pasted : {QStringLiteral("3"), QStringLiteral("34")}) {
            MaskWindow w(QStringLiteral("99999.99;N-"));
            w.TabIn();
            QTest::keyClicks(w.Inner(), QStringLiteral("12"));
            QTest::keyClick(w.Inner(), Qt::Key_End);
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(w.Edit->EditText(), QStringLiteral("   %1,00").arg(pasted, 2));
        }
        // With the blank "_", what is shown after an edit is what is stored.
        for (const char* keys : {"", "\x7f", "5", "5\b", "12.5"}) {
            MaskWindow w(QStringLiteral("9999.99;N-;B_"));
            w.TabIn();
            for (const char* k = keys; *k; ++k)
                QTest::keyClick(w.Inner(),
                                *k == '\b'         ? Qt::Key_Backspace
                                    : *k == '\x7f' ? Qt::Key_Delete
                                                   : Qt::Key(*k));
            const QString shown = w.Edit->EditText();
            QTest::keyClick(w.Inner(), Qt::Key_Tab);
            QTRY_VERIFY(w.W.Other->hasFocus());
            QVERIFY2(w.Edit->EditValue().AsText() == shown,
                     qPrintable(QString::fromLatin1(keys) + ": shown " + shown + ", stored " +
                                w.Edit->EditValue().AsText()));
        }
    }

    // Ctrl+Z gives back the text and caret before the last typed, pasted, cut
    // or deleted change; Ctrl+Y makes it again.
    void UndoAndRedo()
    {
        // Paste leaves the caret at 10. The first Ctrl+Z undoes the Backspace and gives back the
        // caret at 10. The second undoes the paste, back to caret 6. Ctrl+Y makes the paste again.
        MaskWindow w(QStringLiteral("(999) 999-9999"));
        QTest::keyClick(w.Inner(), Qt::Key_Home);
        QTest::keyClicks(w.Inner(), QStringLiteral("601"));
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601)    -    "));
        QApplication::clipboard()->setText(QStringLiteral("555"));
        QTest::keyClick(w.Inner(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601) 555-    "));
        QTest::keyClick(w.Inner(), Qt::Key_Backspace);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601) 55 -    "));
        QTest::keyClick(w.Inner(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601) 555-    "));
        QCOMPARE(w.Edit->SelStart(), 10);
        QTest::keyClick(w.Inner(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601)    -    "));
        QCOMPARE(w.Edit->SelStart(), 6);
        QTest::keyClick(w.Inner(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601) 555-    "));
        // Cut and Delete are undone too; a new edit ends the redo.
        w.Edit->SetSelStartInternal(1);
        w.Edit->SetSelLengthInternal(3);
        QTest::keyClick(w.Inner(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(555)    -    "));
        QTest::keyClick(w.Inner(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601) 555-    "));
        QTest::keyClick(w.Inner(), Qt::Key_Delete);
        QTest::keyClick(w.Inner(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(555)    -    "));
        QTest::keyClick(w.Inner(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.Edit->EditText(), QStringLiteral("(601) 555-    "));
        // Undone, the value stored when the field is left is the shown one.
        QTest::keyClick(w.Inner(), Qt::Key_Tab);
        QTRY_VERIFY(w.W.Other->hasFocus());
        QCOMPARE(w.Edit->EditValue().AsText(), QStringLiteral("(601) 555-    "));
    }

    // Both redo keys redo, whatever the platform's own: Ctrl+Y, as the users
    // know it, and Ctrl+Shift+Z.
    void CtrlYAndCtrlShiftZRedo()
    {
        // Typing "12" and then one Ctrl+Z removes only the 2, so each typed character is its own
        // undo step. Either redo combination must put it back.
        for (const QKeyCombination redo :
             {Qt::ControlModifier | Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z}) {
            MaskWindow w(QStringLiteral("99-99"));
            w.TabIn();
            QTest::keyClicks(w.Inner(), QStringLiteral("12"));
            QTest::keyClick(w.Inner(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(w.Edit->EditText(), QStringLiteral("1 -  "));
            QTest::keyClick(w.Inner(), redo.key(), redo.keyboardModifiers());
            QVERIFY2(w.Edit->EditText() == QStringLiteral("12-  "), qPrintable(QKeySequence(redo).toString()));
        }
    }

    // Delete with the caret on a literal deletes the next editable character.
    void DeleteOnALiteral()
    {
        // With the caret on "-" at index 2, Delete removes the 3 that follows. The ";S" mask
        // stores the shorter "12-4", while the plain mask keeps the trailing blank as "12-4 ".
        const struct {
            const char* mask;
            QString text;
            int at;
            QString after;
        } cases[] = {
            {"99-99;S", "12-34", 2, "12-4"},
            {"99-99", "12-34", 2, "12-4 "},
        };
        for (const auto& c : cases) {
            MaskWindow w(QString::fromLatin1(c.mask));
            w.Edit->SetEditValue(Variant(c.text));
            w.Set(c.text, c.at);
            QTest::keyClick(w.Inner(), Qt::Key_Delete);
            QVERIFY2(w.Edit->EditText() == c.after,
                     qPrintable(QString::fromLatin1(c.mask) + " -> " + w.Edit->EditText()));
        }
    }

    // Wherever a click puts the caret, the characters typed, pasted with
    // Ctrl+V, pasted with the middle button or dropped there are stored whole
    // and in order once the field is left with Tab; one value is stored alike
    // however the field was entered.
    void EveryCharacterKeptWhereverTheClickPutsTheCaret()
    {
        enum Entry { Typed, Pasted, Middle, Dropped };
        // The negative values stay clear of real caret indexes. Right clicks two pixels inside the
        // right edge, Home uses the key, and TabIn does nothing after entering.
        constexpr int Right = -1, Home = -2, TabIn = -3; // a click at the right end, the Home key, Tab only
        const struct {
            const char* mask;
            QString value; // the value before; empty: the template
            int click;     // the caret index clicked at, or one of the above
            QList<Entry> entries;
            QString chars, stored;
        } cases[] = {
            {"(999) 999-9999;S", "", Right, {Typed, Pasted, Middle, Dropped}, "6015551234", "(601) 555-1234"},
            {"99-99;S", "", Right, {Typed, Pasted, Middle, Dropped}, "5678", "56-78"},
            {"99-99;S", "12", Right, {Typed, Pasted, Middle, Dropped}, "34", "12-34"},
            {"(999) 999-9999", "", Right, {Typed, Pasted, Middle, Dropped}, "6015551234", "(601) 555-1234"},
            {"99-99", "12-  ", Right, {Typed, Pasted, Middle, Dropped}, "34", "12-34"},
            {"AAA-AAA", "", Right, {Typed, Dropped}, "abc123", "abc-123"},
            {"99-99;C", "1 -  ", Right, {Typed, Dropped}, "234", "12-34"},
            {"(999) 999-9999", "", 0, {Typed, Pasted, Middle, Dropped}, "6015551234", "(601) 555-1234"},
            {"(999) 999-9999;0; ", "", 0, {Typed, Pasted, Dropped}, "6015551234", "(601) 555-1234"},
            {"(999) 999-9999;C", "", 0, {Typed, Pasted, Dropped}, "6015551234", "(601) 555-1234"},
            {"99-99", "12-  ", 2, {Typed, Pasted, Middle, Dropped}, "3", "12-3 "},
            {"99-99;C", "12-  ", 2, {Typed, Dropped}, "3", "12-3 "},
            {"99-99;S", "", TabIn, {Typed, Pasted}, "12", "12"},
            {"99-99;S", "", Home, {Typed, Pasted}, "12", "12"},
            {"99-99;S", "", 0, {Typed, Pasted}, "12", "12"},
        };
        for (const auto& c : cases) {
            for (Entry entry : c.entries) {
                const QString row = QStringLiteral("%1 \"%2\" clicked at %3, %4 %5")
                                        .arg(QString::fromLatin1(c.mask), c.value)
                                        .arg(c.click)
                                        .arg(int(entry))
                                        .arg(c.chars);
                // If validation refuses the value, the recorder keeps the message, so the row
                // fails with its text shown and no modal dialog appears.
                ErrorRecorder errors; // a refused value is a failed row, never a modal message
                MaskWindow w(QString::fromLatin1(c.mask));
                if (!c.value.isEmpty())
                    w.Edit->SetEditValue(Variant(c.value));
                w.TabIn();
                QLineEdit* inner = w.Edit->InnerEdit();
                QPoint at;
                if (c.click == Home) {
                    QTest::keyClick(inner, Qt::Key_Home);
                } else if (c.click != TabIn) {
                    // Middle clicks and drops do their own positioning at the point, so they get
                    // no left click first. For Home and TabIn the point stays at (0,0).
                    at = c.click == Right ? QPoint(inner->width() - 2, inner->height() / 2) : w.PointAt(c.click);
                    if (entry != Middle && entry != Dropped)
                        QTest::mouseClick(inner, Qt::LeftButton, Qt::NoModifier, at);
                }
                switch (entry) {
                case Typed: QTest::keyClicks(inner, c.chars); break;
                case Pasted:
                    QApplication::clipboard()->setText(c.chars);
                    QTest::keyClick(inner, Qt::Key_V, Qt::ControlModifier);
                    break;
                case Middle: {
                    const TVorqSelectionSource previous =
                        SetVorqSelectionSource([&] { return std::optional<QString>(c.chars); });
                    const auto restore = qScopeGuard([&] { SetVorqSelectionSource(previous); });
                    QTest::mouseClick(inner, Qt::MiddleButton, Qt::NoModifier, at);
                    break;
                }
                case Dropped: {
                    QMimeData mime;
                    mime.setText(c.chars);
                    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(inner, &enter);
                    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(inner, &drop);
                    break;
                }
                }
                QTest::keyClick(inner, Qt::Key_Tab);
                // The wait ends either when the focus moves or when a message is recorded, so a
                // refused value fails at once with its shown text instead of waiting for the
                // timeout.
                QTRY_VERIFY2(w.W.Other->hasFocus() || !errors.Messages.isEmpty(), qPrintable(row));
                const QString shown = w.Edit->EditText();
                QVERIFY2(errors.Messages.isEmpty(), qPrintable(row + QStringLiteral(" refused, shown: ") + shown));
                QVERIFY2(w.Edit->EditValue().AsText() == c.stored,
                         qPrintable(row + QStringLiteral(": ") + w.Edit->EditValue().AsText()));
                QVERIFY2(shown == c.stored, qPrintable(row + QStringLiteral(" shown: ") + shown));
            }
        }
    }

    // However the field is left, no character stays highlighted: the
    // overwrite cue goes with the focus, also when leaving changes nothing.
    void TheOverwriteCueGoesWithTheFocus()
    {
        // Two digits are typed, then Home and Insert put the cue on the first character, and Tab
        // leaves without any further change. The inner edit must show no selection afterwards for
        // any of the masks.
        for (const char* mask : {"999999", "99-99;S", "(999) 999-9999;0; "}) {
            TwoEditWindow w;
            w.First->Properties()->SetEditMask(QString::fromLatin1(mask));
            w.Show();
            QTRY_VERIFY(w.Inner(w.First)->hasFocus());
            QTest::keyClick(w.Inner(w.First), Qt::Key_Home);
            QTest::keyClicks(w.Inner(w.First), QStringLiteral("12"));
            QTest::keyClick(w.Inner(w.First), Qt::Key_Home);
            QTest::keyClick(w.Inner(w.First), Qt::Key_Insert);
            QCOMPARE(w.First->SelLength(), 1);
            QTest::keyClick(w.Inner(w.First), Qt::Key_Tab);
            QTRY_VERIFY(!w.Inner(w.First)->hasFocus());
            QCoreApplication::processEvents();
            QVERIFY2(!w.First->InnerEdit()->hasSelectedText(), mask);
        }
    }
};

// QTEST_MAIN creates the QApplication the widget tests need. Because the test class declares
// Q_OBJECT inside this .cpp, its moc output has to be included here.
QTEST_MAIN(MaskEditTest)
#include "vorq_cx_mask_edit_test.moc"
