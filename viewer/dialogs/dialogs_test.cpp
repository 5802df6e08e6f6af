/*
 * Qt Test suite for the viewer's four dialogs. It checks that Esc works from every control, how
 * the configuration and login forms handle Enter, fixed captions and sizes, the code window's
 * clipboard copy, the about box's engine text, and that every text fits its place. A global
 * AppConfig is created before all tests and supplies the code the code window shows. RunModal
 * drives each modal dialog from a zero-delay timer that fires inside exec, next to a watchdog
 * given QTest's failure state.
 */
#include "app_config.h"
#include "fixed_layout_check.h"
#include "frm_about.h"
#include "frm_authorizer.h"
#include "frm_configuration.h"
#include "frm_show_code.h"
#include "modal_watchdog.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <functional>
#include <memory>

using namespace vorq;

namespace {
// Shows the dialog modally, runs act once it is up, returns the modal result.
int RunModal(QDialog& dialog, const std::function<void()>& act)
{
    // The timer fires once exec runs the dialog's event loop; QTRY_VERIFY waits until the dialog
    // is shown before acting.
    QTimer::singleShot(0, &dialog, [&] {
        QTRY_VERIFY(dialog.isVisible());
        act();
    });
    // Built before exec and kept alive for the whole modal run.
    const vorq::test::TDialogWatchdog watchdog([] { return QTest::currentTestFailed(); });
    return dialog.exec();
}
} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void escClosesFromEveryControl_data();
    void escClosesFromEveryControl();
    void configurationSavesOnEnter();
    void loginEnterMovesTheFocus();
    void loginHasNoCaptionBar();
    void codeWindowShowsAndCopiesTheCode();
    void aboutNamesTheEngine();
    void textsFitTheirPlaces_data();
    void textsFitTheirPlaces();
};

void DialogsTest::initTestCase()
{
    // The code window reads AuthSerial from the global config, so the config must exist before any
    // form is built.
    AppConfig = std::make_unique<TAppConfig>();
    AppConfig->AuthSerial = "31415";
}

void DialogsTest::cleanupTestCase()
{
    AppConfig.reset();
}

void DialogsTest::escClosesFromEveryControl_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("control"); // object name; empty for the form
    QTest::addColumn<int>("result");
    // Esc rejects every form except the about box, where Esc clicks OK and so accepts.
    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    // An empty control name sends the key to the form itself.
    for (const char* c : {"", "EditOrdana", "BtnSave", "BtnCancel"})
        QTest::addRow("configuration %s", c) << "configuration" << c << cancel;
    for (const char* c : {"EditLogin", "EditPass", "BtnOK", "BtnCancel"})
        QTest::addRow("login %s", c) << "login" << c << cancel;
    for (const char* c : {"", "EditAuthserial", "BtnCopyToClipboard", "BtnClose"})
        QTest::addRow("code %s", c) << "code" << c << cancel;
    for (const char* c : {"", "BtnOK"})
        QTest::addRow("about %s", c) << "about" << c << ok;
}

void DialogsTest::escClosesFromEveryControl()
{
    QFETCH(QString, form);
    QFETCH(QString, control);
    std::unique_ptr<QDialog> dialog;
    if (form == "configuration")
        dialog = std::make_unique<TFrmConfiguration>();
    else if (form == "login")
        dialog = std::make_unique<TFrmAuthorizer>();
    else if (form == "code")
        dialog = std::make_unique<TFrmShowCode>();
    else
        dialog = std::make_unique<TFrmAbout>();
    // findChild searches by object name, so the names set in each form's constructor must match
    // these rows.
    QWidget* target = control.isEmpty() ? dialog.get() : dialog->findChild<QWidget*>(control);
    QVERIFY(target);
    const int result = RunModal(*dialog, [&] {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
    });
    QTEST(result, "result");
}

void DialogsTest::configurationSavesOnEnter()
{
    TFrmConfiguration dialog;
    QCOMPARE(dialog.windowTitle(), QString("Konfiguracja"));
    QCOMPARE(dialog.size(), QSize(574, 130));
    QCOMPARE(dialog.GroupBoxOrdanaAddr->title(), QString("Adres sklepu"));
    // Enter in the edit triggers the default Save button, which accepts the dialog and keeps the
    // typed text.
    QVERIFY(dialog.BtnSave->isDefault());
    dialog.EditOrdana->setText("http://sklep/");
    const int result = RunModal(dialog, [&] {
        dialog.EditOrdana->setFocus();
        QTest::keyClick(dialog.EditOrdana, Qt::Key_Return);
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.EditOrdana->text(), QString("http://sklep/"));
}

void DialogsTest::loginEnterMovesTheFocus()
{
    TFrmAuthorizer dialog;
    // Neither login button is the default, so Enter in an edit moves the focus instead of closing
    // the form.
    QVERIFY(!dialog.BtnOK->isDefault());
    QVERIFY(!dialog.BtnCancel->isDefault());
    QWidget* focusAfterLogin = nullptr;
    QWidget* focusAfterPass = nullptr;
    bool stillOpen = false;
    const int result = RunModal(dialog, [&] {
        dialog.EditLogin->setFocus();
        QTest::keyClick(dialog.EditLogin, Qt::Key_Return);
        focusAfterLogin = dialog.focusWidget();
        // Keypad Enter must act like Return.
        QTest::keyClick(dialog.EditPass, Qt::Key_Enter);
        focusAfterPass = dialog.focusWidget();
        stillOpen = dialog.isVisible();
        // Enter on the focused OK button confirms.
        QTest::keyClick(dialog.BtnOK, Qt::Key_Return);
    });
    QCOMPARE(focusAfterLogin, dialog.EditPass);
    QCOMPARE(focusAfterPass, dialog.BtnOK);
    QVERIFY(stillOpen);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.EditPass->echoMode(), QLineEdit::Password);
}

void DialogsTest::loginHasNoCaptionBar()
{
    TFrmAuthorizer dialog;
    QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Frameless, with a fixed size and fixed captions.
    QCOMPARE(dialog.size(), QSize(403, 204));
    QCOMPARE(dialog.LblLogin->text(), QString("Login"));
    QCOMPARE(dialog.LblPass->text(), QString("Hasło"));
    QCOMPARE(dialog.BtnCancel->text(), QString("Anuluj"));
}

void DialogsTest::codeWindowShowsAndCopiesTheCode()
{
    TFrmShowCode window;
    QCOMPARE(window.windowTitle(), QString("Kod autoryzacyjny"));
    QCOMPARE(window.EditAuthserial->toPlainText(), QString("31415"));
    QVERIFY(window.EditAuthserial->isReadOnly());
    // A line break that found its way into the edit does not travel.
    window.EditAuthserial->setPlainText("314\r\n15\n");
    QApplication::clipboard()->clear();
    window.BtnCopyToClipboard->click();
    QCOMPARE(QApplication::clipboard()->text(), QString("31415"));
    QCOMPARE(window.BtnCopyToClipboard->text(), QString("Kopiuj kod do schowka"));
}

void DialogsTest::aboutNamesTheEngine()
{
    TFrmAbout about;
    QCOMPARE(about.windowTitle(), QString("Informacje o programie"));
    QCOMPARE(about.cxLabel2->text(), QString("Ordana Viewer v2"));
    const QString engine = about.Label1->text();
    // The Chromium version reported by the linked Qt WebEngine must appear in the label.
    QVERIFY2(engine.contains(QString::fromLatin1(qWebEngineChromiumVersion())), qPrintable(engine));
    QVERIFY(engine.contains("Qt WebEngine"));
    QVERIFY(!engine.contains("3.1650.1562"));
}

void DialogsTest::textsFitTheirPlaces_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("shop address") << "configuration";
    QTest::newRow("code window") << "code";
    QTest::newRow("about box") << "about";
    QTest::newRow("login") << "login";
}

void DialogsTest::textsFitTheirPlaces()
{
    QFETCH(QString, form);
    std::unique_ptr<QDialog> dialog;
    if (form == "configuration")
        dialog = std::make_unique<TFrmConfiguration>();
    else if (form == "code")
        dialog = std::make_unique<TFrmShowCode>();
    else if (form == "about")
        dialog = std::make_unique<TFrmAbout>();
    else
        dialog = std::make_unique<TFrmAuthorizer>();
    // The dialog must be shown and exposed so its fonts and geometry are final before
    // FixedLayoutProblems inspects it.
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList problems = vorq::test::FixedLayoutProblems(dialog.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
}

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
