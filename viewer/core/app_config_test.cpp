/*
 * Runs TAppConfig against a real config.ini in a temporary common Documents folder. Each test
 * writes or loads the raw file text, calls ReadConfig or WriteConfig, and checks both the bytes
 * and the fields. The fixture pins the machine facts so GetAuthSerial is repeatable, then restores
 * them. The root-only tests run code as two members of one group to show the shared folder's
 * permission, locking and size behaviour.
 */
#include "app_config.h"

#include "auto_login.h"
#include "other_user.h"
#include "shared_folder.h"
#include "string_sealing.h"
#include "test_support.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vorq {
namespace {

// Every config here seals with this raw key, so one object's file reads back in another;
// BadStoredValues seals with a different key on purpose.
const QByteArray Key("test key 1");

// A file the viewer did not write: a leading comment, a section before its own, a lower-case
// "[options]" header and "wsa=" key, blanks around "=", and a later section with its own "WSA".
const QByteArray Fixture = "; Ustawienia przeglądarki sklepu\n"
                           "[UPDATE]\n"
                           "URL = http://127.0.0.1/aktualizacje/OrdanaViewer.7z\n"
                           "MainEXE=/opt/vorq/ordaview\n"
                           "; data ostatniej aktualizacji\n"
                           "Last-update=20260101\n"
                           "\n"
                           "[options]\n"
                           "; adres sklepu\n"
                           "wsa=\n"
                           "SM=0\n"
                           "CRM_ID=0x1F\n"
                           "Inny = \"zostaje\"\n"
                           "\n"
                           "[Inne]\n"
                           "WSA=nie moje\n";

class AppConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDocs.isValid());
        // PathUnderTheCommonDocuments checks that ConfigFileName follows this variable; the folder
        // chain is made here because a write into a missing folder fails.
        FDocsEnv.emplace("VORQ_COMMON_DOCUMENTS", FDocs.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(FDocs.path() + QStringLiteral("/VORQ/OrdanaViewer")));
        // A fixed computer name, volume serial and adapter address make GetAuthSerial the same on
        // every machine; the old facts are kept for TearDown.
        FPreviousFacts =
            SetMachineFacts({[] { return QStringLiteral("KOMPUTER"); }, [] { return QStringLiteral("1A2B3C4D"); },
                             [] { return QStringLiteral("525400123456"); }});
    }
    void TearDown() override
    {
        SetMachineFacts(FPreviousFacts);
        FDocsEnv.reset();
    }

    QString Path() const { return TAppConfig::ConfigFileName(); }
    void Store(const QByteArray& text) const { test::WriteTestFile(Path(), text); }
    QByteArray Load() const
    {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file without the viewer's written lines of "OPTIONS".
    static QByteArray WithoutOwnKeys(const QByteArray& text)
    {
        QByteArray out;
        // The section is tracked by its upper-cased header, so "[options]" counts; only its WSA,
        // WSU and WSP lines are dropped. Each kept line, including the empty piece after the last
        // newline, gets "\n" back, which is harmless as both sides of a comparison pass through
        // here.
        bool options = false;
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray t = line.trimmed().toUpper();
            if (t.startsWith('['))
                options = t == "[OPTIONS]";
            if (options && (t.startsWith("WSA") || t.startsWith("WSU") || t.startsWith("WSP")))
                continue;
            out += line + '\n';
        }
        return out;
    }
    // Returns what follows "KEY=" in the viewer's section, with no blank before "=" and the key
    // given in upper case; "<missing>" tells an absent key from an empty one.
    static QByteArray Value(const QByteArray& text, const QByteArray& key)
    {
        bool options = false;
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray t = line.trimmed();
            if (t.startsWith('['))
                options = t.toUpper() == "[OPTIONS]";
            if (options && t.toUpper().startsWith(key + "="))
                return t.mid(key.size() + 1);
        }
        return "<missing>";
    }

    // An optional so it is set only after FDocs is checked, and reset in TearDown before FDocs
    // removes the directory.
    std::optional<vorq::test::ScopedEnv> FDocsEnv;
    QTemporaryDir FDocs;
    TMachineFacts FPreviousFacts;
};

TEST_F(AppConfigTest, PathUnderTheCommonDocuments)
{
    EXPECT_EQ(Path(), FDocs.path() + QStringLiteral("/VORQ/OrdanaViewer/config.ini"));
}

TEST_F(AppConfigTest, NewObjectAndMissingFileGiveDefaults)
{
    TAppConfig config(Key);
    EXPECT_TRUE(config.OrdanaAddr.isEmpty() && config.User.isEmpty() && config.Pass.isEmpty());
    EXPECT_FALSE(config.KreshMode);
    EXPECT_EQ(config.CustomerID, 0);
    // On a missing file ReadConfig keeps the defaults but still computes AuthSerial.
    config.ReadConfig();
    EXPECT_TRUE(config.OrdanaAddr.isEmpty() && config.User.isEmpty() && config.Pass.isEmpty());
    EXPECT_FALSE(config.KreshMode);
    EXPECT_EQ(config.CustomerID, 0);
    EXPECT_EQ(config.AuthSerial, GetAuthSerial());
}

TEST_F(AppConfigTest, WriteKeepsEverythingElseByteForByte)
{
    Store(Fixture);
    TAppConfig config(Key);
    config.OrdanaAddr = QStringLiteral("https://sklep.example/");
    config.User = QStringLiteral("jan&kowalski");
    config.Pass = QStringLiteral("Zażółć1");
    config.WriteConfig();

    const QByteArray written = Load();
    // Apart from the viewer's three lines the file is equal, the part before "[options]" is a
    // byte-exact prefix, and the foreign section keeps its own WSA.
    EXPECT_EQ(WithoutOwnKeys(written), WithoutOwnKeys(Fixture));
    EXPECT_TRUE(written.startsWith(Fixture.left(Fixture.indexOf("[options]"))));
    EXPECT_TRUE(written.endsWith("[Inne]\nWSA=nie moje\n"));
    // The stored WSU unseals to the user under the same key, so it is written sealed, not as plain
    // text.
    EXPECT_EQ(UnsealText(Key, QString::fromLatin1(Value(written, "WSU"))), config.User);

    TAppConfig again(Key);
    again.ReadConfig();
    EXPECT_EQ(again.OrdanaAddr, config.OrdanaAddr);
    EXPECT_EQ(again.User, config.User);
    EXPECT_EQ(again.Pass, config.Pass);
    // CRM_ID is never written, so the fixture's "0x1F" reads back as 31 through ParseInteger's
    // hexadecimal branch.
    EXPECT_EQ(again.CustomerID, 0x1F);
    EXPECT_FALSE(again.KreshMode);
}

TEST_F(AppConfigTest, ModeFlagWritesOnlyTheShopAddress)
{
    Store("[OPTIONS]\nSM=1\n");
    TAppConfig config(Key);
    config.ReadConfig();
    EXPECT_TRUE(config.KreshMode);
    EXPECT_TRUE(config.User.isEmpty() && config.Pass.isEmpty());
    config.User = QStringLiteral("wpisany");
    config.Pass = QStringLiteral("haslo");
    // With KreshMode on, WriteConfig writes WSA, empty here, and returns before WSU and WSP; the
    // object keeps the typed login.
    config.WriteConfig();
    const QByteArray written = Load();
    EXPECT_EQ(Value(written, "WSU"), "<missing>");
    EXPECT_EQ(Value(written, "WSP"), "<missing>");
    EXPECT_EQ(Value(written, "WSA"), "");
    EXPECT_EQ(config.User, QStringLiteral("wpisany"));

    const QByteArray oldLogin = "[OPTIONS]\nSM=1\nWSU=" + SealText(Key, QStringLiteral("stary")).toLatin1() + "\n";
    Store(oldLogin);
    // A login stored earlier survives byte for byte, since this mode never touches WSU.
    config.WriteConfig();
    EXPECT_EQ(Value(Load(), "WSU"), Value(oldLogin, "WSU"));
}

TEST_F(AppConfigTest, EmptyFieldsAreWrittenAsEmptyValues)
{
    TAppConfig config(Key);
    // Empty fields are not sealed: each key becomes "KEY=", and ReadSealed turns the empty value
    // back into an empty field.
    config.WriteConfig();
    const QByteArray written = Load();
    EXPECT_EQ(Value(written, "WSA"), "");
    EXPECT_EQ(Value(written, "WSU"), "");
    EXPECT_EQ(Value(written, "WSP"), "");
    config.ReadConfig();
    EXPECT_TRUE(config.OrdanaAddr.isEmpty());
}

TEST_F(AppConfigTest, IntegerForms)
{
    // Traced through ParseInteger: "0x10" and "-$10" (-16) are non-zero, so on; "0x", "$" and ""
    // leave no digits and give 0; "0xFFFFFFFF" wraps to -1; "2147483648" passes the magnitude
    // check but exceeds INT32_MAX; "-2147483648" gives INT32_MIN; "-2147483649" fails the
    // magnitude check; "12abc", "$ 1", "0x0x10" and "1 2" hold a non-digit; leading zeros pass.
    struct Case {
        const char* sm;
        bool on;
        const char* crm;
        qint32 id;
    } cases[] = {
        {"1", true, "42", 42},
        {"0", false, "-7", -7},
        {"0x10", true, "0x1F", 31},
        {"0X0", false, "$ff", 255},
        {"yes", false, "abc", 0},
        {"0x", false, "$", 0},
        {"$1", true, "0xFFFFFFFF", -1},
        {"", false, "2147483648", 0},
        {"-1", true, "12abc", 0},
        {"2", true, "+15", 15},
        {"$0000000001", true, "0x000000010", 16},
        {"$ 1", false, "0x0x10", 0},
        {"-$10", true, "-2147483648", INT32_MIN},
        {"1 2", false, "-2147483649", 0},
    };
    for (const Case& c : cases) {
        // Each row rewrites the file and reads it with a new object, so nothing carries over from
        // the row before.
        Store(QByteArray("[OPTIONS]\nSM=") + c.sm + "\nCRM_ID=" + c.crm + "\n");
        TAppConfig config(Key);
        config.ReadConfig();
        EXPECT_EQ(config.KreshMode, c.on) << c.sm;
        EXPECT_EQ(config.CustomerID, c.id) << c.crm;
    }
}

TEST_F(AppConfigTest, EveryWriteSealsAnew)
{
    TAppConfig config(Key);
    config.OrdanaAddr = QStringLiteral("https://sklep.example/");
    config.User = QStringLiteral("jan");
    config.WriteConfig();
    const QByteArray first = Load();
    config.WriteConfig();
    const QByteArray second = Load();
    // Sealing the same values twice must give different stored text, yet the later file still
    // unseals to the same fields.
    EXPECT_NE(Value(first, "WSA"), Value(second, "WSA"));
    EXPECT_NE(Value(first, "WSU"), Value(second, "WSU"));
    TAppConfig read(Key);
    read.ReadConfig();
    EXPECT_EQ(read.OrdanaAddr, config.OrdanaAddr);
    EXPECT_EQ(read.User, config.User);
}

TEST_F(AppConfigTest, BadStoredValues)
{
    // Sealed under another key: the field stays empty.
    Store("[OPTIONS]\nWSA=" + SealText("inny klucz", QStringLiteral("https://x/")).toLatin1() + "\n");
    TAppConfig config(Key);
    config.ReadConfig();
    // Only checks that a value sealed under another key does not come back as its original text.
    EXPECT_NE(config.OrdanaAddr, QStringLiteral("https://x/"));

    // Sixty-four pairs whose last is "ZZ", not hexadecimal: the second ReadConfig on the same
    // object raises EVorqError.
    Store("[OPTIONS]\nWSU=" + QByteArray(126, 'A') + "ZZ\n");
    EXPECT_THROW(config.ReadConfig(), EVorqError);
}

TEST_F(AppConfigTest, AuthSerialIsComputedNotRead)
{
    Store("[OPTIONS]\nAuthSerial=12345\nAUTHSERIAL=1\n");
    TAppConfig config(Key);
    config.AuthSerial = QStringLiteral("stale");
    // Stored AuthSerial keys in either case are ignored; ReadConfig replaces the stale field with
    // GetAuthSerial.
    config.ReadConfig();
    EXPECT_EQ(config.AuthSerial, GetAuthSerial());
}

TEST_F(AppConfigTest, OverlongFieldDoesNotReadBack)
{
    TAppConfig config(Key);
    // 1009 characters seal to more than 2047 stored characters and do not read back intact, while
    // 1008 do: the boundary of a round trip.
    config.User = QString(1009, QLatin1Char('u'));
    config.WriteConfig();
    EXPECT_GT(Value(Load(), "WSU").size(), 2047);
    TAppConfig read(Key);
    read.ReadConfig(); // the cut value opens to the bytes that remain
    EXPECT_NE(read.User, config.User);

    config.User = QString(1008, QLatin1Char('u'));
    config.WriteConfig();
    read.ReadConfig();
    EXPECT_EQ(read.User, config.User);
}

TEST_F(AppConfigTest, NewFileIsOwnerOnlyAndMissingFolderFails)
{
    TAppConfig config(Key);
    config.Pass = QStringLiteral("tajne");
    config.WriteConfig();
    // The first write creates the file with no read or write bits for group or others.
    EXPECT_EQ(QFile::permissions(Path()) &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    ASSERT_TRUE(QFile::setPermissions(Path(), QFile::permissions(Path()) | QFileDevice::ReadOther));
    config.WriteConfig();
    // A mode widened afterwards survives the next write.
    EXPECT_TRUE(QFile::permissions(Path()) & QFileDevice::ReadOther); // an existing file keeps its mode

    // With the folder gone the write raises an error naming the path; the field is kept and no
    // folder is created.
    ASSERT_TRUE(QDir(FDocs.path() + QStringLiteral("/VORQ")).removeRecursively());
    try {
        config.WriteConfig();
        ADD_FAILURE() << "a write into a missing folder succeeded";
    } catch (const EVorqError& e) {
        EXPECT_TRUE(e.Message().contains(Path())) << e.what();
    }
    EXPECT_EQ(config.Pass, QStringLiteral("tajne"));
    EXPECT_FALSE(QDir(FDocs.path() + QStringLiteral("/VORQ")).exists());
}

// Two members of the shop login's group on the package's folder (root, the
// group, 2770): each stores the login and runs after the other.
TEST_F(AppConfigTest, GroupMembersShareTheSettingsFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users need root";
    const QString folder = FDocs.path() + QStringLiteral("/VORQ/OrdanaViewer");
    ASSERT_TRUE(test::MakeGroupFolder(FDocs.path(), folder, test::kShopGroup));
    // store reads before writing, as start-up does; loginIs returns 0 only when both user and
    // password match.
    auto store = [](const QString& user) {
        TAppConfig config(Key);
        config.ReadConfig();
        config.User = user;
        config.Pass = user + QStringLiteral("-hasło");
        config.WriteConfig();
        return 0;
    };
    auto loginIs = [](const QString& user) {
        TAppConfig config(Key);
        config.ReadConfig();
        return config.User == user && config.Pass == user + QStringLiteral("-hasło") ? 0 : 1;
    };
    ASSERT_EQ(test::RunAsUser(test::kFirstMember, test::kShopGroup, [&] { return store("anna"); }), 0);
    EXPECT_EQ(test::RunAsUser(test::kSecondMember, test::kShopGroup, [&] { return loginIs("anna"); }), 0);
    EXPECT_EQ(test::RunAsUser(test::kSecondMember, test::kShopGroup, [&] { return store("ewa"); }), 0);
    EXPECT_EQ(test::RunAsUser(test::kFirstMember, test::kShopGroup, [&] { return loginIs("ewa"); }), 0);
    // Whichever member wrote last, others get neither read nor write bits.
    EXPECT_EQ(QFile::permissions(Path()) & (QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // A file left to its owner alone: the other member gets the write error
    // at once instead of an empty login that fails to be stored.
    ASSERT_TRUE(QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Mode 600 owned by the first member: the second member's ReadConfig must raise the write
    // error through CheckReplaceable. The child returns 0 for that exact message, 2 for another, 1
    // when nothing was raised.
    ASSERT_EQ(::chown(QFile::encodeName(Path()).constData(), test::kFirstMember, test::kShopGroup), 0);
    EXPECT_EQ(test::RunAsUser(test::kSecondMember, test::kShopGroup,
                              [&] {
                                  TAppConfig config(Key);
                                  try {
                                      config.ReadConfig();
                                  } catch (const EVorqError& e) {
                                      return e.Message() == QStringLiteral("Unable to write to ") + Path() ? 0 : 2;
                                  }
                                  return 1;
                              }),
              0);
}

// What a member leaves in the folder stops another member's start-up with
// the write error at once: a lock kept for ever (after the bounded wait), a
// file of 2 GiB (never read into memory, never rewritten).
TEST_F(AppConfigTest, AMemberCannotStallOrExhaustAnother)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users need root";
    const QString folder = FDocs.path() + QStringLiteral("/VORQ/OrdanaViewer");
    ASSERT_TRUE(test::MakeGroupFolder(FDocs.path(), folder, test::kShopGroup));
    const QString message = QStringLiteral("Unable to write to ") + Path();
    // The second member's start-up: read, then the login stored; 0 when the write error ended it.
    auto startUp = [&] {
        // Returns the child's process id for WaitForUser to bound. The child returns 0 only for
        // the expected message with a peak resident size under 256 MiB (getrusage counts kilobytes
        // on Linux), 2 for anything else, and 1 when read and write succeed.
        return test::StartAsUser(test::kSecondMember, test::kShopGroup, [&] {
            TAppConfig config(Key);
            try {
                config.ReadConfig();
                config.User = QStringLiteral("ewa");
                config.WriteConfig();
            } catch (const EVorqError& e) {
                rusage usage{};
                const bool small = ::getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss < 256 * 1024;
                return e.Message() == message && small ? 0 : 2;
            }
            return 1;
        });
    };
    ASSERT_EQ(test::RunAsUser(test::kFirstMember, test::kShopGroup,
                              [&] {
                                  TAppConfig config(Key);
                                  config.User = QStringLiteral("anna");
                                  config.WriteConfig();
                                  return 0;
                              }),
              0);
    const QByteArray stored = Load();
    {
        // While the first member holds the folder's lock, the second member's start-up must end
        // with the write error within the lock wait plus two seconds, leaving the file unchanged.
        test::TMemberHoldingLock lock(test::kFirstMember, test::kShopGroup, folder);
        ASSERT_TRUE(lock.Held());
        // The wait it claims, and a little for a loaded machine.
        const int bound = int(std::chrono::ceil<std::chrono::seconds>(FolderLockWait).count()) + 2;
        EXPECT_EQ(test::WaitForUser(startUp(), bound), 0);
    }
    EXPECT_EQ(Load(), stored);

    const QByteArray native = QFile::encodeName(Path());
    // Extending the file to 2 GiB allocates no blocks; start-up must fail within two seconds.
    ASSERT_EQ(::truncate(native.constData(), off_t(2) << 30), 0);
    struct stat before {};
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    EXPECT_EQ(test::WaitForUser(startUp(), 2), 0);
    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    // Same inode and block count: the file was neither replaced nor written.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
}

// A member who takes the folder's lock again and again, each hold shorter
// than the bounded wait: another member's login is stored all the same.
TEST_F(AppConfigTest, ALoginIsStoredUnderALockTakenInTurns)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "two users need root";
    const QString folder = FDocs.path() + QStringLiteral("/VORQ/OrdanaViewer");
    ASSERT_TRUE(test::MakeGroupFolder(FDocs.path(), folder, test::kShopGroup));
    // The first member keeps taking and releasing the folder's lock; the second member's login
    // must still be stored within 30 seconds, and the parent then reads it back.
    test::TMemberTakingLockInTurns turns(test::kFirstMember, test::kShopGroup, folder, std::chrono::milliseconds(4900),
                                         std::chrono::milliseconds(1), 6);
    ASSERT_TRUE(turns.Held());
    const pid_t member = test::StartAsUser(test::kSecondMember, test::kShopGroup, [&] {
        TAppConfig config(Key);
        try {
            config.ReadConfig();
            config.User = QStringLiteral("ewa");
            config.WriteConfig();
        } catch (const EVorqError&) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(test::WaitForUser(member, 30), 0);
    TAppConfig config(Key);
    config.ReadConfig();
    EXPECT_EQ(config.User, QStringLiteral("ewa"));
}

TEST(RemoteSessionTest, ProbeCanBeReplaced)
{
    // The previous probe is set back at the end so the replacement does not leak into other tests.
    const TRemoteSessionProbe previous = SetRemoteSessionProbe([] { return true; });
    EXPECT_TRUE(IsRemoteSession());
    SetRemoteSessionProbe([] { return false; });
    EXPECT_FALSE(IsRemoteSession());
    SetRemoteSessionProbe(previous);
}

} // namespace
} // namespace vorq
