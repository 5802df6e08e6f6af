/*
 * Tests the 7-Zip loader and archive reader end to end: each fixture builds a source tree in a
 * temporary folder, the external 7z command packs it with a password, and SevenZipArchive lists
 * and extracts it with the loaded library. Archives are made both with and without header
 * encryption and are read with the right password, a wrong one, damaged bytes and refused entry
 * names or kinds. A refusal must leave the output folder empty. RefusalOf is also tested directly
 * on hand-made entries, with no archive at all.
 */
#include "sevenzip_archive.h"
#include "sevenzip_library.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using vorq::EVorqError;
using vorq::SevenZipArchive;
using vorq::SevenZipEntry;
using vorq::SevenZipLibrary;
using vorq::test::WriteTestFile;

namespace {

const QString kPassword = QStringLiteral("Zażółć-Tiva1987");

// Runs the 7z command in folder; the password goes through its standard input.
void SevenZipAdd(const QString& folder, const QString& archive, const QStringList& options, const QStringList& files,
                 const QString& password = kPassword)
{
    QProcess zip;
    zip.setWorkingDirectory(folder);
    // "a" adds to the archive; -bso0 and -bsp0 switch off normal output and progress, so only
    // errors reach standard error for the failure message.
    QStringList args = {QStringLiteral("a"), QStringLiteral("-bso0"), QStringLiteral("-bsp0")};
    // A bare -p makes 7z ask for the password; the two lines written below answer the prompt and
    // its confirmation. An empty password leaves the archive unencrypted.
    if (!password.isEmpty())
        args << QStringLiteral("-p");
    args << options << archive << files;
    zip.start(QStringLiteral("7z"), args);
    ASSERT_TRUE(zip.waitForStarted());
    zip.write((password + "\n" + password + "\n").toUtf8());
    // Closing the channel after writing lets 7z see the end of its input instead of waiting for
    // more.
    zip.closeWriteChannel();
    // ASSERT_ in a helper returns only from the helper, so the calling test keeps running after a
    // failure here.
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}

class SevenZipTest : public ::testing::Test {
protected:
    // The tree mixes a 300000-byte file, nested folders, an empty file and a name with Polish
    // letters and an emoji outside the BMP. This checks size, depth, zero length and Unicode names
    // in one archive.
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        // Loaded from DefaultPath; the constructor raises when the library cannot be used, which
        // fails the test here.
        Library = std::make_unique<SevenZipLibrary>();
        Src = Work.filePath("src");
        WriteTestFile(Src + "/prog.bin", QByteArray(300000, 'p'));
        WriteTestFile(Src + "/sub/dir/notes.txt", "notatki");
        WriteTestFile(Src + "/sub/empty.txt", "");
        WriteTestFile(Src + QStringLiteral("/sub/zażółć 😀.txt"), "unicode");
    }
    // Creates the folder so extraction always has an existing target.
    QString Out(const QString& name)
    {
        const QString path = Work.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Relative paths of every entry under folder, hidden and system ones included. They are sorted
    // so two trees compare as plain lists, and an empty list means nothing was written.
    QStringList Tree(const QString& folder)
    {
        QStringList names;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    QTemporaryDir Work;
    QString Src;
    std::unique_ptr<SevenZipLibrary> Library;
};

} // namespace

TEST_F(SevenZipTest, LibraryIsCheckedOnLoad)
{
    // The upper 16 bits hold the major version; for example, 0x001A0002 >> 16 is 0x1A, which is
    // 26.
    EXPECT_EQ(Library->Version() >> 16, 26u);
    EXPECT_THROW(SevenZipLibrary(Work.filePath("missing.so")), EVorqError);
    // A library without the exports is refused.
    EXPECT_THROW(SevenZipLibrary(QStringLiteral("libz.so.1")), EVorqError);
}

TEST_F(SevenZipTest, ListsAndExtractsWithThePassword)
{
    // With -mhe=on even the names are encrypted, so listing already needs the password; with
    // -mhe=off only the data is.
    for (const bool headersEncrypted : {true, false}) {
        SCOPED_TRACE(headersEncrypted);
        const QString archive = Work.filePath(headersEncrypted ? "he.7z" : "plain.7z");
        SevenZipAdd(Src, archive, {headersEncrypted ? "-mhe=on" : "-mhe=off"}, {"."});
        SevenZipArchive reader(*Library, archive);
        reader.SetPassword(kPassword);
        quint64 lastDone = 0, lastTotal = 0;
        // Keeps the last report only, so the check below proves the final call had done equal to
        // total.
        reader.SetProgress([&](quint64 done, quint64 total) {
            lastDone = done;
            lastTotal = total;
        });
        const auto& entries = reader.ListFiles();
        QStringList names;
        for (const SevenZipEntry& entry : entries) {
            names << entry.Path;
            if (entry.Path == "prog.bin") {
                EXPECT_EQ(entry.Size, 300000u);
                EXPECT_TRUE(entry.Encrypted);
            }
        }
        EXPECT_TRUE(names.contains(QStringLiteral("sub/zażółć 😀.txt"))) << names.join(',').toStdString();
        const QString out = Out(headersEncrypted ? "out-he" : "out-plain");
        reader.ExtractAll(out);
        // Equal trees mean every folder and file came back, the empty one included.
        EXPECT_EQ(Tree(out), Tree(Src));
        QFile notes(out + "/sub/dir/notes.txt");
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), "notatki");
        EXPECT_EQ(QFileInfo(out + "/prog.bin").size(), 300000);
        EXPECT_GT(lastTotal, 0u);
        EXPECT_EQ(lastDone, lastTotal);
    }
}

TEST_F(SevenZipTest, WrongPasswordFailsWithAMessage)
{
    for (const bool headersEncrypted : {true, false}) {
        SCOPED_TRACE(headersEncrypted);
        const QString archive = Work.filePath(headersEncrypted ? "he.7z" : "plain.7z");
        SevenZipAdd(Src, archive, {headersEncrypted ? "-mhe=on" : "-mhe=off"}, {"."});
        SevenZipArchive reader(*Library, archive);
        reader.SetPassword(QStringLiteral("wrong"));
        try {
            reader.ExtractAll(Out(headersEncrypted ? "w-he" : "w-plain"));
            FAIL() << "extracted with a wrong password";
        } catch (const EVorqError& error) {
            // The message must contain the Polish word for password and must never echo the
            // password that was tried.
            EXPECT_TRUE(error.Message().contains(QStringLiteral("hasło"))) << error.what();
            EXPECT_FALSE(error.Message().contains(QStringLiteral("wrong")));
        }
    }
}

TEST_F(SevenZipTest, DamagedArchivesAreRefused)
{
    const QString archive = Work.filePath("good.7z");
    SevenZipAdd(Src, archive, {"-mhe=on"}, {"."});
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();

    struct Case {
        const char* Name;
        QByteArray Data;
    };
    QByteArray flipped = good;
    // XOR with 0x55 always changes the byte, since x ^ 0x55 differs from x for every x.
    flipped[good.size() / 3] = char(flipped[good.size() / 3] ^ 0x55);
    const Case cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"empty", QByteArray()},
        {"not an archive", QByteArray("just some text, not 7z")},
        {"flipped byte", flipped},
    };
    // Each case uses the right password, so only the damage can make extraction fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Work.filePath(QStringLiteral("damaged-%1.7z").arg(c.Name));
        WriteTestFile(path, c.Data);
        SevenZipArchive reader(*Library, path);
        reader.SetPassword(kPassword);
        EXPECT_THROW(reader.ExtractAll(Out(QStringLiteral("d-%1").arg(c.Name))), EVorqError);
    }
    // A file that does not exist fails at listing already, before any extraction.
    SevenZipArchive missing(*Library, Work.filePath("nothing.7z"));
    EXPECT_THROW(missing.ListFiles(), EVorqError);
}

TEST_F(SevenZipTest, UnsafeEntriesRefuseTheWholeArchive)
{
    const QString w = Work.filePath("w");
    WriteTestFile(w + "/d/f.txt", "x");
    WriteTestFile(w + QStringLiteral("/d/back\\slash.txt"), "x");
    // With -snl, 7z stores these as links instead of following them: one points outside the tree,
    // the other at a sibling file.
    QFile::link(QStringLiteral("/etc/passwd"), w + "/d/lnk");
    QFile::link(QStringLiteral("f.txt"), w + "/d/near");

    struct Case {
        const char* Name;
        QString Folder;
        QStringList Options;
        QStringList Files;
    };
    // -spf stores full paths, which gives an absolute name or one with "..". The backslash case
    // stores a name with a backslash in it.
    const Case cases[] = {
        {"absolute", w, {"-spf"}, {w + "/d/f.txt"}},
        {"dot-dot", w + "/d", {"-spf"}, {"../d/f.txt"}},
        {"backslash", w, {}, {"d/f.txt", QStringLiteral("d/back\\slash.txt")}},
        {"link outside", w, {"-snl"}, {"d/f.txt", "d/lnk"}},
        {"link inside", w, {"-snl"}, {"d/f.txt", "d/near"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString archive = Work.filePath(QStringLiteral("unsafe-%1.7z").arg(c.Name));
        SevenZipAdd(c.Folder, archive, c.Options, c.Files);
        const QString out = Out(QStringLiteral("u-%1").arg(c.Name));
        SevenZipArchive reader(*Library, archive);
        reader.SetPassword(kPassword);
        EXPECT_THROW(reader.ExtractAll(out), EVorqError);
        EXPECT_TRUE(Tree(out).isEmpty()) << Tree(out).join(',').toStdString();
    }
    // Extracting "../d/f.txt" from Work/u-dot-dot would land in Work/d, so that folder must stay
    // absent.
    EXPECT_TRUE(Tree(Work.filePath("d")).isEmpty());
}

// RefusalOf gives an empty string for an accepted entry and a message otherwise. "..a/b.." passes
// because its dots are only part of a component. Empty names and components, "." and "..", leading
// slashes, backslashes, drive letters, control characters and lone surrogates are refused.
TEST(SevenZipRefusal, NamesAgainstTheRules)
{
    struct Case {
        QString Name;
        bool Refused;
    };
    const Case cases[] = {
        {"a.txt", false},
        {"dir/sub/a.txt", false},
        {QStringLiteral("zażółć/ą.txt"), false},
        {"..a/b..", false},
        {"", true},
        {"/etc/passwd", true},
        {"../x", true},
        {"a/../../x", true},
        {"a/..", true},
        {"./a", true},
        {"a//b", true},
        {"a/", true},
        {"a\\..\\x", true},
        {"C:\\x", true},
        {QStringLiteral("a\nb"), true},
        {QString(QChar(0xD800)) + "x", true},
    };
    for (const Case& c : cases) {
        SevenZipEntry entry;
        entry.Path = c.Name;
        EXPECT_EQ(!SevenZipArchive::RefusalOf(entry).isEmpty(), c.Refused) << c.Name.toStdString();
    }
    // A harmless name does not save an entry that is a link or a special file.
    SevenZipEntry link;
    link.Path = "ok.txt";
    link.IsLink = true;
    EXPECT_FALSE(SevenZipArchive::RefusalOf(link).isEmpty());
    SevenZipEntry fifo;
    fifo.Path = "ok.txt";
    fifo.IsSpecial = true;
    EXPECT_FALSE(SevenZipArchive::RefusalOf(fifo).isEmpty());
}
