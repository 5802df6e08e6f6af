// Placement and layout storage of the base form, through the memory storage
// and the ini storage.

#include "vorq_forms_test_support.h"

#include "vorq_system.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace vorq;
using namespace vorq::test;

namespace {

// A plain form that keeps its placement. Its storage section is its class name, TFrmPlaced, as the
// Stored reads below expect.
class TFrmPlaced : public TLogForm {
    Q_OBJECT

public:
    explicit TFrmPlaced(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        // Turned on in the constructor, so each instance has its stored bounds applied when
        // created and stores them when freed, as roundTrip checks.
        SavePlacement = true;
    }
};

// An MDI child that keeps its placement. Its optional create parameter is a QRect used as its
// maximize area.
class TFrmMdiPlaced : public TLogForm {
    Q_OBJECT

public:
    explicit TFrmMdiPlaced(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        SavePlacement = true;
        SetFormStyle(TFormStyle::fsMDIChild);
        // Read only when non-null, and then it must point to a QRect. It is copied, so the
        // caller's rectangle may go out of scope after creation.
        if (ACreateParam)
            MaximizeArea = *static_cast<QRect*>(ACreateParam);
    }
};

// Asks for its storage before its create step, with a section of its own.
class TFrmEarlyStorage : public TLogForm {
    Q_OBJECT

public:
    explicit TFrmEarlyStorage(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        SavePlacement = true;
        // storageMadeBeforeTheCreateStepIsKept expects LEFT from section Early to be applied, and
        // nothing to be written under TFrmEarlyStorage.
        FormStorage()->SetSectionId(QStringLiteral("Early"));
    }
};

class TFrmMdiMain : public TLogForm {
    Q_OBJECT

public:
    explicit TFrmMdiMain(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        SetFormStyle(TFormStyle::fsMDIForm);
        // Sized 900 by 700. The form is the MDI frame that the MDI children in this file open in.
        resize(900, 700);
    }
};

// A main form that keeps its placement.
class TFrmPlacedMain : public TFrmMdiMain {
    Q_OBJECT

public:
    explicit TFrmPlacedMain(QObject* AOwner, void* ACreateParam = nullptr) : TFrmMdiMain(AOwner, ACreateParam)
    {
        setObjectName(QStringLiteral("main"));
        SavePlacement = true;
    }
};

// Its create handler raises after the placement was stored by an earlier run.
class TFrmFailingCreate : public TLogForm {
    Q_OBJECT

public:
    explicit TFrmFailingCreate(QObject* AOwner, void* ACreateParam = nullptr) : TLogForm(AOwner, ACreateParam)
    {
        SavePlacement = true;
        // The handler raises on every creation. The test expects Create to pass the EVorqError on,
        // with LEFT=111 left in storage and no WIDTH written.
        OnCreate = [](QObject*) { throw EVorqError(QStringLiteral("create failed")); };
    }
};

// The storage every form uses: memory through the environment hook, or the ini file.
enum class TKind { Memory, Ini };

} // namespace
// Two form classes of one base without a meta-object of their own.
class TFrmPlacedLeft : public TFrmPlaced {
public:
    using TFrmPlaced::TFrmPlaced;
};
// Like TFrmPlacedLeft, it has no Q_OBJECT, so it shares TFrmPlaced's meta-object. The test still
// expects a section named after this C++ class.
class TFrmPlacedRight : public TFrmPlaced {
public:
    using TFrmPlaced::TFrmPlaced;
};

// FEnv is published as the global VorqEnvironment for every case. Each case that touches storage
// first calls UseStorage to choose the memory storage or the ini file.
class TFormPlacementTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir FDir;
    // Its raw pointer is stored in VorqEnvironment, so it has to outlive every form.
    // cleanupTestCase clears that pointer.
    std::unique_ptr<TVorqEnvironment> FEnv;
    // A new one is made by each UseStorage call, so values never carry over between cases. The
    // hook reaches it through this, so the hook always sees the current one.
    std::unique_ptr<TVorqMemStorage> FMem;

    // Resets both stores: a new memory storage, and both ini files deleted. It then either routes
    // every form's storage through the hook to FMem or clears the hook, which leaves forms on the
    // ini file.
    void UseStorage(TKind kind)
    {
        FMem = std::make_unique<TVorqMemStorage>();
        QFile::remove(IniPath());
        QFile::remove(FormStorPath());
        if (kind == TKind::Memory)
            FEnv->OnGetFormStorage = [this](TObject*) -> TObject* { return FMem.get(); };
        else
            FEnv->OnGetFormStorage = nullptr;
    }
    // Per the cases below, placements and written integers land in STAINI.INI, while tree-column
    // layouts and the READ_ENABLED flag are read from FORMSTOR.INI.
    QString IniPath() const { return FDir.path() + QStringLiteral("/settings/STAINI.INI"); }
    QString FormStorPath() const { return FDir.path() + QStringLiteral("/settings/FORMSTOR.INI"); }
    TVorqIniStorage Ini() const { return TVorqIniStorage(IniPath()); }
    int Stored(const QString& section, const QString& key)
    {
        // Picks the store by whether the hook is set, which matches the choice UseStorage made. -1
        // marks a missing key; for example, the failed-create case expects WIDTH to be -1.
        return FEnv->OnGetFormStorage ? FMem->ReadInteger(section, key, -1) : Ini().ReadInteger(section, key, -1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(FDir.isValid());
        // The environment is installed before the first form is created, since forms obtain their
        // storage through VorqEnvironment.
        FEnv = std::make_unique<TVorqEnvironment>();
        FEnv->UserSettingsDir = FDir.path() + QStringLiteral("/settings/");
        VorqEnvironment = FEnv.get();
        TForm::SetMainForm(TVorqForm::Create<TFrmMdiMain>(nullptr));
        TForm::MainForm()->Show();
    }
    void cleanupTestCase()
    {
        // Checked because the last case frees and replaces the main form.
        if (TForm::MainForm())
            TForm::MainForm()->Free();
        VorqEnvironment = nullptr;
    }

    void roundTrip_data()
    {
        QTest::addColumn<TKind>("kind");
        // These two rows are reused by the _data functions of the MDI cases.
        QTest::newRow("memory") << TKind::Memory;
        QTest::newRow("ini") << TKind::Ini;
    }
    void roundTrip()
    {
        QFETCH(TKind, kind);
        UseStorage(kind);
        auto* form = TVorqForm::Create<TFrmPlaced>(nullptr);
        // SetBounds gives the normal bounds 40, 50, 320, 240, and Free stores them. WINDOWSTATE is
        // stored as 0 for a form closed in the normal state.
        form->SetBounds(40, 50, 320, 240);
        form->Show();
        form->Free();
        QCOMPARE(Stored("TFrmPlaced", "LEFT"), 40);
        QCOMPARE(Stored("TFrmPlaced", "WINDOWSTATE"), 0);

        form = TVorqForm::Create<TFrmPlaced>(nullptr);
        QCOMPARE(QRect(form->Left(), form->Top(), form->Width(), form->Height()), QRect(40, 50, 320, 240));
        form->Show();
        form->SetWindowState(TWindowState::wsMaximized);
        QTRY_COMPARE(form->WindowState(), TWindowState::wsMaximized);
        // Closing while maximized stores state 2 but keeps WIDTH at 320, the normal width, rather
        // than the maximized size.
        form->Free();
        // Closed maximized: the state is stored, the normal bounds stay.
        QCOMPARE(Stored("TFrmPlaced", "WINDOWSTATE"), 2);
        QCOMPARE(Stored("TFrmPlaced", "WIDTH"), 320);

        form = TVorqForm::Create<TFrmPlaced>(nullptr);
        // The stored state is already applied at creation, before Show.
        QCOMPARE(form->WindowState(), TWindowState::wsMaximized);
        form->Show();
        form->SetWindowState(TWindowState::wsNormal);
        // QTRY because the platform applies the state change asynchronously. Restoring gives back
        // the stored normal bounds, for example left 40.
        QTRY_COMPARE(form->Width(), 320);
        QCOMPARE(form->Left(), 40);
        form->Free();
        if (kind == TKind::Ini) {
            QFile file(IniPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file holds one section, with its keys in this order and no MDI_RESTORE keys for
            // this non-MDI form.
            QCOMPARE(file.readAll(),
                     QByteArray("[TFrmPlaced]\nTOP=50\nLEFT=40\nWIDTH=320\nHEIGHT=240\nWINDOWSTATE=0\n"));
        }
    }

    void mdiChildren_data() { roundTrip_data(); }
    void mdiChildren()
    {
        QFETCH(TKind, kind);
        UseStorage(kind);
        auto* first = TVorqForm::Create<TFrmMdiPlaced>(nullptr);
        first->SetBounds(10, 20, 300, 200);
        // The form is freed without being shown, and its bounds are stored anyway.
        // MDI_RESTORE_WIDTH is 0 because no maximize area was ever used.
        first->Free();
        QCOMPARE(Stored("TFrmMdiPlaced", "TOP"), 20);
        QCOMPARE(Stored("TFrmMdiPlaced", "MDI_RESTORE_WIDTH"), 0);

        // Stored maximized; a child alone in the main form gets that state.
        if (kind == TKind::Memory)
            FMem->WriteInteger("TFrmMdiPlaced", "WINDOWSTATE", 2);
        else
            Ini().WriteInteger("TFrmMdiPlaced", "WINDOWSTATE", 2);
        // The first child is already freed, so this one is the only MDI child when it is created.
        auto* alone = TVorqForm::Create<TFrmMdiPlaced>(nullptr);
        QCOMPARE(alone->WindowState(), TWindowState::wsMaximized);
        alone->SetWindowState(TWindowState::wsNormal);
        QCOMPARE(alone->WindowState(), TWindowState::wsNormal);
        // Another one, while the first is open, gets the bounds but keeps its state.
        auto* second = TVorqForm::Create<TFrmMdiPlaced>(nullptr);
        QCOMPARE(second->WindowState(), TWindowState::wsNormal);
        QCOMPARE(QRect(second->Left(), second->Top(), second->Width(), second->Height()), QRect(10, 20, 300, 200));
        second->Free();
        alone->Free();
        // Both children are freed, so later cases start with an empty MDI frame.
        QCOMPARE(TForm::MainForm()->MDIChildCount(), 0);
    }

    void mdiChildInItsMaximizeAreaReadsItsRestoreArea_data() { roundTrip_data(); }
    void mdiChildInItsMaximizeAreaReadsItsRestoreArea()
    {
        QFETCH(TKind, kind);
        UseStorage(kind);
        QRect area(0, 0, 500, 400);
        auto* form = TVorqForm::CreateWithParam<TFrmMdiPlaced>(nullptr, &area);
        form->SetBounds(30, 40, 200, 150);
        // SC_MAXIMIZE fills the 500 by 400 area. On Free the stored bounds are that area (WIDTH
        // 500), while the MDI_RESTORE keys keep the earlier 30, 40, 200, 150.
        form->PerformSysCommand(SC_MAXIMIZE);
        QVERIFY(form->IsInMaximizeRect());
        form->Free();
        QCOMPARE(Stored("TFrmMdiPlaced", "MDI_RESTORE_LEFT"), 30);
        QCOMPARE(Stored("TFrmMdiPlaced", "MDI_RESTORE_HEIGHT"), 150);
        QCOMPARE(Stored("TFrmMdiPlaced", "WIDTH"), 500);

        form = TVorqForm::CreateWithParam<TFrmMdiPlaced>(nullptr, &area);
        // On reopening, the form is back in its area with a restore area whose Top is 40.
        // SC_VORQ_RESTORE then gives back the earlier bounds.
        QVERIFY(form->IsInMaximizeRect());
        QCOMPARE(form->RestoreArea().Top, 40);
        form->PerformSysCommand(SC_VORQ_RESTORE);
        QCOMPARE(QRect(form->Left(), form->Top(), form->Width(), form->Height()), QRect(30, 40, 200, 150));
        form->Free();
    }

    void sectionAndLayoutFlag()
    {
        UseStorage(TKind::Ini);
        auto* form = TVorqForm::Create<TFrmOther>(nullptr);
        QCOMPARE(form->GetStorageIniSection(), QStringLiteral("TFrmOther"));
        form->FormStorage()->SetSectionId(QStringLiteral("X"));
        // The value goes to STAINI.INI under the section set just before, X, not under the class
        // name.
        form->FormStorage()->WriteInteger(QStringLiteral("K"), 7);
        QCOMPARE(Ini().ReadInteger("X", "K", 0), 7);
        // A stored false suppresses one opening's layout restores.
        TVorqIniStorage(FormStorPath()).WriteString("X", "READ_ENABLED", "0");
        QVERIFY(!form->FormStorage()->IniStorage()->ReadEnabled);
        // Once ReadEnabled has come back false, the file already holds 1 again, so a stored 0 is
        // taken only once.
        QCOMPARE(TVorqIniStorage(FormStorPath()).ReadString("X", "READ_ENABLED", ""), QStringLiteral("1"));
        form->FormStorage()->EraseStorageInfo();
        // EraseStorageInfo drops the section's values (K reads back as the default 0) and writes
        // READ_ENABLED=0 for the next opening.
        QCOMPARE(Ini().ReadInteger("X", "K", 0), 0);
        QCOMPARE(TVorqIniStorage(FormStorPath()).ReadString("X", "READ_ENABLED", ""), QStringLiteral("0"));
        form->ReCreateStorage(); // keeps the section it was given
        // ReadEnabled is false again because of the 0 that the erase wrote.
        QVERIFY(form->FormStorage()->IniStorage()->ReadEnabled == false);
        QCOMPARE(form->GetStorageIniSection(), QStringLiteral("X"));
        form->FormStorage()->SetSectionId(QString());
        // An empty section id makes ReCreateStorage fall back to the class name.
        form->ReCreateStorage();
        QCOMPARE(form->GetStorageIniSection(), QStringLiteral("TFrmOther"));
        form->Free();
    }

    void erasedFormSkipsOneLayoutRestore()
    {
        UseStorage(TKind::Ini);
        // Builds a fresh three-column tree whose header is named Cols. The saved tree and the
        // restored trees are built the same way.
        auto header = [] {
            auto tree = std::make_unique<QTreeWidget>();
            tree->setColumnCount(3);
            tree->header()->setObjectName(QStringLiteral("Cols"));
            return tree;
        };
        auto saved = header();
        saved->header()->resizeSection(0, 123);
        auto* form = TVorqForm::Create<TFrmOther>(nullptr);
        QVERIFY(form->FormStorage()->IniStorage()->ReadEnabled);
        form->FormStorage()->IniStorage()->SaveTreeCols(*saved->header(), form->GetStorageIniSection());
        // The erase sets READ_ENABLED to 0, yet the saved width survives it: the first reopening
        // keeps 100 and the second gets 123.
        form->FormStorage()->EraseStorageInfo();
        form->Free();
        for (int expected : {100, 123}) {
            form = TVorqForm::Create<TFrmOther>(nullptr);
            auto fresh = header();
            fresh->header()->resizeSection(0, 100);
            form->FormStorage()->IniStorage()->RestoreTreeCols(*fresh->header(), form->GetStorageIniSection());
            QCOMPARE(fresh->header()->sectionSize(0), expected);
            form->Free();
        }
    }

    void environmentHookOfAnotherClassRaises()
    {
        // A stack object handed to the hook. The hook is replaced before this function returns.
        TStringList wrong;
        FEnv->OnGetFormStorage = [&wrong](TObject*) -> TObject* { return &wrong; };
        auto* form = TVorqForm::Create<TFrmOther>(nullptr);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                // Each storage access raises, and the error comes again on the second attempt. The
                // message ends with the class name of the returned object.
                form->FormStorage()->ReadInteger(QStringLiteral("K"), 0);
                QFAIL("no error");
            } catch (const EVorqError& e) {
                QCOMPARE(e.Message(),
                         QStringLiteral("VorqEnvironment.OnGetFormStorage - zadano obiekt "
                                        "nieprawidłowej klasy:TStringList"));
            }
        }
        form->Free();
        // Null from the hook: the ini storage.
        FEnv->OnGetFormStorage = [](TObject*) -> TObject* { return nullptr; };
        form = TVorqForm::Create<TFrmOther>(nullptr);
        // A null result from the hook leaves the form on the ini storage.
        QVERIFY(dynamic_cast<TVorqIniStorage*>(form->FormStorage()->Storage()));
        form->Free();
        FEnv->OnGetFormStorage = nullptr;
    }

    void memoryStorageClassNeverAsksTheHook()
    {
        bool asked = false;
        FEnv->OnGetFormStorage = [&asked](TObject*) -> TObject* {
            asked = true;
            return nullptr;
        };
        auto* form = TVorqForm::Create<TFrmOther>(nullptr);
        // The storage is built with an explicit storage class. The test expects it to use that
        // class directly and never call the hook, so asked stays false.
        TVorqFormStorage storage(form, StorageClassOf<TVorqMemStorage>());
        storage.WriteInteger(QStringLiteral("K"), 3);
        QCOMPARE(storage.ReadInteger(QStringLiteral("K"), 0), 3);
        QVERIFY(dynamic_cast<TVorqMemStorage*>(storage.Storage()));
        QVERIFY(!asked);
        form->Free();
        // The hook captures a local by reference, so it is cleared before that local goes away.
        FEnv->OnGetFormStorage = nullptr;
    }

    void formWhoseCreateStepRaisedStoresNothing()
    {
        UseStorage(TKind::Memory);
        FMem->WriteInteger("TFrmFailingCreate", "LEFT", 111);
        QVERIFY_THROWS_EXCEPTION(EVorqError, TVorqForm::Create<TFrmFailingCreate>(nullptr));
        // The earlier LEFT=111 is untouched and no WIDTH was written, so a form whose create step
        // raised writes no placement.
        QCOMPARE(Stored("TFrmFailingCreate", "LEFT"), 111);
        QCOMPARE(Stored("TFrmFailingCreate", "WIDTH"), -1);
    }

    void layoutStorageMakesTheSettingsFolderOnItsFirstWrite()
    {
        UseStorage(TKind::Ini);
        const QString saved = FEnv->UserSettingsDir;
        const QString folder = FDir.path() + QStringLiteral("/first-run/VORQ/");
        FEnv->UserSettingsDir = folder;
        // The guard puts back the settings folder even when a QVERIFY or QFAIL leaves the function
        // early.
        auto restore = qScopeGuard([&] { FEnv->UserSettingsDir = saved; });
        QVERIFY(!QFileInfo::exists(folder));
        auto* form = TVorqForm::Create<TFrmOther>(nullptr);
        QTreeWidget tree;
        tree.setColumnCount(2);
        tree.header()->setObjectName(QStringLiteral("Cols"));
        try {
            form->FormStorage()->IniStorage()->SaveTreeCols(*tree.header(), form->GetStorageIniSection());
        } catch (const EVorqError& e) {
            // Freed here because QFAIL returns from the function at once.
            form->Free();
            QFAIL(qPrintable(e.Message()));
        }
        form->Free();
        QVERIFY(QFileInfo(folder + QStringLiteral("FORMSTOR.INI")).isFile());
        // The folder that was made must have both the group-read and other-read permission bits
        // cleared.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void formClassesWithoutOwnMetaObjectKeepTheirOwnPlacements()
    {
        UseStorage(TKind::Memory);
        auto* left = TVorqForm::Create<TFrmPlacedLeft>(nullptr);
        auto* right = TVorqForm::Create<TFrmPlacedRight>(nullptr);
        QCOMPARE(left->GetStorageIniSection(), QStringLiteral("TFrmPlacedLeft"));
        QCOMPARE(right->GetStorageIniSection(), QStringLiteral("TFrmPlacedRight"));
        left->SetBounds(10, 20, 300, 200);
        right->SetBounds(400, 30, 250, 150);
        left->Show();
        right->Show();
        left->Free();
        right->Free();
        left = TVorqForm::Create<TFrmPlacedLeft>(nullptr);
        right = TVorqForm::Create<TFrmPlacedRight>(nullptr);
        QCOMPARE(QRect(left->Left(), left->Top(), left->Width(), left->Height()), QRect(10, 20, 300, 200));
        QCOMPARE(QRect(right->Left(), right->Top(), right->Width(), right->Height()), QRect(400, 30, 250, 150));
        left->Free();
        right->Free();
        // Only the two sections named after the derived classes exist; nothing is written under
        // the shared base name.
        QVERIFY(!FMem->SectionExists("TFrmPlaced"));
    }

    void storageMadeBeforeTheCreateStepIsKept()
    {
        UseStorage(TKind::Memory);
        FMem->WriteInteger("Early", "LEFT", 77);
        auto* form = TVorqForm::Create<TFrmEarlyStorage>(nullptr);
        QCOMPARE(form->Left(), 77);
        QCOMPARE(form->GetStorageIniSection(), QStringLiteral("Early"));
        form->Free();
        QVERIFY(FMem->SectionExists("Early"));
        QVERIFY(!FMem->SectionExists("TFrmEarlyStorage"));
    }

    // Last: it ends the application's event loop and makes a new main form.
    void closingTheMainFormStoresItsAndItsChildrensPlacement()
    {
        UseStorage(TKind::Memory);
        // The main form from initTestCase is replaced by one that keeps its placement.
        TForm::MainForm()->Free();
        auto* main = TVorqForm::Create<TFrmPlacedMain>(nullptr);
        TForm::SetMainForm(main);
        main->SetBounds(60, 70, 880, 640);
        main->Show();
        // Waiting for exposure means the close later goes through a window that is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(main));
        auto* child = TVorqForm::Create<TFrmMdiPlaced>(nullptr);
        child->SetBounds(15, 25, 310, 210);
        child->Show();
        // A QPointer turns null once its object is deleted. This is how the case sees that closing
        // the main form destroyed both forms.
        QPointer<TForm> mainAlive = main;
        QPointer<TForm> childAlive = child;
        // The close box of the main form; the loop ends once the form has gone.
        QTimer::singleShot(0, main, [main] { main->close(); });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, qApp, &QCoreApplication::quit);
        // If the close never ends the loop, this 15-second timer quits it, and the isActive check
        // then fails.
        deadline.start(15000);
        QApplication::exec();
        QVERIFY2(deadline.isActive(), "the event loop was not ended by the main form's close");
        QVERIFY(!mainAlive);
        QVERIFY(!childAlive);
        QCOMPARE(Stored("TFrmPlacedMain", "LEFT"), 60);
        QCOMPARE(Stored("TFrmPlacedMain", "WIDTH"), 880);
        QCOMPARE(Stored("TFrmMdiPlaced", "LEFT"), 15);
        QCOMPARE(Stored("TFrmMdiPlaced", "HEIGHT"), 210);
        // Leaves a main form in place for cleanupTestCase to free.
        TForm::SetMainForm(TVorqForm::Create<TFrmMdiMain>(nullptr));
    }
};

// QTEST_MAIN creates the QApplication and runs the private slots in their declaration order, which
// keeps the closing case last.
QTEST_MAIN(TFormPlacementTest)
#include "vorq_form_placement_test.moc"
