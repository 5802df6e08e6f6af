// The "-config" dialog driven by real key events: typed values saved with the
// first button, nothing written otherwise, and the failure when the key store
// cannot be written.

#include "auto_updater.h"

#include "fixed_layout_check.h"

#include "registry_hive.h"
#include "test_environment.h"
#include "vorq_edit_box.h"
#include "vorq_edit_box_test_support.h"
#include "vorq_error.h"
#include "vorq_storage.h"
#include "vorq_system.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace vorq;
using vorq::test::ScopedEnv;
using vorq::test::WriteTestBytes;

namespace {

// The shared driver on the dialog that the "-config" sequence opens.
class ConfigDriver : public vorq::test::TEditBoxDriver {
public:
    // Returns the error text of the sequence, empty when it ended without one.
    QString Run(const QString& app, const std::function<void(ConfigDriver&, TVorqEditBox*)>& drive)
    {
        // Holds the message of an EVorqError thrown by the sequence; a dialog of another class
        // fails the check below and is not driven.
        QString error;
        TEditBoxDriver::Run(
            [&](TVorqCustomEditBox* box) {
                auto* editBox = qobject_cast<TVorqEditBox*>(box);
                if (Check(editBox != nullptr, QStringLiteral("not the edit dialog")))
                    drive(*this, editBox);
            },
            [&] {
                // Only the library's error is caught, so the test can compare its message; other
                // exceptions pass on.
                try {
                    TAutoUpdater::ConfigOnly(app);
                } catch (const EVorqError& e) {
                    error = e.Message();
                }
            });
        return error;
    }
};

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The key goes to whichever widget has focus, as a user's key would; with no focused widget it
    // is dropped.
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key(key), mods);
}

void Type(const QString& text)
{
    if (QWidget* focus = QApplication::focusWidget())
        QTest::keyClicks(focus, text);
}

} // namespace

// How "&Zapisz" is pressed once the new address is typed into its row.
enum class Press { SpaceOnTheButton, EnterOnTheButton, MnemonicInTheRow };
// Registers the enum with Qt's meta-type system, which a QTest data column and QFETCH need.
Q_DECLARE_METATYPE(Press)

class ConfigTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init before each test function and cleanup after it, so every test gets a fresh
    // temporary folder.
    void init();
    void cleanup();
    void typedValuesSavedWithTheFirstButton_data();
    void typedValuesSavedWithTheFirstButton();
    void nothingWrittenOtherwise_data();
    void nothingWrittenOtherwise();
    void saveFailsWhenTheKeyStoreCannotBeWritten();
    void withoutApplicationName();
    void aWholeAddressFitsAndNothingIsClipped();

private:
    // The application's settings file, under the documents folder that init points the environment
    // variable at; an empty name puts it directly in the library's folder there.
    QString Ini(const QString& app) const
    {
        return FDir->path() + QStringLiteral("/docs/VORQ/") + app + QStringLiteral("/config.ini");
    }
    void WriteIni(const QString& app, const QByteArray& text) { QVERIFY(WriteTestBytes(Ini(app), text)); }
    QByteArray ReadFile(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file that holds the local-machine hive, under the registry folder set in init; when it
    // is absent, nothing was written.
    QString Hive() const { return FDir->path() + QStringLiteral("/registry/HKLM.ini"); }

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<ScopedEnv> FDocs;
    std::unique_ptr<ScopedEnv> FRegistry;
    // Set only when no environment exists yet, so that cleanup frees only what init made.
    std::unique_ptr<TVorqEnvironment> FEnv;
    // Form placement is kept here rather than in the default ini storage, so the dialogs leave no
    // placement file behind.
    TVorqMemStorage FStorage;
};

void ConfigTest::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FDocs = std::make_unique<ScopedEnv>("VORQ_COMMON_DOCUMENTS", (FDir->path() + QStringLiteral("/docs")).toUtf8());
    FRegistry = std::make_unique<ScopedEnv>("VORQ_REGISTRY_DIR", (FDir->path() + QStringLiteral("/registry")).toUtf8());
    QDir().mkpath(FDir->path() + QStringLiteral("/registry"));
    if (!VorqEnvironment) {
        FEnv = std::make_unique<TVorqEnvironment>();
        VorqEnvironment = FEnv.get();
    }
    // Library forms keep their placement in memory here.
    VorqEnvironment->OnGetFormStorage = [this](TObject*) -> TObject* { return &FStorage; };
}

void ConfigTest::cleanup()
{
    // The hook captures this test object, so it is cleared first; the global is nulled before the
    // instance it points at is freed.
    VorqEnvironment->OnGetFormStorage = nullptr;
    if (FEnv) {
        VorqEnvironment = nullptr;
        FEnv.reset();
    }
    // Freed in reverse order of init, the temporary folder last.
    FRegistry.reset();
    FDocs.reset();
    FDir.reset();
}

void ConfigTest::typedValuesSavedWithTheFirstButton_data()
{
    QTest::addColumn<Press>("press");
    QTest::newRow("Space on Zapisz") << Press::SpaceOnTheButton;
    QTest::newRow("Enter on Zapisz") << Press::EnterOnTheButton;
    QTest::newRow("Alt+Z in the row") << Press::MnemonicInTheRow;
}

void ConfigTest::typedValuesSavedWithTheFirstButton()
{
    QFETCH(Press, press);
    // The values the dialog must show at opening; after the save the file must still hold exactly
    // these bytes.
    const QByteArray ini = "[UPDATE]\r\nURL=http://127.0.0.1/old.7z\r\nMainEXE=/opt/app/old\r\n";
    WriteIni(QStringLiteral("OrdanaViewer"), ini);
    ConfigDriver driver;
    const QString error = driver.Run(QStringLiteral("OrdanaViewer"), [press](ConfigDriver& d, TVorqEditBox* box) {
        // The steps stop at the first failed check.
        if (!d.Check(box->windowTitle() == QStringLiteral("Automatyczne aktualizacje"), QStringLiteral("title")) ||
            !d.Check(box->InfoCaption() == QStringLiteral("Aplikacja: OrdanaViewer"), QStringLiteral("caption")) ||
            !d.Check(box->Button(0)->text() == QStringLiteral("&Zapisz") &&
                         box->Button(1)->text() == QStringLiteral("&Anuluj"),
                     QStringLiteral("buttons")) ||
            !d.Check(box->VertGrid()->AlignWithMargins, QStringLiteral("margins")))
            return;
        TVorqVerticalGridEditItem* exe = box->EditItems().EditByName(QStringLiteral("EXE"));
        TVorqVerticalGridEditItem* url = box->EditItems().EditByName(QStringLiteral("URL"));
        if (!d.Check(exe->Caption() == QStringLiteral("Plik wykonywalny") &&
                         url->Caption() == QStringLiteral("Adres aktualizacji URL"),
                     QStringLiteral("row captions")) ||
            !d.Check(exe->IsEditing(), QStringLiteral("the first row is not being edited")) ||
            !d.Check(exe->AsString() == QStringLiteral("/opt/app/old"),
                     QStringLiteral("EXE at opening: ") + exe->AsString()))
            return;
        // The editor opens with its text selected: typing replaces it.
        Type(QStringLiteral("/opt/app/new"));
        // Enter commits the first row and moves editing to the next one, as the check below
        // confirms.
        Key(Qt::Key_Return);
        if (!d.Check(url->IsEditing(), QStringLiteral("Enter did not move to URL")))
            return;
        Type(QStringLiteral("http://127.0.0.1/new.7z"));
        // Alt+Z is the mnemonic of "&Zapisz"; pressed while the address row is still open, the
        // typed address must still be saved.
        if (press == Press::MnemonicInTheRow) {
            // The row is still being edited when the mnemonic presses the button.
            Key(Qt::Key_Z, Qt::AltModifier);
            return;
        }
        // Tab leaves the grid for "&Zapisz"; Space or Enter presses it.
        Key(Qt::Key_Tab);
        // Tab from the last row must land on the first button.
        if (!d.Check(QApplication::focusWidget() == box->Button(0), QStringLiteral("focus not on the first button")))
            return;
        Key(press == Press::SpaceOnTheButton ? Qt::Key_Space : Qt::Key_Return);
    });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QCOMPARE(error, QString());
    RegistryHive hive(Hive());
    const QString key = QStringLiteral("Software\\VORQ\\OrdanaViewer");
    // Exactly these two values, in the order that SaveConfig writes them.
    QCOMPARE(hive.ValueNames(key), (QStringList{QStringLiteral("UpdateURL"), QStringLiteral("MainAppExe")}));
    QCOMPARE(hive.ReadString(key, QStringLiteral("UpdateURL")), QStringLiteral("http://127.0.0.1/new.7z"));
    QCOMPARE(hive.ReadString(key, QStringLiteral("MainAppExe")), QStringLiteral("/opt/app/new"));
    // The settings file is never written on this road.
    QCOMPARE(ReadFile(Ini(QStringLiteral("OrdanaViewer"))), ini);
}

void ConfigTest::nothingWrittenOtherwise_data()
{
    // 0 presses Anuluj, 1 presses Escape after leaving the row, 2 closes the window, and 3 presses
    // Escape while the row holds changed text.
    QTest::addColumn<int>("how");
    QTest::newRow("Anuluj") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
    QTest::newRow("Esc in a changed row") << 3;
}

void ConfigTest::nothingWrittenOtherwise()
{
    QFETCH(int, how);
    WriteIni(QStringLiteral("App"), "[UPDATE]\r\nURL=http://127.0.0.1/a.7z\r\n");
    ConfigDriver driver;
    const QString error = driver.Run(QStringLiteral("App"), [how](ConfigDriver& d, TVorqEditBox* box) {
        // Each route first changes the first row, so a save would have something to write.
        Type(QStringLiteral("/changed"));
        switch (how) {
        case 0:
            // The check below confirms that three Tabs from the first row reach Anuluj.
            Key(Qt::Key_Tab);
            Key(Qt::Key_Tab);
            Key(Qt::Key_Tab);
            if (!d.Check(QApplication::focusWidget() == box->Button(1), QStringLiteral("focus not on Anuluj")))
                return;
            Key(Qt::Key_Space);
            break;
        case 1:
            // Enter first commits the changed text into the row, so Escape must still discard it.
            Key(Qt::Key_Return);
            Key(Qt::Key_Escape);
            break;
        case 2: box->close(); break;
        case 3: Key(Qt::Key_Escape); break;
        }
    });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QCOMPARE(error, QString());
    // Nothing was saved, so no hive file was created at all.
    QVERIFY(!QFile::exists(Hive()));
}

void ConfigTest::saveFailsWhenTheKeyStoreCannotBeWritten()
{
    WriteIni(QStringLiteral("App"), "[UPDATE]\r\nURL=http://127.0.0.1/a.7z\r\n");
    // A key store folder that is a plain file cannot take the hive, not even for root.
    const QString blocked = FDir->path() + QStringLiteral("/blocked");
    // An empty plain file where the key store's folder should be.
    QVERIFY(WriteTestBytes(blocked, QByteArray()));
    // For this test only, replaces the registry folder that init set.
    const ScopedEnv registry("VORQ_REGISTRY_DIR", blocked.toUtf8());
    ConfigDriver driver;
    const QString error = driver.Run(QStringLiteral("App"), [](ConfigDriver&, TVorqEditBox* box) {
        QTest::mouseClick(box->Button(0), Qt::LeftButton);
    });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    // The write failure leaves ConfigOnly as an EVorqError and reaches the test as this message.
    QCOMPARE(error, QStringLiteral("Failed to set data for 'UpdateURL'"));
}

void ConfigTest::withoutApplicationName()
{
    // With an empty name, the settings file sits directly in the library's folder.
    QVERIFY(WriteTestBytes(FDir->path() + QStringLiteral("/docs/VORQ/config.ini"), "[UPDATE]\r\nMainEXE=/opt/x\r\n"));
    ConfigDriver driver;
    const QString error = driver.Run(QString(), [](ConfigDriver& d, TVorqEditBox* box) {
        // With an empty name the caption ends right after its prefix.
        if (!d.Check(box->InfoCaption() == QStringLiteral("Aplikacja: "), QStringLiteral("caption")))
            return;
        // An empty address is saved as an empty value.
        QTest::mouseClick(box->Button(0), Qt::LeftButton);
    });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
    QCOMPARE(error, QString());
    RegistryHive hive(Hive());
    // The key for an empty name ends in the bare separator.
    QCOMPARE(hive.ReadString(QStringLiteral("Software\\VORQ\\"), QStringLiteral("MainAppExe")),
             QStringLiteral("/opt/x"));
    QVERIFY(hive.ValueExists(QStringLiteral("Software\\VORQ\\"), QStringLiteral("UpdateURL")));
    // A default of "x" that is not returned shows the value is present and empty, not missing.
    QCOMPARE(hive.ReadString(QStringLiteral("Software\\VORQ\\"), QStringLiteral("UpdateURL"), QStringLiteral("x")),
             QString());
}

void ConfigTest::aWholeAddressFitsAndNothingIsClipped()
{
    // An address of ordinary length: 80 characters.
    const QString address =
        QStringLiteral("http://aktualizacje.sklep-ordana.example.pl/pobierz/ordanaviewer/wydanie-2026.7z");
    // The same length as the ordinary address that FitAddress sizes the dialog for.
    QCOMPARE(address.size(), 80);
    WriteIni(QStringLiteral("OrdanaViewer"),
             "[UPDATE]\r\nURL=" + address.toUtf8() + "\r\nMainEXE=/opt/app/ordaview\r\n");
    ConfigDriver driver;
    driver.Run(QStringLiteral("OrdanaViewer"), [&](ConfigDriver& d, TVorqEditBox* box) {
        TVorqCxVerticalGrid* grid = box->VertGrid();
        // The URL row's value cell, whose width comes from the dialog's sizing.
        const QRect value = grid->ValueRect(box->EditItems().EditByName(QStringLiteral("URL"))->Row(), 0);
        const int needed = QFontMetrics(grid->font()).horizontalAdvance(address);
        if (!d.Check(value.width() >= needed,
                     QStringLiteral("the address needs %1 px, its cell is %2 px").arg(needed).arg(value.width())))
            return;
        const QStringList problems = vorq::test::FixedLayoutProblems(box);
        if (!d.Check(problems.isEmpty(), problems.join(u';')))
            return;
        // Every visible control lies whole inside the control that holds it.
        for (const QWidget* w : box->findChildren<QWidget*>()) {
            // Hidden widgets and separate windows are skipped; every other control must lie within
            // its parent's rectangle.
            if (!w->isVisible() || !w->parentWidget() || w->isWindow())
                continue;
            if (!d.Check(w->parentWidget()->rect().contains(w->geometry()),
                         vorq::test::WidgetName(w) + QStringLiteral(" clipped by ") +
                             vorq::test::WidgetName(w->parentWidget())))
                return;
        }
        // ForceClose is reached only after every check has passed, since no button is pressed in
        // this test.
        d.ForceClose();
    });
    QVERIFY2(driver.Failures.isEmpty(), qPrintable(driver.Failures.join(u';')));
}

// Provides the main function that runs the ConfigTest slots.
QTEST_MAIN(ConfigTest)
#include "config_test.moc"
