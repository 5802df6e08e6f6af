/*
 * Parameterized tests that pin down how IniBackend reads, edits, lists and validates ini bytes.
 * Each read case goes through both the line-building parser (Value) and the byte scanner
 * (FindValue), which must agree, and also checks that parsing alone changes no byte. Each edit
 * case applies one operation to a fresh backend and compares the complete resulting bytes, so any
 * stray change to an untouched line, line ending or byte order mark fails. Separate tests cover
 * section and key listing and the CanStore checks.
 */
#include "ini_backend_p.h"

#include <gtest/gtest.h>

#include <optional>

using vorq::IniBackend;

namespace {

// One lookup case: what labels a failure, and an empty expected means the key must be reported
// absent.
struct ReadCase {
    const char* what;
    QByteArray data;
    const char* section;
    const char* key;
    std::optional<QString> expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

// Both lookup paths must return the same answer, so a rule changed in one parser has to be changed
// in the other as well.
TEST_P(IniRead, ParsedAndScannedAgree)
{
    const ReadCase& c = GetParam();
    const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
    EXPECT_EQ(IniBackend(c.data).Value(section, key), c.expected) << c.what;
    EXPECT_EQ(IniBackend::FindValue(c.data, section, key), c.expected) << c.what;
    EXPECT_EQ(IniBackend(c.data).Data(), c.data) << c.what; // parsing alone changes no byte
}

// An empty optional stands for "not found". It is different from QString(""), which the "empty
// value is a value" case expects for "k=".
const std::optional<QString> kMissing;

// Some cases need a closer look. In "first duplicate section wins", j exists only in the later
// [a], and the lookup stops at the first [A], so duplicate sections are not merged. In "section
// without closing bracket", "[B" is not a header, so j=2 still belongs to A. In "text after the
// bracket", the header still counts when text follows the closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniRead,
    ::testing::Values(
        ReadCase{"names ignore case", "[Options]\nUserName=jan\n", "OPTIONS", "username", QString("jan")},
        ReadCase{"blanks trimmed", "  [ Options ]  \n\t UserName \t=  jan  kowalski \t\n", "Options", "UserName",
                 QString("jan  kowalski")},
        ReadCase{"double quotes dropped", "[A]\nk=\"  x y  \"\n", "A", "k", QString("  x y  ")},
        ReadCase{"single quotes dropped", "[A]\nk='x'\n", "A", "k", QString("x")},
        ReadCase{"only one pair dropped", "[A]\nk=\"\"x\"\"\n", "A", "k", QString("\"x\"")},
        ReadCase{"unmatched quotes kept", "[A]\nk=\"x'\n", "A", "k", QString("\"x'")},
        ReadCase{"lone quote kept", "[A]\nk=\"\n", "A", "k", QString("\"")},
        ReadCase{"empty value is a value", "[A]\nk=\n", "A", "k", QString("")},
        ReadCase{"comment line is no key", "[A]\n;k=1\n  ; k=2\nk=3\n", "A", "k", QString("3")},
        ReadCase{"comment after value is value", "[A]\nk=a ; b\n", "A", "k", QString("a ; b")},
        ReadCase{"commented section is no section", ";[A]\nk=1\n[A]\nk=2\n", "A", "k", QString("2")},
        ReadCase{"first duplicate key wins", "[A]\nk=1\nK=2\n", "A", "k", QString("1")},
        ReadCase{"first duplicate section wins", "[A]\nk=1\n[B]\nj=0\n[a]\nk=3\nj=4\n", "A", "j", kMissing},
        ReadCase{"CRLF lines", "[A]\r\nk=v\r\nj=w\r\n", "A", "k", QString("v")},
        ReadCase{"CRLF last line", "[A]\r\nk=v\r\n", "A", "k", QString("v")},
        ReadCase{"byte order mark", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", QString("v")},
        ReadCase{"U+FEFF opening a value is kept", "[A]\nk=\xEF\xBB\xBFx\n", "A", "k",
                 QString(QChar(0xFEFF)) + QLatin1Char('x')},
        ReadCase{"file's mark skipped, a value's kept", "\xEF\xBB\xBF[A]\nk=\xEF\xBB\xBFx\n", "A", "k",
                 QString(QChar(0xFEFF)) + QLatin1Char('x')},
        ReadCase{"commas and backslashes verbatim", "[A]\nk=a,b\\c\\\\d,\\n\n", "A", "k", QString("a,b\\c\\\\d,\\n")},
        ReadCase{"no final line break", "[A]\nk=v", "A", "k", QString("v")},
        ReadCase{"equals sign in value", "[A]\nk=a=b\n", "A", "k", QString("a=b")},
        ReadCase{"line without equals", "[A]\nk\n", "A", "k", kMissing},
        ReadCase{"key before any section", "k=v\n[A]\nj=w\n", "A", "k", kMissing},
        ReadCase{"key of another section", "[A]\nj=1\n[B]\nk=2\n", "A", "k", kMissing},
        ReadCase{"missing section", "[A]\nk=1\n", "B", "k", kMissing},
        ReadCase{"Polish names ignore case", "[Opcje]\nŁódź=miasto\n", "OPCJE", "łÓDŹ", QString("miasto")},
        ReadCase{"UTF-8 value", "[A]\nk=zażółć\n", "A", "k", QString("zażółć")},
        ReadCase{"empty file", "", "A", "k", kMissing},
        ReadCase{"only a byte order mark", "\xEF\xBB\xBF", "A", "k", kMissing},
        ReadCase{"section without closing bracket", "[A]\nk=1\n[B\nj=2\n", "A", "j", QString("2")},
        ReadCase{"text after the bracket", "[A] ; note\nk=1\n", "A", "k", QString("1")},
        ReadCase{"blank lines and tabs", "\n\t\n[A]\n\n\tk\t=\t1\t\n", "A", "k", QString("1")}));

// One edit case. key and value are ignored by the operations that do not use them, and after holds
// the whole expected file, not just the changed line.
struct EditCase {
    const char* what;
    QByteArray before;
    enum Op { Set, RemoveKey, RemoveSection } op;
    const char* section;
    const char* key;
    const char* value;
    QByteArray after;
};

class IniEdit : public ::testing::TestWithParam<EditCase> {};

// The edit's return value is ignored here, and only the resulting bytes are compared.
TEST_P(IniEdit, ChangesOnlyItsOwnLine)
{
    const EditCase& c = GetParam();
    IniBackend ini(c.before);
    const QString s = QString::fromUtf8(c.section), k = QString::fromUtf8(c.key);
    switch (c.op) {
    case EditCase::Set: ini.SetValue(s, k, QString::fromUtf8(c.value)); break;
    case EditCase::RemoveKey: ini.RemoveKey(s, k); break;
    case EditCase::RemoveSection: ini.RemoveSection(s); break;
    }
    EXPECT_EQ(ini.Data(), c.after) << c.what;
}

// In "blanks around equals kept", the text up to and including the blank after '=' survives, while
// the old value's trailing blanks go. A new key goes right after the section's last key line,
// ahead of trailing comments and blank lines. An unterminated last line gets a line ending before
// a new section is added. New lines copy the file's CRLF. RemoveSection drops every
// case-insensitive match together with its comment lines, but keeps the byte order mark.
INSTANTIATE_TEST_SUITE_P(
    Semantics, IniEdit,
    ::testing::Values(
        EditCase{"replaced in place, order kept", "; top\n[A]\nx=1\nk=old\ny=2\n\n[B]\nk=b\n", EditCase::Set, "A", "k",
                 "new", "; top\n[A]\nx=1\nk=new\ny=2\n\n[B]\nk=b\n"},
        EditCase{"name spelling in file kept", "[Opt]\nUserName=a\n", EditCase::Set, "OPT", "username", "b",
                 "[Opt]\nUserName=b\n"},
        EditCase{"blanks around equals kept", "[A]\n  k = old  \n", EditCase::Set, "A", "k", "new", "[A]\n  k = new\n"},
        EditCase{"only first duplicate replaced", "[A]\nk=1\nk=2\n", EditCase::Set, "A", "k", "3", "[A]\nk=3\nk=2\n"},
        EditCase{"new key after the section's last key", "[A]\nx=1\n; tail\n\n[B]\ny=2\n", EditCase::Set, "A", "z", "3",
                 "[A]\nx=1\nz=3\n; tail\n\n[B]\ny=2\n"},
        EditCase{"new key in a section without keys", "[A]\n[B]\ny=2\n", EditCase::Set, "a", "z", "3",
                 "[A]\nz=3\n[B]\ny=2\n"},
        EditCase{"new section at the end", "[A]\nx=1", EditCase::Set, "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        EditCase{"new file", "", EditCase::Set, "UPDATE", "Last-update", "2024-05-12 10:00:00",
                 "[UPDATE]\nLast-update=2024-05-12 10:00:00\n"},
        EditCase{"CRLF kept on replace", "[A]\r\nk=1\r\nj=2\r\n", EditCase::Set, "A", "k", "9",
                 "[A]\r\nk=9\r\nj=2\r\n"},
        EditCase{"CRLF used for new lines", "[A]\r\nk=1\r\n", EditCase::Set, "B", "j", "2",
                 "[A]\r\nk=1\r\n[B]\r\nj=2\r\n"},
        EditCase{"byte order mark kept", "\xEF\xBB\xBF[A]\nk=1\n", EditCase::Set, "A", "k", "2",
                 "\xEF\xBB\xBF[A]\nk=2\n"},
        EditCase{"commas and backslashes written raw", "[A]\n", EditCase::Set, "A", "k", "C:\\a,b\\\\c",
                 "[A]\nk=C:\\a,b\\\\c\n"},
        EditCase{"remove key keeps the rest", "[A]\r\nx=1\r\nK=2\r\n; c\r\n", EditCase::RemoveKey, "a", "k", "",
                 "[A]\r\nx=1\r\n; c\r\n"},
        EditCase{"remove missing key changes nothing", "[A]\nx=1\n", EditCase::RemoveKey, "A", "k", "", "[A]\nx=1\n"},
        EditCase{"remove section with its lines", "; top\n[A]\nx=1\n; c\n[B]\ny=2\n[a]\nz=3\n", EditCase::RemoveSection,
                 "A", "", "", "; top\n[B]\ny=2\n"},
        EditCase{"remove first section keeps the mark", "\xEF\xBB\xBF[A]\nx=1\n[B]\ny=2\n", EditCase::RemoveSection,
                 "A", "", "", "\xEF\xBB\xBF[B]\ny=2\n"}));

// [Empty] holds only a comment and [Late] ends the file with no key, so neither is listed nor
// found. The duplicate [z] is listed only once, under its first spelling "Z".
TEST(IniListing, SectionsInFileOrderOnlyWithKeys)
{
    IniBackend ini("[Z]\nk=1\n[Empty]\n; k=1\n[A]\nj=2\n[z]\nm=3\n[Late]\n");
    EXPECT_EQ(ini.SectionNames(), (QStringList{"Z", "A"}));
    EXPECT_TRUE(ini.HasSection("a"));
    EXPECT_FALSE(ini.HasSection("Empty"));
    EXPECT_FALSE(ini.HasSection("Late"));
    EXPECT_FALSE(ini.HasSection("Missing"));
}

// Later duplicates such as ZETA are dropped case-insensitively, keeping the first spelling.
// Commented keys are skipped, and a missing section gives an empty list.
TEST(IniListing, KeysInFileOrderOncePerName)
{
    IniBackend ini("[A]\nzeta=1\n;skip=1\nAlpha=2\nZETA=3\nmid=4\n[B]\nother=5\n");
    EXPECT_EQ(ini.KeyNames("a"), (QStringList{"zeta", "Alpha", "mid"}));
    EXPECT_TRUE(ini.KeyNames("C").isEmpty());
}

// Values may hold commas, backslashes, '=' and ';', but no CR or LF. Keys reject '=', a leading
// ';' and blank-only names. Section names reject a closing bracket with a line break, yet allow
// backslashes.
TEST(IniStorable, LineBreaksAndStructureRejected)
{
    EXPECT_TRUE(IniBackend::CanStoreValue("a,b\\c=d;e"));
    EXPECT_FALSE(IniBackend::CanStoreValue("a\nb=c"));
    EXPECT_FALSE(IniBackend::CanStoreValue("a\rb"));
    EXPECT_FALSE(IniBackend::CanStoreKey("a=b"));
    EXPECT_FALSE(IniBackend::CanStoreKey(";a"));
    EXPECT_FALSE(IniBackend::CanStoreKey("  "));
    EXPECT_FALSE(IniBackend::CanStoreSection("A]\n[B"));
    EXPECT_TRUE(IniBackend::CanStoreSection("Software\\VORQ\\OrdanaViewer"));
}

} // namespace
