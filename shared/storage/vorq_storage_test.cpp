/*
 * Tests the two storages. The typed suite runs the contract both must keep under Polish regional
 * settings, where the decimal separator is a comma. A table of cases records each point where the
 * ini storage and the memory storage differ. The ini tests compare real files against fixture
 * files. The last tests cover the memory storage alone. StorageMaker hands each test a fresh
 * storage, and for the ini kind a temporary folder that is removed only after the storage is gone.
 */
#include "vorq_storage.h"

#include "vorq_error.h"
#include "vorq_system.h"

#include "regional_settings.h"
#include "test_support.h"
#include "vorq_test_objects.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

using namespace vorq;
using vorq::test::Caught;
using vorq::test::Joined;
using vorq::test::ReadTestFile;
using vorq::test::WriteTestFile;

namespace {

const QString FixtureDir = QStringLiteral(VORQ_STORAGE_TESTDATA);

// Returns 0 when the date cannot be encoded. EXPECT_TRUE is used here because ASSERT_TRUE cannot
// appear in a function that returns a value.
TDateTime Date(int y, int m, int d)
{
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDate(y, m, d, value));
    return value;
}

// Makes a fresh storage of one kind; ini storages work on a file in a
// temporary folder that lives as long as the maker.
template <class T> struct StorageMaker;

template <> struct StorageMaker<TVorqIniStorage> {
    QTemporaryDir dir;
    QString Path() const { return dir.filePath(QStringLiteral("STAINI.INI")); }
    std::unique_ptr<TVorqStoragePrototyp> Make() { return TVorqIniStorage::CreateNamed(Path()); }
};

template <> struct StorageMaker<TVorqMemStorage> {
    std::unique_ptr<TVorqStoragePrototyp> Make() { return StorageClassOf<TVorqMemStorage>()(); }
};

// ---- the contract both storages keep ----

template <class T> class StorageContract : public ::testing::Test {
protected:
    // Members are built in declaration order, polish, then maker, then storage, and destroyed in
    // reverse. The storage therefore goes before its temporary folder is removed and before the
    // regional settings are restored.
    StorageContract() : polish(RegionalSettings::Polish()), storage(maker.Make()) {}
    ScopedRegionalSettings polish;
    StorageMaker<T> maker;
    std::unique_ptr<TVorqStoragePrototyp> storage;
};

using StorageKinds = ::testing::Types<TVorqIniStorage, TVorqMemStorage>;
TYPED_TEST_SUITE(StorageContract, StorageKinds);

TYPED_TEST(StorageContract, TypedValuesRoundTripInTheirTextForms)
{
    TVorqStoragePrototyp& s = *this->storage;
    EXPECT_TRUE(s.Enabled());
    s.WriteString("Form", "Caption", "Faktura VAT");
    s.WriteInteger("Form", "Top", -12);
    s.WriteBool("Form", "Visible", true);
    s.WriteBool("Form", "Hidden", false);
    s.WriteFloat("Form", "Ratio", 1.5);
    // The time part is 13.75 hours, that is 13:45. Only the date survives the YYYYMMDD text, as
    // the read of Day below shows.
    s.WriteDate("Form", "Day", Date(2014, 1, 9) + 13.75 / 24);

    EXPECT_EQ(s.ReadString("Form", "Caption", "x"), "Faktura VAT");
    EXPECT_EQ(s.ReadInteger("Form", "Top", 0), -12);
    EXPECT_TRUE(s.ReadBool("Form", "Visible", false));
    EXPECT_FALSE(s.ReadBool("Form", "Hidden", true));
    EXPECT_DOUBLE_EQ(s.ReadFloat("Form", "Ratio", 0), 1.5);
    EXPECT_EQ(s.ReadDate("Form", "Day", 0), Date(2014, 1, 9));

    TStringList lines;
    s.ReadSectionValues("Form", lines);
    // Ratio comes out as "1,5" because of the Polish decimal comma. Booleans are stored as 1 and
    // 0.
    EXPECT_EQ(Joined(lines), "Caption=Faktura VAT|Top=-12|Visible=1|Hidden=0|Ratio=1,5|Day=20140109");
    EXPECT_EQ(s.ReadString("form", "CAPTION", "x"), "Faktura VAT") << "names ignore case";
}

TYPED_TEST(StorageContract, MissingAndUnconvertibleValuesGiveTheDefault)
{
    TVorqStoragePrototyp& s = *this->storage;
    EXPECT_EQ(s.ReadString("None", "Key", "def"), "def");
    EXPECT_EQ(s.ReadInteger("None", "Key", 7), 7);
    EXPECT_TRUE(s.ReadBool("None", "Key", true));
    EXPECT_DOUBLE_EQ(s.ReadFloat("None", "Key", 2.5), 2.5);
    EXPECT_EQ(s.ReadDate("None", "Key", 3.0), 3.0);
    EXPECT_FALSE(s.SectionExists("None"));
    s.DeleteKey("None", "Key");
    s.EraseSection("None");

    // "12ab", "abc" and "true" are stored as plain text that the typed reads cannot convert. Each
    // read returns the default passed to it, whichever default that is.
    s.WriteString("V", "Int", "12ab");
    s.WriteString("V", "Float", "abc");
    s.WriteString("V", "Bool", "true");
    EXPECT_EQ(s.ReadInteger("V", "Int", 5), 5);
    EXPECT_DOUBLE_EQ(s.ReadFloat("V", "Float", 0.25), 0.25);
    EXPECT_FALSE(s.ReadBool("V", "Bool", false));
    EXPECT_TRUE(s.ReadBool("V", "Bool", true));

    const TDateTime def = 42.0;
    // The texts cover empty, blank, all zeros, month 13, 30 February and letters. Each must give
    // the default.
    for (const char* text : {"", "   ", "00000000", "20141301", "20140230", "abc"}) {
        s.WriteString("D", "Day", text);
        EXPECT_EQ(s.ReadDate("D", "Day", def), def) << text;
    }
}

TYPED_TEST(StorageContract, SectionsListKeysInWriteOrderAndErase)
{
    TVorqStoragePrototyp& s = *this->storage;
    // Rewriting "b" keeps its first place, so the listed names are "b|a" and not "a|b".
    s.WriteInteger("S", "b", 1);
    s.WriteInteger("S", "a", 2);
    s.WriteInteger("S", "b", 3);
    s.WriteInteger("Other", "z", 9);
    TStringList names;
    s.ReadSection("S", names);
    EXPECT_EQ(Joined(names), "b|a");
    EXPECT_EQ(s.ReadInteger("S", "b", 0), 3);

    // Deleting "B" removes "b", and erasing "s" removes "S", because names ignore case. The key
    // deleted from S does not touch the other section.
    s.DeleteKey("S", "B");
    EXPECT_EQ(s.ReadInteger("S", "b", -1), -1);
    EXPECT_TRUE(s.SectionExists("s"));
    s.EraseSection("s");
    EXPECT_FALSE(s.SectionExists("S"));
    EXPECT_EQ(s.ReadInteger("S", "a", -1), -1);
    EXPECT_EQ(s.ReadInteger("Other", "z", 0), 9);
}

TYPED_TEST(StorageContract, DisabledDropsWritesAndReadsDefaults)
{
    TVorqStoragePrototyp& s = *this->storage;
    s.WriteString("S", "Key", "old");
    s.SetEnabled(false);
    s.WriteString("S", "Key", "new");
    s.WriteInteger("S", "Int", 1);
    s.WriteBool("S", "Bool", true);
    s.WriteFloat("S", "Float", 1.0);
    s.WriteDate("S", "Date", Date(2014, 1, 9));
    // A disabled erase is dropped too, so the section is still there after re-enabling.
    s.EraseSection("S");
    EXPECT_EQ(s.ReadString("S", "Key", "def"), "def");
    EXPECT_EQ(s.ReadDate("S", "Key", 5.0), 5.0);
    EXPECT_TRUE(s.SectionExists("S"));

    s.SetEnabled(true);
    // The value written before disabling is intact, and keys written while disabled never appear.
    EXPECT_EQ(s.ReadString("S", "Key", "def"), "old");
    EXPECT_EQ(s.ReadString("S", "Int", "none"), "none");
}

TYPED_TEST(StorageContract, ClassNameIsTheLibrarysOwn)
{
    // The gtest type name carries the namespace. The text after the last colon, for example
    // "TVorqIniStorage" from "vorq::TVorqIniStorage", must match ClassName.
    EXPECT_EQ(this->storage->ClassName(),
              QString::fromLatin1(::testing::internal::GetTypeName<TypeParam>().c_str()).section(u':', -1));
}

// ---- where the two differ ----

struct Difference {
    // A case label that is shown when an expectation fails.
    const char* what;
    // Performs the steps on one storage and returns the result as text. The text is compared with
    // ini and mem.
    std::function<QString(TVorqStoragePrototyp&)> run;
    QString ini;
    QString mem;
};

TEST(StorageDifferences, AsThePartsOfTheLibraryRelyOn)
{
    const Difference cases[] = {
        {"letter case of a rewritten key",
         [](TVorqStoragePrototyp& s) {
             // The ini storage keeps the key's first spelling, while the memory storage takes the
             // new one.
             s.WriteInteger("S", "Top", 1);
             s.WriteInteger("S", "TOP", 2);
             TStringList l;
             s.ReadSectionValues("S", l);
             return Joined(l);
         },
         "Top=2", "TOP=2"},
        {"ReadBool of 2",
         [](TVorqStoragePrototyp& s) {
             s.WriteString("S", "B", "2");
             return QString::number(s.ReadBool("S", "B", false));
         },
         "1", "0"},
        {"ReadBool of an empty text",
         [](TVorqStoragePrototyp& s) {
             s.WriteString("S", "B", "");
             return QString::number(s.ReadBool("S", "B", true));
         },
         "1", "1"},
        {"ReadSection into a filled list",
         [](TVorqStoragePrototyp& s) {
             // The ini storage replaces the list's contents, while the memory storage appends to
             // them.
             s.WriteInteger("S", "a", 1);
             TStringList l;
             l.Add("kept");
             s.ReadSection("S", l);
             return Joined(l);
         },
         "a", "kept|a"},
        {"ReadSection of a missing section",
         [](TVorqStoragePrototyp& s) {
             TStringList l;
             l.Add("kept");
             s.ReadSection("None", l);
             return Joined(l);
         },
         "", "kept"},
        {"ReadSectionValues of a missing section",
         [](TVorqStoragePrototyp& s) {
             TStringList l;
             l.Add("kept");
             s.ReadSectionValues("None", l);
             return Joined(l);
         },
         "", "kept"},
        {"a section whose last key is deleted",
         [](TVorqStoragePrototyp& s) {
             // With the ini storage, the section disappears with its last key. The memory storage
             // keeps an empty section.
             s.WriteInteger("S", "a", 1);
             s.DeleteKey("S", "a");
             TStringList l;
             s.ReadSection("S", l);
             return QStringLiteral("%1:%2").arg(s.SectionExists("S")).arg(l.Count());
         },
         "0:0", "1:0"},
        {"disabled DeleteKey",
         [](TVorqStoragePrototyp& s) {
             s.WriteInteger("S", "a", 1);
             s.WriteInteger("S", "b", 2);
             s.SetEnabled(false);
             s.DeleteKey("S", "a");
             s.SetEnabled(true);
             TStringList l;
             s.ReadSection("S", l);
             return Joined(l);
         },
         "b", "a|b"},
        {"disabled ReadSection and ReadSectionValues",
         [](TVorqStoragePrototyp& s) {
             // A disabled ini storage still lists from the file. A disabled memory storage leaves
             // both lists untouched.
             s.WriteInteger("S", "a", 1);
             s.SetEnabled(false);
             TStringList names, values;
             names.Add("kept");
             values.Add("kept");
             s.ReadSection("S", names);
             s.ReadSectionValues("S", values);
             return Joined(names) + u'/' + Joined(values);
         },
         "a/a=1", "kept/kept"},
    };
    for (const Difference& c : cases) {
        // Each case gets its own folder and a fresh pair of storages, so no case sees another's
        // keys.
        QTemporaryDir dir;
        TVorqIniStorage ini(dir.filePath("x.ini"));
        TVorqMemStorage mem;
        EXPECT_EQ(c.run(ini), c.ini) << c.what;
        EXPECT_EQ(c.run(mem), c.mem) << c.what;
    }
}

TEST(StorageDifferences, AKeyHoldingAnEqualsSignIsRefusedByBoth)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    TVorqIniStorage ini(path);
    TVorqMemStorage mem;
    EXPECT_EQ(Caught([&] { ini.WriteString("S", "a=b", "1"); }), "Unable to write to " + path);
    EXPECT_EQ(Caught([&] { mem.WriteString("S", "a=b", "1"); }), "Unable to write to TVorqMemStorage");
    // The refusal leaves no trace: the memory storage adds no section and the ini storage creates
    // no file.
    EXPECT_FALSE(mem.SectionExists("S"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// ---- Enabled rules on the file ----

TEST(IniStorageFile, DisabledLeavesTheFileAsItWasButDeletesKeys)
{
    ScopedRegionalSettings polish(RegionalSettings::Polish());
    QTemporaryDir dir;
    const QString path = dir.filePath("STAINI.INI");
    ASSERT_TRUE(QFile::copy(FixtureDir + "/enabled_rules.ini", path));
    // QFile::copy carries over the fixture's permissions. Setting owner read and write makes the
    // copy writable whatever the fixture holds.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TVorqIniStorage s(path);
    s.SetEnabled(false);
    s.WriteString("Keep", "Name", "Anna");
    s.WriteInteger("Keep", "Count", -12);
    s.WriteBool("Tail", "On", true);
    s.WriteFloat("Tail", "F", 1.5);
    s.WriteDate("New", "D", Date(2014, 1, 9));
    s.EraseSection("Erase");
    EXPECT_EQ(s.ReadString("Keep", "Name", "def"), "def");
    EXPECT_EQ(s.ReadInteger("Erase", "A", 0), 0);
    TStringList names;
    // While disabled, ReadSection still reads the file, so the section Erase, which was not
    // erased, lists A and B.
    s.ReadSection("Erase", names);
    EXPECT_EQ(Joined(names), "A|B");
    EXPECT_TRUE(s.SectionExists("Tail"));
    // DeleteKey acts even while disabled. The expected fixture therefore differs from the original
    // only by the line of Gone.
    s.DeleteKey("Keep", "Gone");
    EXPECT_EQ(ReadTestFile(path), ReadTestFile(FixtureDir + "/enabled_rules_disabled.ini"));
}

TEST(IniStorageFile, EnabledWritesInPlaceKeepingOtherLines)
{
    ScopedRegionalSettings polish(RegionalSettings::Polish());
    QTemporaryDir dir;
    const QString path = dir.filePath("STAINI.INI");
    ASSERT_TRUE(QFile::copy(FixtureDir + "/enabled_rules.ini", path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TVorqIniStorage s(path);
    s.WriteString("Keep", "Name", "Anna");
    s.WriteInteger("Keep", "Count", -12);
    s.WriteBool("Tail", "On", true);
    s.WriteFloat("Tail", "F", 1.5);
    // Adding 0.5 makes the time noon. The written text holds only the date.
    s.WriteDate("New", "D", Date(2014, 1, 9) + 0.5);
    s.EraseSection("Erase");
    s.DeleteKey("Keep", "Gone");
    EXPECT_EQ(ReadTestFile(path), ReadTestFile(FixtureDir + "/enabled_rules_enabled.ini"));
}

TEST(IniStorageFile, TwoStoragesOnOneFileSeeEachOthersWrites)
{
    QTemporaryDir dir;
    TVorqIniStorage a(dir.filePath("x.ini"));
    auto b = TVorqIniStorage::CreateNamed(dir.filePath("x.ini"));
    EXPECT_FALSE(QFileInfo::exists(a.FileName())) << "constructing never creates the file";
    a.WriteInteger("S", "k", 4);
    // There is no cache, so b reads the value that a has just written to the file.
    EXPECT_EQ(b->ReadInteger("S", "k", 0), 4);
}

TEST(IniStorageFile, AFileWithoutWriteRightsRaises)
{
    // Permission bits do not bind root, so the refused write cannot be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes any file";
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ini");
    WriteTestFile(path, "[S]\nk=1\n");
    QFile::setPermissions(path, QFile::ReadOwner);
    TVorqIniStorage s(path);
    EXPECT_EQ(Caught([&] { s.WriteInteger("S", "k", 2); }), "Unable to write to " + path);
    // The failed write leaves the file's old value, 1, in place.
    EXPECT_EQ(s.ReadInteger("S", "k", 0), 1);
}

TEST(IniStorageFile, AFileThatCannotBeMadeRaisesAndChangesNothing)
{
    QTemporaryDir dir;
    // A plain file stands where the folder would have to be, so x.ini cannot be created.
    WriteTestFile(dir.filePath("plain"), "not a folder");
    const QString path = dir.filePath("plain/x.ini");
    TVorqIniStorage s(path);
    EXPECT_EQ(Caught([&] { s.WriteString("S", "k", "v"); }), "Unable to write to " + path);
    EXPECT_EQ(s.ReadString("S", "k", "def"), "def");
    EXPECT_EQ(ReadTestFile(dir.filePath("plain")), "not a folder");
}

TEST(IniStorageFile, DefaultFileLivesInTheUsersPrivateSettingsFolder)
{
    QTemporaryDir dir;
    ASSERT_NE(VorqEnvironment, nullptr);
    const QString savedDir = VorqEnvironment->UserSettingsDir;
    const QString folder = dir.filePath("config/VORQ/prog/");
    // The folder is swapped in only for the construction and restored at once. The storage keeps
    // the path it took when built.
    VorqEnvironment->UserSettingsDir = folder;
    TVorqIniStorage s;
    VorqEnvironment->UserSettingsDir = savedDir;

    EXPECT_EQ(s.FileName(), folder + "STAINI.INI");
    // Constructing makes neither the folder nor the file. The first write below makes both.
    EXPECT_FALSE(QFileInfo::exists(folder));
    s.WriteInteger("S", "k", 1);
    EXPECT_EQ(s.ReadInteger("S", "k", 0), 1);
    const auto privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto all = privateMode | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
        QFile::WriteOther | QFile::ExeOther;
    // Only the nine permission bits are compared. The folder made for VORQ and its subfolder prog
    // must each be 0700.
    EXPECT_EQ(QFileInfo(dir.filePath("config/VORQ")).permissions() & all, privateMode);
    EXPECT_EQ(QFileInfo(dir.filePath("config/VORQ/prog")).permissions() & all, privateMode);
}

TEST(IniStorageFile, UserSettingsFolderIsNamedAfterTheProgram)
{
    const TVorqEnvironment env;
    // A fresh environment must name the folder after this test program's own name.
    EXPECT_TRUE(env.UserSettingsDir.endsWith("/VORQ/vorq_shared_storage_test/")) << env.UserSettingsDir.toStdString();
}

// ---- memory storage only ----

TEST(MemStorage, KeysMatchWithoutCaseAndClearRemovesAll)
{
    TVorqMemStorage s;
    s.WriteString("Sec", "Key", "a=b");
    // Only the first "=" separates the key from the value, so the value "a=b" comes back whole.
    EXPECT_EQ(s.ReadString("SEC", "key", ""), "a=b") << "the value is all after the first '='";
    // An empty key name can be stored and read back.
    s.WriteString("Sec2", "", "empty key");
    EXPECT_EQ(s.ReadString("sec2", "", "x"), "empty key");
    s.SetEnabled(false);
    // SectionExists still answers while disabled.
    EXPECT_TRUE(s.SectionExists("Sec"));
    s.SetEnabled(true);
    s.Clear();
    EXPECT_FALSE(s.SectionExists("Sec"));
    EXPECT_FALSE(s.SectionExists("Sec2"));
}

TEST(MemStorage, ReadSectionValuesReplacesTheListWithACopy)
{
    TVorqMemStorage s;
    s.WriteInteger("S", "a", 1);
    TStringList l;
    l.Add("old");
    s.ReadSectionValues("S", l);
    EXPECT_EQ(Joined(l), "a=1");
    // The list is a copy, so adding "mine" to it changes nothing in the storage.
    l.Add("mine");
    s.WriteInteger("S", "b", 2);
    TStringList again;
    s.ReadSectionValues("S", again);
    EXPECT_EQ(Joined(again), "a=1|b=2");
}

} // namespace
