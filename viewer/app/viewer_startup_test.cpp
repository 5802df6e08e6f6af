/*
 * Drives the viewer's start-up sequence through a scripted set of windows against a real settings
 * file in a temporary folder. Each road checks which windows show and in what order, the exit
 * code, and what the file holds afterwards. A parameter table covers stored or missing logins, the
 * mode flag and remote sessions, and two fixed cases cover settings that cannot be read or
 * written. Further tests check the browser engine's preparation: the Chromium flags it derives
 * from the logging rules, that the process's own standard error survives it, and that logged
 * addresses lose their queries.
 */
#include "viewer_startup.h"

#include "browser_engine.h"
#include "test_support.h"
#include "unique_fd.h"

#include "app_config.h"
#include "ini_file.h"
#include "string_sealing.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vorq;

namespace {

// A user and password pair, used both as the login stored beforehand and as the dialog's answer.
struct TLogin {
    QString User;
    QString Pass;
};

// Records the windows the sequence shows and answers the login dialog.
class TScriptedUi : public IViewerStartupUi {
public:
    // With no answer, the scripted login dialog acts as cancelled.
    explicit TScriptedUi(std::optional<TLogin> answer) : FAnswer(std::move(answer)) {}

    // The windows in the order the sequence asked for them, as short names compared with the
    // table's Windows.
    QStringList Shown;
    // What the sequence filled the login dialog with.
    TLogin Offered;
    // AppConfig's user at the moment the main window runs, showing whether the answer reached the
    // settings object before it.
    QString MainWindowUser;
    QString Error;

    void ShowCodeWindow() override { Shown << "code"; }
    void ShowRemoteRefusal() override { Shown << "refusal"; }
    bool RunLoginDialog(QString& user, QString& pass) override
    {
        Shown << "login";
        Offered = {user, pass};
        if (!FAnswer)
            return false;
        user = FAnswer->User;
        pass = FAnswer->Pass;
        return true;
    }
    int RunMainWindow() override
    {
        Shown << "main";
        // The sequence must still hold AppConfig here; the placeholder makes a missing object show
        // up as a visible mismatch.
        MainWindowUser = AppConfig ? AppConfig->User : QString("<no settings>");
        // Seven differs from the sequence's own 0 and 1, so a case expecting 7 proves that the
        // main window's code is what the sequence returned.
        return 7;
    }
    void ShowError(const QString& message) override
    {
        Shown << "error";
        Error = message;
    }

private:
    std::optional<TLogin> FAnswer;
};

// One road through the sequence: Stored is the login in the file beforehand (nullopt: none),
// KreshMode writes SM=1, Remote is the probe's answer, Answer is the login dialog's reply
// (nullopt: cancel), and Windows is the expected list of shown windows.
struct TStartupCase {
    const char* Name;
    std::optional<TLogin> Stored;
    bool KreshMode;
    bool Remote;
    std::optional<TLogin> Answer;
    QStringList Windows;
    std::optional<TLogin> Written; // what the file holds afterwards; nullopt: no login keys
    int ExitCode;
};

class StartupRoad : public ::testing::TestWithParam<TStartupCase> {
protected:
    void SetUp() override
    {
        // Every test gets a fresh documents folder, and the settings live under it at
        // VORQ/OrdanaViewer/config.ini.
        ASSERT_TRUE(FDocs.isValid());
        FDocsEnv.emplace("VORQ_COMMON_DOCUMENTS", FDocs.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(FDocs.path() + "/VORQ/OrdanaViewer"));
        // The probe is cleared here and restored in TearDown, so a probe set by one case does not
        // carry into the next.
        FPreviousProbe = SetRemoteSessionProbe({});
    }
    void TearDown() override
    {
        SetRemoteSessionProbe(FPreviousProbe);
        FDocsEnv.reset();
    }
    QString ConfigPath() const { return FDocs.path() + "/VORQ/OrdanaViewer/config.ini"; }
    // Reads a raw key from the file, with <missing> standing for an absent key, so that an absent
    // key can be told apart from an empty value.
    QString Stored(const char* key) const { return IniFile(ConfigPath()).ReadString("OPTIONS", key, "<missing>"); }

    std::optional<vorq::test::ScopedEnv> FDocsEnv;
    QTemporaryDir FDocs;
    TRemoteSessionProbe FPreviousProbe;
};

TEST_P(StartupRoad, ShowsTheWindowsInOrderAndWritesTheAnswers)
{
    const TStartupCase& c = GetParam();
    {
        // The file is written by a separate settings object, so the sequence reads it the way a
        // real run would.
        TAppConfig prepared;
        prepared.OrdanaAddr = "http://127.0.0.1:1/shop/";
        if (c.Stored) {
            prepared.User = c.Stored->User;
            prepared.Pass = c.Stored->Pass;
            prepared.WriteConfig();
        } else {
            prepared.KreshMode = true; // writes the address alone
            prepared.WriteConfig();
        }
        // The mode flag reaches the sequence only through the file's SM key, read by ReadConfig.
        if (c.KreshMode)
            IniFile(ConfigPath()).WriteString("OPTIONS", "SM", "1");
    }
    const bool remote = c.Remote;
    SetRemoteSessionProbe([remote] { return remote; });

    TScriptedUi ui(c.Answer);
    const int code = RunViewerStartup(ui);

    EXPECT_EQ(ui.Shown, c.Windows);
    EXPECT_EQ(code, c.ExitCode);
    EXPECT_EQ(AppConfig, nullptr) << "the settings object lives only for the road";
    if (ui.Shown.contains("login")) {
        // The dialog is filled from the file: with the stored login, or with empty texts when
        // there is none.
        EXPECT_EQ(ui.Offered.User, c.Stored ? c.Stored->User : QString());
        EXPECT_EQ(ui.Offered.Pass, c.Stored ? c.Stored->Pass : QString());
    }
    if (ui.Shown.contains("main")) {
        // The main window sees the answer, not the stored login, even in mode-flag cases where the
        // file keeps no login.
        EXPECT_EQ(ui.MainWindowUser, c.Answer->User);
    }

    TAppConfig after;
    after.ReadConfig();
    // Read back through a new settings object; when Written is nullopt, the raw WSU and WSP keys
    // must be absent, not merely empty.
    if (c.Written) {
        EXPECT_EQ(after.User, c.Written->User);
        EXPECT_EQ(after.Pass, c.Written->Pass);
    } else {
        EXPECT_EQ(Stored("WSU"), QString("<missing>"));
        EXPECT_EQ(Stored("WSP"), QString("<missing>"));
    }
    // The address written beforehand must survive every road, whether or not the login is written.
    EXPECT_EQ(after.OrdanaAddr, QString("http://127.0.0.1:1/shop/"));
}

// kEwa's password holds non-ASCII letters and a space, so writing it and reading it back exercises
// the file's encoding.
const TLogin kJan{"jan", "tajne"};
const TLogin kEwa{"ewa", "hasło ż"};

// Take RemoteFirstRunShowsTheCodeThenRefuses: with no stored login and no mode flag, the code
// window shows first, then the remote probe refuses before the login dialog, nothing is written
// and the code is 0. With the mode flag as well (the last case), the code window is skipped and
// only the refusal shows.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupRoad,
    ::testing::Values(
        TStartupCase{"FirstRunShowsTheCodeFirst", std::nullopt, false, false, kJan, {"code", "login", "main"}, kJan, 7},
        TStartupCase{"FirstRunCancelWritesNothing",
                     std::nullopt,
                     false,
                     false,
                     std::nullopt,
                     {"code", "login"},
                     std::nullopt,
                     0},
        TStartupCase{"StoredLoginSkipsTheCode", kJan, false, false, kEwa, {"login", "main"}, kEwa, 7},
        TStartupCase{"StoredLoginCancelKeepsIt", kJan, false, false, std::nullopt, {"login"}, kJan, 0},
        TStartupCase{"ModeFlagNeverShowsTheCodeNorStoresTheLogin",
                     std::nullopt,
                     true,
                     false,
                     kJan,
                     {"login", "main"},
                     std::nullopt,
                     7},
        TStartupCase{"ModeFlagKeepsTheStoredLogin", kJan, true, false, kEwa, {"login", "main"}, kJan, 7},
        TStartupCase{"RemoteFirstRunShowsTheCodeThenRefuses",
                     std::nullopt,
                     false,
                     true,
                     kJan,
                     {"code", "refusal"},
                     std::nullopt,
                     0},
        TStartupCase{"RemoteWithStoredLoginRefuses", kJan, false, true, kEwa, {"refusal"}, kJan, 0},
        TStartupCase{"RemoteWithModeFlagRefuses", std::nullopt, true, true, kJan, {"refusal"}, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<TStartupCase>& info) { return info.param.Name; });

TEST_F(StartupRoad, UnreadableSettingsEndTheRoadWithTheMessage)
{
    QFile file(ConfigPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A WSU value that the reader rejects makes ReadConfig fail before any window, so only the
    // error shows and the code is 1.
    file.write("[OPTIONS]\r\nWSU=ZZ\r\n");
    file.close();
    SetRemoteSessionProbe([] { return false; });
    TScriptedUi ui(kJan);
    EXPECT_EQ(RunViewerStartup(ui), 1);
    EXPECT_EQ(ui.Shown, QStringList{"error"});
    EXPECT_FALSE(ui.Error.isEmpty());
    EXPECT_EQ(AppConfig, nullptr);
}

TEST_F(StartupRoad, UnwritableSettingsEndTheRoadWithoutAMainWindow)
{
    // No settings folder: the installation did not provide it, and the sequence
    // does not create it.
    ASSERT_TRUE(QDir(FDocs.path() + "/VORQ").removeRecursively());
    SetRemoteSessionProbe([] { return false; });
    TScriptedUi ui(kJan);
    EXPECT_EQ(RunViewerStartup(ui), 1);
    // Reading a missing file succeeds with an empty login, so the code window and the login dialog
    // show; writing then fails, the error names config.ini, and no main window runs.
    EXPECT_EQ(ui.Shown, (QStringList{"code", "login", "error"}));
    EXPECT_TRUE(ui.Error.contains("config.ini")) << ui.Error.toStdString();
    EXPECT_FALSE(QFile::exists(ConfigPath()));
}

// The engine's start-up report and Chromium's error lines are off unless
// the user's logging rules name the engine.
TEST(BrowserEngineLogging, QuietUnlessAsked)
{
    // Each case sets or clears the two variables, prepares the engine, and checks whether
    // --log-level=3, which silences Chromium's error lines, was added.
    struct Case {
        const char* Rules; // nullptr: not set
        const char* Flags;
        bool ChromiumQuiet;
    } cases[] = {
        {nullptr, nullptr, true},
        {"vorq.*=true", "--disable-gpu", true},
        {"qt.webengine*=true", nullptr, false},
        {"qt.webengine*=false", nullptr, true},
        {"qt.webengine.chromium.warning=true", nullptr, false},
        {"*=true;qt.webengine.chromium=false", nullptr, true},
        {"qt.webengine.chromium.debug=true", nullptr, true},
        {"qt.webenginecontext.info=true", nullptr, true},
        {nullptr, "--log-level=0", false}, // the user's own level stays
    };
    // Rules enabling qt.webengine* or its chromium warnings let Chromium speak. A later rule
    // disabling qt.webengine.chromium wins over *=true. Enabling only the debug level, or another
    // webengine category, leaves Chromium quiet. A --log-level of the user's own is kept, and
    // --log-level=3 is not added beside it.
    for (const Case& c : cases) {
        // A missing value becomes the one-argument ScopedEnv, which the table marks as not set;
        // unique_ptr gives both branches of the conditional one type.
        const auto rules = c.Rules ? std::make_unique<test::ScopedEnv>("QT_LOGGING_RULES", c.Rules)
                                   : std::make_unique<test::ScopedEnv>("QT_LOGGING_RULES");
        const auto flags = c.Flags ? std::make_unique<test::ScopedEnv>("QTWEBENGINE_CHROMIUM_FLAGS", c.Flags)
                                   : std::make_unique<test::ScopedEnv>("QTWEBENGINE_CHROMIUM_FLAGS");
        PrepareBrowserEngine();
        // The flags are split at spaces, so each flag is compared whole.
        const QList<QByteArray> set = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
        EXPECT_EQ(set.contains("--log-level=3"), c.ChromiumQuiet) << c.Rules << " " << set.join(' ').toStdString();
        // Pages run in processes of their own unless the environment asks otherwise.
        EXPECT_EQ(set.count("--single-process"), c.Flags && QByteArray(c.Flags).contains("--single-process") ? 1 : 0);
        if (c.Flags && QByteArray(c.Flags).startsWith("--log-level")) {
            EXPECT_TRUE(set.contains(c.Flags));
        }
    }
    // Rules of the program's own are overridden by QT_LOGGING_RULES of the
    // environment, which this process does not set.
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
        EXPECT_FALSE(QLoggingCategory("qt.webenginecontext").isInfoEnabled());
        // The pages' console lines too.
        EXPECT_FALSE(QLoggingCategory("js").isWarningEnabled());
        EXPECT_FALSE(QLoggingCategory("js").isCriticalEnabled());
    }
}

// The engine's processes have their standard error set aside, the viewer's
// own stays: its writes to descriptor 2 and a crash's cause reach it.
TEST(BrowserEngineLogging, TheViewersOwnStandardErrorStays)
{
    int ends[2];
    // Both ends are opened with O_CLOEXEC; dup2 in the child yields a descriptor 2 without that
    // flag.
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
    // The check runs in a child because the uncaught exception aborts whichever process throws it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's standard error becomes the pipe, so anything written to descriptor 2 after
        // PrepareBrowserEngine reaches the parent.
        if (::dup2(writeEnd.Get(), STDERR_FILENO) < 0)
            ::_exit(1);
        ::unsetenv("QT_LOGGING_RULES");
        PrepareBrowserEngine();
        std::fprintf(stderr, "własna linia\n");
        std::fflush(stderr);
        // Nobody catches what a thread throws.
        std::thread([] { throw std::runtime_error("nieobsłużony wyjątek"); }).join();
        ::_exit(2);
    }
    // The parent drops its own write end so that read returns 0 once the child has ended and
    // closed its copies; otherwise the loop would never end.
    writeEnd.Reset();
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(readEnd.Get(), buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An exception leaving a thread calls std::terminate, which aborts; an exit code of 2 would
    // mean the throw did not end the child.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    EXPECT_TRUE(said.contains("własna linia\n")) << said.toStdString();
    // terminate's report of the exception, with its what() text, must reach the pipe as well.
    EXPECT_TRUE(said.contains("terminate called after throwing")) << said.toStdString();
    EXPECT_TRUE(said.contains("nieobsłużony wyjątek")) << said.toStdString();
}

// No log line carries an address's query or fragment.
TEST(BrowserEngineLogging, AddressesLoseTheirQueries)
{
    // Each Line passed through WithoutAddressQueries must print as Printed. The query and fragment
    // after an http or https address, in any letter case, become ?…, and an address ends at a
    // space or a quote. Text with no address, and an address with no query, are left as they are.
    const struct {
        const char* Line;
        const char* Printed;
    } cases[] = {
        {"js: Mixed Content: The page at 'https://sklep.pl/autoconnect.aspx?user=jan&password=AB12' was loaded",
         "js: Mixed Content: The page at 'https://sklep.pl/autoconnect.aspx?…' was loaded"},
        {"http://127.0.0.1:8080/a?x=1 and HTTPS://h/b#frag?y", "http://127.0.0.1:8080/a?… and HTTPS://h/b?…"},
        {"\"http://h/p?user=a%23b\"", "\"http://h/p?…\""},
        {"no address? none # here", "no address? none # here"},
        {"https://h/plain/path", "https://h/plain/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutAddressQueries(QString::fromUtf8(c.Line)), QString::fromUtf8(c.Printed)) << c.Line;
}

} // namespace
