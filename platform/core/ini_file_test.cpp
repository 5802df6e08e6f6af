/*
 * Tests IniFile from outside. On one user's files it checks defaults for a missing file, typed
 * values, the read cap, that a write keeps the bytes it does not change, and replacement that
 * keeps the file's mode. It also checks that failed writes raise one message and change nothing,
 * and that threads and processes lose no update. SharedIniFolderTest needs root and otherwise
 * skips. It runs each step as one of two members of a group in a group folder, covering planted
 * links, FIFOs and sockets, huge or private files and a lock another member keeps. AsOrdinaryUser
 * and AsMember run steps under other user ids, so rights are checked as a non-root user meets
 * them.
 */
#include "ini_file.h"
#include "other_user.h"
#include "test_support.h"
#include "unique_fd.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using vorq::EVorqError;
using vorq::IniFile;

namespace {

using vorq::test::ReadTestFile;
using vorq::test::WriteTestFile;

// Each test gets its own empty temporary folder, removed when the fixture ends; Path names a file
// inside it.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString Path(const QString& name = "config.ini") const { return dir.filePath(name); }
};

// Reads on a missing file give the defaults passed in, and deleting a key or erasing a section of
// a missing file creates nothing.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndIsNotCreated)
{
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("UPDATE", "URL", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("UPDATE", "N", 7), 7);
    EXPECT_TRUE(ini.ReadBool("UPDATE", "B", true));
    EXPECT_FALSE(ini.SectionExists("UPDATE"));
    EXPECT_FALSE(ini.ValueExists("UPDATE", "URL"));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    ini.DeleteKey("UPDATE", "URL");
    ini.EraseSection("UPDATE");
    EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(IniFileTest, TypedValuesRoundTrip)
{
    IniFile ini(Path());
    ini.WriteInteger("A", "n", -42);
    ini.WriteBool("A", "on", true);
    ini.WriteBool("A", "off", false);
    ini.WriteString("A", "s", "C:\\Program Files\\x,y");
    // Integers are written in decimal and booleans as 1 or 0; a string is stored as it stands,
    // backslashes and commas included.
    EXPECT_EQ(ReadTestFile(Path()), "[A]\nn=-42\non=1\noff=0\ns=C:\\Program Files\\x,y\n");
    // Section and key names match regardless of case: a and N find A and n.
    EXPECT_EQ(ini.ReadInteger("a", "N", 0), -42);
    EXPECT_TRUE(ini.ReadBool("A", "on", false));
    EXPECT_FALSE(ini.ReadBool("A", "off", true));
    EXPECT_EQ(ini.ReadString("A", "s", ""), "C:\\Program Files\\x,y");
    // ReadSection lists the keys in file order.
    EXPECT_EQ(ini.ReadSection("A"), (QStringList{"n", "on", "off", "s"}));
}

TEST_F(IniFileTest, IntegerAndBoolTexts)
{
    WriteTestFile(Path(), "[A]\nhex=0x1F\ndollar=$10\nbad=12a\nblank= 5 \ntwo=2\nword=yes\n");
    IniFile ini(Path());
    // Worked cases: 0x1F and $10 are read as hex, giving 31 and 16; 12a is not a number, so the
    // default -1 comes back; the spaces round 5 are dropped.
    EXPECT_EQ(ini.ReadInteger("A", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("A", "dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger("A", "bad", -1), -1);
    EXPECT_EQ(ini.ReadInteger("A", "blank", 0), 5);
    // A boolean is read as an integer: 2 counts as true, and yes, not being a number, gives
    // whichever default is passed.
    EXPECT_TRUE(ini.ReadBool("A", "two", false));
    EXPECT_FALSE(ini.ReadBool("A", "word", false));
    EXPECT_TRUE(ini.ReadBool("A", "word", true));
}

TEST_F(IniFileTest, ReadStringCappedAt2047Characters)
{
    // A value of exactly ReadStringCap characters comes back whole; the 3000-character one comes
    // back cut to its first 2047.
    const QString exact(IniFile::ReadStringCap, u'x');
    const QString longer = QString(3000, u'ż');
    IniFile ini(Path());
    ini.WriteString("A", "exact", exact);
    ini.WriteString("A", "long", longer);
    EXPECT_EQ(ini.ReadString("A", "exact", ""), exact);
    // The cap counts characters, not bytes: each ż takes two bytes of UTF-8 in the file.
    EXPECT_EQ(ini.ReadString("A", "long", ""), longer.left(2047));
    EXPECT_TRUE(ReadTestFile(Path()).contains(longer.toUtf8())); // the file keeps it all
}

TEST_F(IniFileTest, LargeFileReadWhole)
{
    // About 5000 lines of roughly 29 bytes, some 140 KB, with the section to read at the very end,
    // so only a whole read finds it.
    QByteArray data = "[A]\n";
    for (int i = 0; i < 5000; ++i)
        data += "key" + QByteArray::number(i) + "=" + QByteArray(20, 'v') + "\n";
    data += "[Last]\nk=end\n";
    WriteTestFile(Path(), data);
    IniFile ini(Path());
    EXPECT_EQ(ini.ReadString("Last", "k", ""), "end");
    ini.WriteString("Last", "j", "x");
    // The new key is appended after the last line of its section, which here is the end of the
    // file.
    EXPECT_EQ(ReadTestFile(Path()), data + "j=x\n");
}

TEST_F(IniFileTest, WriteKeepsEveryOtherByte)
{
    // A byte-order mark, a comment line, CRLF line ends, spaces round a key and its value, and a
    // quoted value must all survive the writes below.
    const QByteArray before = "\xEF\xBB\xBF; Ustawienia\r\n[OPTIONS]\r\nLogin = jan \r\nHasło=\"AB,CD\\\\\"\r\n\r\n"
                              "[UPDATE]\r\nURL=http://127.0.0.1/a.7z\r\nMainEXE=/opt/a/a\r\n";
    WriteTestFile(Path(), before);
    IniFile ini(Path());
    // The section is found as UPDATE, and the new key goes after its last line with the file's
    // CRLF ending.
    ini.WriteString("update", "last-update", "12.05.2024 10:00:00");
    ini.WriteString("Options", "LOGIN", "anna");
    QByteArray after = before;
    // Only the text after the key and its separator is replaced, trailing space included; the
    // spacing before it stays.
    after.replace("Login = jan ", "Login = anna");
    after.append("last-update=12.05.2024 10:00:00\r\n");
    EXPECT_EQ(ReadTestFile(Path()), after);
    // The quotes round the value are dropped, but its two backslashes come back as they are.
    EXPECT_EQ(ini.ReadString("OPTIONS", "hasło", ""), "AB,CD\\\\");
}

TEST_F(IniFileTest, ReplacesTheFileKeepingItsMode)
{
    WriteTestFile(Path(), "[A]\nk=1\n");
    // A mode the write must carry over to the file that replaces this one.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0640), 0);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &before), 0);
    IniFile(Path()).WriteString("A", "k", "2");
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &after), 0);
    // A new inode shows that the file was replaced, not rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{"config.ini"}); // no temporary or lock file stays
}

// Outside a shared folder a link is followed: the target changes and the link stays a link.
TEST_F(IniFileTest, LinkIsWrittenThrough)
{
    WriteTestFile(Path("real.ini"), "[A]\nk=1\n");
    ASSERT_TRUE(QFile::link(Path("real.ini"), Path("link.ini")));
    IniFile(Path("link.ini")).WriteString("A", "k", "2");
    EXPECT_EQ(ReadTestFile(Path("real.ini")), "[A]\nk=2\n");
    EXPECT_TRUE(QFileInfo(Path("link.ini")).isSymLink());
}

// The handler that was in place before a TLogRecorder; its destructor puts it back.
QtMessageHandler GPreviousHandler = nullptr;
// Every message logged while a recorder lives, in order.
QStringList GLogLines;

void RecordLogLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    GLogLines << message;
}

// Records the log lines of its lifetime.
struct TLogRecorder {
    TLogRecorder()
    {
        GLogLines.clear();
        GPreviousHandler = qInstallMessageHandler(RecordLogLine);
    }
    ~TLogRecorder() { qInstallMessageHandler(GPreviousHandler); }
    // Counts the recorded lines that contain text anywhere, matching case.
    int Count(const QString& text) const { return int(GLogLines.filter(text).size()); }
};

// A file over the cap is refused, by a read, a write and the replace check,
// each time with a line that gives its size.
TEST_F(IniFileTest, FileOverTheCapIsRefusedWithItsSizeLogged)
{
    // Both kinds of folder must refuse the file the same way; only the shared one also runs
    // CheckReplaceable.
    for (const IniFile::EFolder folder : {IniFile::EFolder::Own, IniFile::EFolder::Shared}) {
        // 8 bytes of keys plus 4 MiB of filler make 4194312 bytes, 8 above MaxFileBytes, so the
        // logged size text is "4194312 bytes".
        const QByteArray data = "[A]\nk=1\n" + QByteArray(4 * 1024 * 1024, ';');
        WriteTestFile(Path(), data);
        const QString size = QString::number(data.size()) + " bytes";
        TLogRecorder log;
        IniFile ini(Path(), folder);
        // The key is in the file, yet the default comes back because the file counts as
        // unreadable.
        EXPECT_EQ(ini.ReadString("A", "k", "none"), "none");
        EXPECT_THROW(ini.WriteString("A", "k", "2"), EVorqError);
        if (folder == IniFile::EFolder::Shared) {
            EXPECT_THROW(ini.CheckReplaceable(), EVorqError);
        }
        // The test asks for at least three lines naming the size, or four with the replace check;
        // if the check fails, the join prints every recorded line.
        EXPECT_GE(log.Count(size), folder == IniFile::EFolder::Shared ? 4 : 3) << GLogLines.join('\n').toStdString();
        // The oversized file is left byte for byte.
        EXPECT_EQ(ReadTestFile(Path()), data);
    }
}

TEST_F(IniFileTest, FailedWriteRaisesAndChangesNothing)
{
    // A regular file where a folder is expected makes the second case's parent unusable.
    WriteTestFile(Path("file"), "not a folder");
    const QString inside = Path("file") + "/config.ini";
    // Each case fails for its own cause: a missing folder, a file used as a folder, a value with a
    // line break, a key holding =, or an empty section name.
    struct Case {
        QString path;
        QString section, key, value;
    } cases[] = {
        {Path("missing") + "/config.ini", "A", "k", "v"},
        {inside, "A", "k", "v"},
        {Path(), "A", "k", "two\nlines"},
        {Path(), "A", "k=", "v"},
        {Path(), "", "k", "v"},
    };
    // Written after the cases are set up and before any of them runs; the last three target this
    // file and must leave it as it is.
    WriteTestFile(Path(), "[A]\nk=1\n");
    for (const Case& c : cases) {
        try {
            IniFile(c.path).WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << c.path.toStdString() << " " << c.value.toStdString();
        } catch (const EVorqError& e) {
            // Whatever the cause, the message names only the path.
            EXPECT_EQ(e.Message(), "Unable to write to " + c.path);
        }
    }
    EXPECT_EQ(ReadTestFile(Path()), "[A]\nk=1\n");
    // The failed write does not create the missing folder.
    EXPECT_FALSE(QFile::exists(Path("missing")));
}

// Runs body as an ordinary user: in a child process when the test runs as root.
int AsOrdinaryUser(const std::function<int()>& body)
{
    // When not root, permissions already apply, so the body runs in this process.
    if (::geteuid() != 0)
        return body();
    pid_t child = ::fork();
    if (child == 0) {
        // The group is set first, since after setuid the process could no longer change it. Exit
        // code 99 marks a failed switch to 65534, and 98 below marks a child that did not exit
        // normally.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// A read-only file in a folder its user cannot write: every real change raises
// and leaves the file alone; an edit that changes nothing passes quietly.
TEST_F(IniFileTest, ReadOnlyFileRefusesOnlyRealChanges)
{
    const QByteArray content = "[A]\nk=1\n";
    WriteTestFile(Path(), content);
    // A read-only file in a read-only folder: neither can the file be written nor a new one
    // renamed into the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    const QString path = Path();
    // raises says whether the op must fail with the write message; ops that would change nothing
    // must not raise.
    struct Case {
        const char* what;
        std::function<void(IniFile&)> op;
        bool raises;
    } cases[] = {
        {"new value", [](IniFile& ini) { ini.WriteString("A", "k", "2"); }, true},
        {"new key", [](IniFile& ini) { ini.WriteString("A", "j", "1"); }, true},
        {"key deleted", [](IniFile& ini) { ini.DeleteKey("A", "k"); }, true},
        {"section erased", [](IniFile& ini) { ini.EraseSection("a"); }, true},
        {"same value", [](IniFile& ini) { ini.WriteString("a", "K", "1"); }, false},
        {"missing key deleted", [](IniFile& ini) { ini.DeleteKey("A", "none"); }, false},
        {"missing section erased", [](IniFile& ini) { ini.EraseSection("B"); }, false},
    };
    // Each case runs as an ordinary user, since root passes the permission checks. The result is 1
    // for the expected message, 2 for another and 0 when nothing was raised.
    for (const Case& c : cases) {
        const int result = AsOrdinaryUser([&] {
            IniFile ini(path);
            try {
                c.op(ini);
                return 0;
            } catch (const EVorqError& e) {
                return e.Message() == "Unable to write to " + path ? 1 : 2;
            }
        });
        EXPECT_EQ(result, c.raises ? 1 : 0) << c.what;
    }
    // Gives the owner back write rights on the folder before the checks.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);
    EXPECT_EQ(ReadTestFile(Path()), content);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.ini"}); // no lock file was made
}

TEST_F(IniFileTest, DeleteAndErase)
{
    WriteTestFile(Path(), "[A]\nx=1\nk=2\n[B]\nk=3\n");
    IniFile ini(Path());
    // Names match regardless of case; deleting k leaves x in place.
    ini.DeleteKey("a", "K");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    // Erasing B removes its header and every key under it.
    ini.EraseSection("b");
    EXPECT_EQ(ReadTestFile(Path()), "[A]\nx=1\n");
    EXPECT_EQ(ini.ReadSections(), QStringList{"A"});
}

// Writers in threads, each with its own IniFile on one path, while a reader
// checks that it never sees a torn or emptied file.
TEST_F(IniFileTest, ConcurrentThreadsLoseNoWrite)
{
    // Writes per thread; each one reads the file, edits it and replaces it.
    constexpr int kWrites = 150;
    // Written before any thread starts, so every later read must find it.
    IniFile(Path()).WriteString("Marker", "here", "yes");
    std::atomic<bool> done{false};
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        IniFile ini(Path());
        // The reader stops at done or after 100000 reads, whichever comes first.
        for (int i = 0; i < 100000 && !done; ++i)
            if (ini.ReadString("Marker", "here", "no") != "yes")
                ++tornReads;
    });
    auto writer = [&](const QString& section) {
        IniFile ini(Path());
        for (int i = 0; i < kWrites; ++i)
            ini.WriteInteger(section, QString("k%1").arg(i), i);
    };
    std::thread a(writer, "One"), b(writer, "Two");
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(tornReads, 0);
    IniFile ini(Path());
    // 150 keys in each section mean that neither thread's replacement dropped the other's keys.
    EXPECT_EQ(ini.ReadSection("One").size(), kWrites);
    EXPECT_EQ(ini.ReadSection("Two").size(), kWrites);
    EXPECT_EQ(ini.ReadInteger("Two", "k149", -1), 149);
}

TEST_F(IniFileTest, ConcurrentProcessesLoseNoWrite)
{
    constexpr int kWrites = 100;
    const QString path = Path();
    // The child writes its own section beside the parent; its exit code is 1 if any write raised.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int failures = 0;
        try {
            IniFile ini(path);
            for (int i = 0; i < kWrites; ++i)
                ini.WriteInteger("Child", QString("k%1").arg(i), i);
        } catch (...) {
            failures = 1;
        }
        ::_exit(failures);
    }
    IniFile ini(path);
    for (int i = 0; i < kWrites; ++i)
        ini.WriteInteger("Parent", QString("k%1").arg(i), i);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // All 100 keys of both sections must survive the interleaved replacements.
    EXPECT_EQ(ini.ReadSection("Child").size(), kWrites);
    EXPECT_EQ(ini.ReadSection("Parent").size(), kWrites);
}

// The settings folder the users of one shop login share: a group folder
// (root, the group, 2770) and two members of the group.
class SharedIniFolderTest : public ::testing::Test {
protected:
    // Creating the group folder and switching between two users needs root, so other runs skip.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "two users need root";
        ASSERT_TRUE(QDir().mkpath(Folder()));
        ASSERT_TRUE(vorq::test::MakeGroupFolder(dir.path(), Folder(), vorq::test::kShopGroup));
        // Outside the folder: a file of the first member that the second must not reach.
        ASSERT_TRUE(QDir().mkpath(dir.filePath("outside")));
        WriteTestFile(Outside(), "[OPTIONS]\nWSU=mallory\n");
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("outside")).constData(), vorq::test::kFirstMember,
                          vorq::test::kShopGroup),
                  0);
        ASSERT_EQ(::chown(QFile::encodeName(Outside()).constData(), vorq::test::kFirstMember, vorq::test::kShopGroup),
                  0);
        // Mode 0600 leaves it to its owner and root; the link test checks that it never changes.
        ASSERT_EQ(::chmod(QFile::encodeName(Outside()).constData(), 0600), 0);
    }
    QString Folder() const { return dir.filePath("VORQ/OrdanaViewer"); }
    QString Config() const { return Folder() + "/config.ini"; }
    QString Outside() const { return dir.filePath("outside/target"); }
    static int AsMember(uid_t member, const std::function<int()>& body)
    {
        return vorq::test::RunAsUser(member, vorq::test::kShopGroup, body);
    }
    // A member's run: the file is usable, WSU reads user, key is written.
    static int ReadThenWrite(const QString& path, const QString& user, const QString& key, const QString& value)
    {
        IniFile ini(path, IniFile::EFolder::Shared);
        // Raises when the member cannot read and replace the file, which ends the run.
        ini.CheckReplaceable();
        // Returns 1 when the value read is not the one the previous member wrote.
        if (ini.ReadString("OPTIONS", "WSU", "") != user)
            return 1;
        ini.WriteString("OPTIONS", key, value);
        return 0;
    }
    QTemporaryDir dir;
};

TEST_F(SharedIniFolderTest, SecondMemberUsesTheFileAfterTheFirst)
{
    const QString path = Config();
    ASSERT_EQ(AsMember(vorq::test::kFirstMember,
                       [&] {
                           IniFile(path, IniFile::EFolder::Shared).WriteString("OPTIONS", "WSU", "anna");
                           return 0;
                       }),
              0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The file the first member created is readable and writable by the shop group and closed to
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, vorq::test::kShopGroup);
    // The second member reads the first one's value and stores her own; then
    // the first reads and writes again.
    EXPECT_EQ(AsMember(vorq::test::kSecondMember, [&] { return ReadThenWrite(path, "anna", "WSU", "ewa"); }), 0);
    EXPECT_EQ(AsMember(vorq::test::kFirstMember, [&] { return ReadThenWrite(path, "ewa", "WSU", "anna"); }), 0);
    EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=anna\n");
    // No temporary or lock file, hidden or not, is left in the folder.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
}

// A link planted at the name is neither read nor written through, and the
// write, which could not read the keys it would keep, fails and stores nothing.
TEST_F(SharedIniFolderTest, PlantedLinkIsNeitherReadNorWrittenThrough)
{
    const QString path = Config();
    const QString outside = Outside();
    // The second member swaps the file for a link to the first member's file.
    ASSERT_EQ(AsMember(vorq::test::kSecondMember,
                       [&] {
                           // Write rights on the folder let any member remove another member's
                           // file there.
                           QFile::remove(path);
                           return QFile::link(outside, path) ? 0 : 1;
                       }),
              0);
    const QString message = "Unable to write to " + path;
    const auto refused = [&](const std::function<void()>& step) {
        try {
            step();
        } catch (const EVorqError& error) {
            return error.Message() == message;
        }
        return false;
    };
    EXPECT_EQ(AsMember(vorq::test::kFirstMember,
                       [&] {
                           IniFile ini(path, IniFile::EFolder::Shared);
                           // The link is not read as the settings.
                           if (ini.ReadString("OPTIONS", "WSU", "none") != "none")
                               return 1;
                           if (!refused([&] { ini.CheckReplaceable(); }))
                               return 2;
                           // Return codes 1 to 3 name the step that went wrong: the link was read,
                           // the check passed, or the write passed.
                           return refused([&] { ini.WriteString("OPTIONS", "WSA", "x"); }) ? 0 : 3;
                       }),
              0);
    // The target keeps its content and the link stays in place.
    EXPECT_EQ(ReadTestFile(outside), "[OPTIONS]\nWSU=mallory\n");
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // Root, writing on the folder, is not led out of it either.
    EXPECT_TRUE(refused([&] { IniFile(path, IniFile::EFolder::Shared).WriteString("UPDATE", "Last-update", "1"); }));
    EXPECT_EQ(ReadTestFile(outside), "[OPTIONS]\nWSU=mallory\n");
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    // The link is the only entry, so the refused writes left no temporary file behind.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"config.ini"});
}

TEST_F(SharedIniFolderTest, FileTheUserCannotUseRaisesTheWriteError)
{
    const QString path = Config();
    // The file holds a value but is about to be made private to the first member.
    WriteTestFile(path, "[OPTIONS]\nWSU=anna\n");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), vorq::test::kFirstMember, vorq::test::kShopGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0); // left private by an earlier version
    // The second member cannot read the file. The check must raise the write message (2 if it
    // raises another), and the write must raise too; 1 and 3 mean that a step passed.
    EXPECT_EQ(AsMember(vorq::test::kSecondMember,
                       [&] {
                           IniFile ini(path, IniFile::EFolder::Shared);
                           try {
                               ini.CheckReplaceable();
                               return 1;
                           } catch (const EVorqError& error) {
                               if (error.Message() != "Unable to write to " + path)
                                   return 2;
                           }
                           try {
                               ini.WriteString("OPTIONS", "WSU", "ewa");
                               return 3;
                           } catch (const EVorqError&) {
                               return 0;
                           }
                       }),
              0);
    // The refused write left the first member's value in place.
    EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=anna\n");
    // Its owner still uses it, and her write hands it to the group.
    EXPECT_EQ(AsMember(vorq::test::kFirstMember,
                       [&] {
                           IniFile ini(path, IniFile::EFolder::Shared);
                           ini.CheckReplaceable();
                           ini.WriteString("OPTIONS", "WSU", "anna2");
                           return 0;
                       }),
              0);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::WriteGroup),
              QFile::ReadGroup | QFile::WriteGroup);
}

// A member who keeps the folder's lock: another member's write waits a few
// seconds, then fails as a refused write does; a lock let go while the writer
// waits is taken and the write goes through.
TEST_F(SharedIniFolderTest, LockKeptByAnotherMemberFailsTheWriteAfterAWait)
{
    const QString path = Config();
    WriteTestFile(path, "[OPTIONS]\nWSU=anna\n");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), vorq::test::kFirstMember, vorq::test::kShopGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0660), 0);
    // The folder's lock is kept as the first member until Release is called.
    vorq::test::TMemberHoldingLock lock(vorq::test::kFirstMember, vorq::test::kShopGroup, Folder());
    ASSERT_TRUE(lock.Held());
    // Starts the second member's write apart and returns its process id. Its result is 0 on
    // success, 1 on the write message and 2 on another.
    auto writeAsSecond = [&] {
        return vorq::test::StartAsUser(vorq::test::kSecondMember, vorq::test::kShopGroup, [&] {
            try {
                IniFile(path, IniFile::EFolder::Shared).WriteString("OPTIONS", "WSU", "ewa");
                return 0;
            } catch (const EVorqError& error) {
                return error.Message() == "Unable to write to " + path ? 1 : 2;
            }
        });
    };
    // Ended within a minute: the write does not wait for the lock's holder.
    EXPECT_EQ(vorq::test::WaitForUser(writeAsSecond(), 60), 1);
    // The write that gave up changed nothing.
    EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=anna\n");

    // The lock is let go once the writer waits for it.
    const pid_t writer = writeAsSecond();
    ASSERT_GT(writer, 0);
    // The lock is let go only once the writer is seen waiting for it, so the write must take it
    // during its wait.
    EXPECT_TRUE(vorq::test::WaitUntilLockAwaited(Folder(), 20));
    EXPECT_EQ(lock.Release(), 0);
    EXPECT_EQ(vorq::test::WaitForUser(writer, 60), 0);
    EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=ewa\n");
}

// A member who takes the lock again and again, each time for less than the
// bounded wait, with 1 ms between: another member's write gets through in the
// first gap.
TEST_F(SharedIniFolderTest, ALockTakenInTurnsDoesNotStarveAWriter)
{
    const QString path = Config();
    // The first member holds the lock 4900 ms at a time with 1 ms gaps, six times, about 29.4 s in
    // all.
    vorq::test::TMemberTakingLockInTurns turns(vorq::test::kFirstMember, vorq::test::kShopGroup, Folder(),
                                               std::chrono::milliseconds(4900), std::chrono::milliseconds(1), 6);
    ASSERT_TRUE(turns.Held());
    const pid_t writer = vorq::test::StartAsUser(vorq::test::kSecondMember, vorq::test::kShopGroup, [&] {
        try {
            IniFile(path, IniFile::EFolder::Shared).WriteString("OPTIONS", "WSU", "ewa");
            return 0;
        } catch (const EVorqError&) {
            return 1;
        }
    });
    // Allowed 30 s; the write must succeed in a gap, not fail.
    EXPECT_EQ(vorq::test::WaitForUser(writer, 30), 0);
    EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=ewa\n");
}

// A 2 GiB file (sparse) a member puts in the folder counts as unreadable: it
// is not read into memory and not rewritten.
TEST_F(SharedIniFolderTest, HugeFileOfAMemberIsNeitherReadNorRewritten)
{
    const QString path = Config();
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(AsMember(vorq::test::kFirstMember,
                       [&] {
                           // O_EXCL as the first member makes a new file that this member owns.
                           vorq::UniqueFd fd =
                               vorq::OpenFd(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
                           const QByteArray head = "[OPTIONS]\nWSU=anna\n";
                           const bool ok = fd.Valid() &&
                               ::write(fd.Get(), head.constData(), size_t(head.size())) == ssize_t(head.size()) &&
                               ::ftruncate(fd.Get(), off_t(2) << 30) == 0;
                           return ok && fd.Close() ? 0 : 1;
                       }),
              0);
    struct stat before {};
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    EXPECT_EQ(AsMember(vorq::test::kSecondMember,
                       [&] {
                           IniFile ini(path, IniFile::EFolder::Shared);
                           int failures = 0;
                           try {
                               ini.CheckReplaceable();
                           } catch (const EVorqError& error) {
                               // The check and the write each add one when they raise the write
                               // message; both must raise for failures to reach 2.
                               failures += error.Message() == "Unable to write to " + path;
                           }
                           if (ini.ReadString("OPTIONS", "WSU", "none") != "none")
                               return 1;
                           try {
                               ini.WriteString("OPTIONS", "WSA", "x");
                           } catch (const EVorqError& error) {
                               failures += error.Message() == "Unable to write to " + path;
                           }
                           rusage usage{};
                           // On Linux ru_maxrss is in kilobytes, so the limit is 256 MiB, far
                           // below the 2 GiB file.
                           if (::getrusage(RUSAGE_SELF, &usage) != 0 || usage.ru_maxrss > 256 * 1024)
                               return 2; // the file went into memory
                           return failures == 2 ? 0 : 3;
                       }),
              0);
    struct stat after {};
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    // The same inode, size and block count show that the file was neither replaced nor filled in.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
}

// A file a member left readable but not writable by the group does not stop
// the others: the write replaces it by a rename in the group's folder.
TEST_F(SharedIniFolderTest, FileReadableButNotWritableIsReplaced)
{
    const QString path = Config();
    ASSERT_EQ(AsMember(vorq::test::kFirstMember,
                       [&] {
                           IniFile(path, IniFile::EFolder::Shared).WriteString("OPTIONS", "WSU", "anna");
                           // The body returns chmod's result: 0 once the file is 0640, readable
                           // but not writable by the group.
                           return ::chmod(QFile::encodeName(path).constData(), 0640);
                       }),
              0);
    // The second member reads the first one's value and adds a key.
    EXPECT_EQ(AsMember(vorq::test::kSecondMember, [&] { return ReadThenWrite(path, "anna", "WSP", "hasło"); }), 0);
    EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=anna\nWSP=hasło\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    // The rename leaves a new file owned by the second member, back at 0660 in the shop group.
    EXPECT_EQ(st.st_uid, vorq::test::kSecondMember);
    EXPECT_EQ(st.st_gid, vorq::test::kShopGroup);
}

TEST_F(IniFileTest, SharedFileOutsideAGroupFolderStaysPrivate)
{
    const QString path = Path();
    // The temporary folder is not a group folder, so the shared write keeps the file to its owner.
    IniFile(path, IniFile::EFolder::Shared).WriteString("OPTIONS", "WSU", "anna");
    // With the owner and user bits masked off, no group or other bit may remain.
    EXPECT_EQ(QFileInfo(path).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
}

// A FIFO or a socket under the name is neither waited on nor read; the replace
// check lets it pass and the write replaces it.
TEST_F(IniFileTest, OtherKindOfFileUnderASharedNameIsReplaced)
{
    const QString path = Path();
    const QByteArray native = QFile::encodeName(path);
    vorq::UniqueFd socket;
    // One maker for a FIFO and one for a bound Unix socket, each leaving a file at the name that
    // is not a regular one.
    const std::function<bool()> makers[] = {
        [&] { return ::mkfifo(native.constData(), 0600) == 0; },
        [&] {
            socket = vorq::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path must fit in sun_path with room for a closing zero, which the zeroed address
            // supplies.
            if (!socket.Valid() || size_t(native.size()) >= sizeof address.sun_path)
                return false;
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            return ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        },
    };
    for (const auto& make : makers) {
        // Clears what the previous maker left, so the next one can create its kind of file.
        QFile::remove(path);
        ASSERT_TRUE(make());
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        ASSERT_FALSE(S_ISREG(st.st_mode));
        IniFile ini(path, IniFile::EFolder::Shared);
        // The FIFO is not waited on: the read returns the default at once.
        EXPECT_EQ(ini.ReadString("OPTIONS", "WSU", "none"), "none");
        EXPECT_NO_THROW(ini.CheckReplaceable());
        EXPECT_NO_THROW(ini.WriteString("OPTIONS", "WSU", "ewa"));
        // The write left a regular file holding only the new key.
        EXPECT_EQ(ReadTestFile(path), "[OPTIONS]\nWSU=ewa\n");
    }
}

} // namespace
