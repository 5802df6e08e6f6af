// The cookie file on a real cookie store, in a folder that other writers lock.
#include "cookie_file.h"
#include "browser_engine.h"
#include "other_user.h"
#include "unique_fd.h"

#include <QApplication>
#include <QFile>
#include <QNetworkCookie>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <cstdio>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace vorq;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another writer that keeps the folder's lock (its own open of the folder).
class TFolderLock {
public:
    explicit TFolderLock(const QString& folder)
        : FFd(OpenFd(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        FHeld = FFd.Valid() && ::flock(FFd.Get(), LOCK_EX | LOCK_NB) == 0;
    }
    bool Held() const { return FHeld; }
    void Release() { FFd.Reset(); }

private:
    UniqueFd FFd;
    bool FHeld = false;
};

} // namespace

class CookieFileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void writesWaitForTheFolderLock();
    void lastSaveUnderAHeldLockIsLogged();
    void lastSaveGetsThroughALockTakenInTurns();

private:
    // One profile with its page for every case: a second page made in the
    // same single-process engine ends the program in the engine's compositor.
    std::unique_ptr<QWebEngineProfile> FProfile;
    std::unique_ptr<QWebEnginePage> FPage;
};

QtMessageHandler GPrevious = nullptr;
int GLockedLines = 0;
int GNotSavedLines = 0;

void CountLockedLines(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains("its folder is locked"))
        ++GLockedLines;
    if (message.contains("cookie file not saved: another process kept its folder locked"))
        ++GNotSavedLines;
    GPrevious(type, context, message);
}

QNetworkCookie SessionCookie(const QByteArray& value)
{
    QNetworkCookie session("ordana_sesja", value);
    session.setDomain("127.0.0.1");
    session.setPath("/");
    return session;
}

int GRound = 0;

// A cookie file on the profile's store, in a folder of its own, with the log's
// lock lines counted from its start. Each setting changes the session cookie
// to a value of its own.
struct TCookieSetting {
    explicit TCookieSetting(QWebEngineProfile& profile) : Profile(profile)
    {
        GLockedLines = 0;
        GNotSavedLines = 0;
        GPrevious = qInstallMessageHandler(CountLockedLines);
    }
    ~TCookieSetting()
    {
        delete Cookies;
        qInstallMessageHandler(GPrevious);
    }
    // A cookie change whose save finds the folder locked.
    bool ChangeUnderTheLock()
    {
        Profile.cookieStore()->setCookie(SessionCookie(Value), QUrl("http://127.0.0.1/"));
        return QTest::qWaitFor([] { return GLockedLines == 1; }, 20000);
    }
    // The file holds this setting's session cookie.
    bool Saved() const { return ReadAll(Path).contains("ordana_sesja=" + Value); }

    QTemporaryDir Folder;
    const QString Path = Folder.filePath("cookies.txt");
    const QByteArray Value = QByteArray::number(++GRound);
    QWebEngineProfile& Profile;
    QPointer<TCookieFile> Cookies = new TCookieFile(Path, Profile.cookieStore(), &Profile);
};

void CookieFileTest::initTestCase()
{
    FProfile = std::make_unique<QWebEngineProfile>();
    FPage = std::make_unique<QWebEnginePage>(FProfile.get());
    // The store works once the profile has a page.
    FPage->setUrl(QUrl("about:blank"));
}

void CookieFileTest::cleanupTestCase()
{
    FPage.reset();
    FProfile.reset();
}

// A save holds the folder's lock. Kept by another writer: the save after a
// change does not wait and tries again, the save asked for fails after a
// wait; once the lock is let go, the cookies are saved.
void CookieFileTest::writesWaitForTheFolderLock()
{
    TCookieSetting setting(*FProfile);
    TFolderLock lock(setting.Folder.path());
    QVERIFY(lock.Held());
    QVERIFY(setting.ChangeUnderTheLock());
    QVERIFY(!setting.Cookies->Save());
    QVERIFY(!QFile::exists(setting.Path));
    lock.Release();
    QTRY_VERIFY_WITH_TIMEOUT(setting.Saved(), 20000);
    QCOMPARE(GLockedLines, 1);
}

// The save at close finds the lock kept past the bounded wait, after a save
// that already found it taken: its failure is logged with its cause.
void CookieFileTest::lastSaveUnderAHeldLockIsLogged()
{
    TCookieSetting setting(*FProfile);
    TFolderLock lock(setting.Folder.path());
    QVERIFY(lock.Held());
    QVERIFY(setting.ChangeUnderTheLock());
    delete setting.Cookies;
    QCOMPARE(GNotSavedLines, 1);
    QVERIFY(!QFile::exists(setting.Path));
}

// Another writer takes the lock again and again, each time for less than the
// bounded wait: the save at close gets through in a gap of 1 ms.
void CookieFileTest::lastSaveGetsThroughALockTakenInTurns()
{
    TCookieSetting setting(*FProfile);
    test::TMemberTakingLockInTurns turns(::geteuid(), ::getegid(), setting.Folder.path(),
                                         std::chrono::milliseconds(4900), std::chrono::milliseconds(1), 6);
    QVERIFY(turns.Held());
    QVERIFY(setting.ChangeUnderTheLock());
    delete setting.Cookies;
    QVERIFY(setting.Saved());
}

int main(int argc, char** argv)
{
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    CookieFileTest test;
    const int result = QTest::qExec(&test, argc, argv);
    // The engine's own teardown in a single process can wait forever under load; the result is
    // known and printed by now.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(result);
}

#include "cookie_file_test.moc"
