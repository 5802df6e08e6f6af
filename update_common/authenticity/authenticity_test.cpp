/*
 * Tests for signing and verifying update manifests, parsing their text form, and checking an
 * unpacked tree and an archive against a manifest. They also cover the rules for loading trusted
 * keys from a folder, the text forms of keys, the threaded SHA-256, and the size caps on manifests
 * and signature files. Each test builds its own keys and temporary files.
 */
#include "update_signature.h"

#include "tree_files.h"
#include "vorq_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorq;

namespace {

using vorq::test::Put;

// The file path holds a space, a non-ASCII letter, a percent sign and a newline to exercise
// escaping. Its folder "a b" is listed because a file in an unlisted folder is refused. The paths
// are in sorted order.
TUpdateManifest SampleManifest()
{
    TUpdateManifest m;
    m.App = QStringLiteral("OrdanaViewer");
    m.Released = QDateTime(QDate(2026, 12, 16), QTime(1, 40), Qt::UTC);
    m.ArchiveSize = 3;
    m.ArchiveSha256 = TSha256::Of("abc");
    m.Folders = {QStringLiteral("a b")};
    m.Files = {{QStringLiteral("a b/ż%\n.txt"), 1, TSha256::Of("x")}, {QStringLiteral("b.dll"), 1, TSha256::Of("y")}};
    return m;
}

} // namespace

TEST(UpdateSignature, SignedManifestVerifiesWithTrustedKeyOnly)
{
    const TSigningKeyPair keys = GenerateSigningKeyPair();
    const QByteArray signature = SignUpdateManifest(SampleManifest(), keys);
    TTrustedKeys trusted;
    // With no trusted key, even a well-formed signature is refused.
    EXPECT_THROW(VerifyUpdateSignature(signature, trusted), EVorqError);
    trusted.Add(keys.PublicKey);
    const TUpdateManifest read = VerifyUpdateSignature(signature, trusted);
    EXPECT_EQ(read.App, QStringLiteral("OrdanaViewer"));
    EXPECT_EQ(read.Released, SampleManifest().Released);
    EXPECT_EQ(read.Folders, std::vector<QString>{QStringLiteral("a b")});
    ASSERT_EQ(read.Files.size(), 2u);
    EXPECT_EQ(read.Files[0].Path, QStringLiteral("a b/ż%\n.txt"));
    EXPECT_EQ(read.ToText(), SampleManifest().ToText());
    ASSERT_NE(read.FindFile(QStringLiteral("b.dll")), nullptr);
    // FindFile compares case-sensitively.
    EXPECT_EQ(read.FindFile(QStringLiteral("B.dll")), nullptr);

    // Any changed byte of the signed text or the signature is refused.
    for (qsizetype at : {qsizetype(30), signature.indexOf("b.dll"), signature.size() - 3}) {
        QByteArray tampered = signature;
        // Each byte becomes '1', or '2' when it already is '1', so the byte always changes.
        tampered[at] = tampered[at] == '1' ? '2' : '1';
        EXPECT_THROW(VerifyUpdateSignature(tampered, trusted), EVorqError) << at;
    }
    // A signature made by another key but naming the trusted one is refused.
    const TSigningKeyPair other = GenerateSigningKeyPair();
    QByteArray forged = SignUpdateManifest(SampleManifest(), other);
    // The signature text carries the signer's public key in hex. Swapping in the trusted key's hex
    // must still fail, because the signature does not verify under that key.
    forged.replace(other.PublicKey.toHex(), keys.PublicKey.toHex());
    EXPECT_THROW(VerifyUpdateSignature(forged, trusted), EVorqError);
}

TEST(UpdateManifest, RefusesMalformedText)
{
    const QByteArray good = SampleManifest().ToText();
    EXPECT_NO_THROW(TUpdateManifest::FromText(good));
    const QByteArray digest = QByteArray(64, 'a');
    // Inserts one file line just before "end", after b.dll. The path zz sorts after b.dll, so each
    // case below breaks only the rule it names.
    auto withFile = [&](const QByteArray& line) {
        QByteArray text = good;
        return text.replace("end\n", line + "\nend\n");
    };
    // The text form percent-encodes paths, as "dir a%20b" shows, so a raw space is refused. "a" is
    // out of order because it sorts before b.dll, and chopped(4) drops the final "end\n".
    struct {
        const char* What;
        QByteArray Text;
    } cases[] = {
        {"no end", good.chopped(4)},
        {"other header", QByteArray(good).replace("MANIFEST 1", "MANIFEST 2")},
        {"parent component", withFile("file 1 " + digest + " ../x")},
        {"absolute path", withFile("file 1 " + digest + " /etc/x")},
        {"empty component", withFile("file 1 " + digest + " c//d")},
        {"dot component", withFile("file 1 " + digest + " c/./d")},
        {"backslash", withFile("file 1 " + digest + " c\\d")},
        {"listed twice", withFile("file 1 " + digest + " b.dll")},
        {"out of order", withFile("file 1 " + digest + " a")},
        {"upper-case digest", withFile("file 1 " + QByteArray(64, 'A') + " zz")},
        {"short digest", withFile("file 1 " + QByteArray(62, 'a') + " zz")},
        {"negative size", withFile("file -1 " + digest + " zz")},
        {"raw space in path", withFile("file 1 " + digest + " z z")},
        {"file whose folder is not listed", withFile("file 1 " + digest + " c/d")},
        {"folder whose parent is not listed", QByteArray(good).replace("dir a%20b\n", "dir a%20b\ndir x/y\n")},
        {"folders out of order", QByteArray(good).replace("dir a%20b\n", "dir a%20b\ndir a\n")},
        {"folder listed twice", QByteArray(good).replace("dir a%20b\n", "dir a%20b\ndir a%20b\n")},
        {"folder after the files", withFile("dir zz")},
        {"folder with a parent component", QByteArray(good).replace("dir a%20b\n", "dir ..\ndir a%20b\n")},
        {"path listed as folder and file", QByteArray(good).replace("dir a%20b\n", "dir a%20b\ndir b.dll\n")},
        {"time with zone", QByteArray(good).replace("01:40:00Z", "01:40:00+01:00")},
        {"impossible time", QByteArray(good).replace("2026-12-16", "2026-02-30")},
    };
    for (const auto& c : cases)
        EXPECT_THROW(TUpdateManifest::FromText(c.Text), EVorqError) << c.What;
}

TEST(UpdateManifest, ScansTreeAndChecksIt)
{
    // Expected scan: folders sub and sub/empty (the root is not listed) and files a.txt then
    // sub/.hidden. Hidden files therefore count, and an empty folder still gets a dir line.
    QTemporaryDir dir;
    Put(dir.filePath("tree/a.txt"), "aaa");
    Put(dir.filePath("tree/sub/.hidden"), "h");
    QDir().mkpath(dir.filePath("tree/sub/empty"));
    Put(dir.filePath("archive.7z"), "7z");
    const TUpdateManifest m = MakeUpdateManifest(QStringLiteral("App"), QDateTime::currentDateTimeUtc(),
                                                 dir.filePath("archive.7z"), dir.filePath("tree"));
    EXPECT_EQ(m.Folders, (std::vector<QString>{QStringLiteral("sub"), QStringLiteral("sub/empty")}));
    // Dir lines come before the first file line; a.txt has 3 bytes.
    EXPECT_TRUE(m.ToText().contains("\ndir sub\ndir sub/empty\nfile 3 "));
    EXPECT_EQ(TUpdateManifest::FromText(m.ToText()).Folders, m.Folders);
    ASSERT_EQ(m.Files.size(), 2u);
    EXPECT_EQ(m.Files[1].Path, QStringLiteral("sub/.hidden"));
    // Two bytes: the contents "7z".
    EXPECT_EQ(m.ArchiveSize, 2);
    EXPECT_NO_THROW(CheckTreeAgainstManifest(m, dir.filePath("tree")));
    EXPECT_NO_THROW(CheckArchiveAgainstManifest(m, dir.filePath("archive.7z")));

    // Each change below breaks the check: an extra file, an unlisted folder, then a missing empty
    // folder. Restoring that folder makes the check pass again.
    Put(dir.filePath("tree/extra"), "");
    EXPECT_THROW(CheckTreeAgainstManifest(m, dir.filePath("tree")), EVorqError);
    QFile::remove(dir.filePath("tree/extra"));
    QDir().mkpath(dir.filePath("tree/unlisted"));
    EXPECT_THROW(CheckTreeAgainstManifest(m, dir.filePath("tree")), EVorqError);
    QDir().rmdir(dir.filePath("tree/unlisted"));
    QDir().rmdir(dir.filePath("tree/sub/empty"));
    EXPECT_THROW(CheckTreeAgainstManifest(m, dir.filePath("tree")), EVorqError);
    QDir().mkpath(dir.filePath("tree/sub/empty"));
    EXPECT_NO_THROW(CheckTreeAgainstManifest(m, dir.filePath("tree")));
    // Same size as "aaa", so only the digest catches the change.
    Put(dir.filePath("tree/a.txt"), "aab");
    EXPECT_THROW(CheckTreeAgainstManifest(m, dir.filePath("tree")), EVorqError);
    // Same size as before, so again only the digest differs.
    Put(dir.filePath("archive.7z"), "7Z");
    EXPECT_THROW(CheckArchiveAgainstManifest(m, dir.filePath("archive.7z")), EVorqError);

    // Scanning refuses entries that are neither regular files nor folders: first a symbolic link,
    // then a FIFO.
    ASSERT_TRUE(QFile::link(dir.filePath("tree/a.txt"), dir.filePath("tree/link")));
    EXPECT_THROW(ScanManifestTree(dir.filePath("tree")), EVorqError);
    QFile::remove(dir.filePath("tree/link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("tree/sub/fifo")).constData(), 0600), 0);
    EXPECT_THROW(ScanManifestTree(dir.filePath("tree")), EVorqError);
}

TEST(UpdateManifest, FileCheckAndNoDowngrade)
{
    // Six bytes with the digest of "abcdef"; the check below is fed in two pieces.
    const TManifestFile expected{QStringLiteral("f"), 6, TSha256::Of("abcdef")};
    TManifestFileCheck right(expected);
    right.Update("abc", 3);
    right.Update("def", 3);
    EXPECT_TRUE(right.Finish());
    TManifestFileCheck changed(expected);
    changed.Update("abcdeF", 6);
    EXPECT_FALSE(changed.Finish());
    TManifestFileCheck longer(expected);
    // Update returns false as soon as more bytes arrive than expected: the 6 bytes fit, a seventh
    // does not.
    EXPECT_TRUE(longer.Update("abcdef", 6));
    EXPECT_FALSE(longer.Update("g", 1));
    EXPECT_FALSE(longer.Finish());

    const TUpdateManifest m = SampleManifest();
    // An invalid QDateTime lets any release pass. Otherwise the release must be strictly later
    // than the given time, so equal and earlier times are refused.
    EXPECT_NO_THROW(CheckNoDowngrade(m, QDateTime()));
    EXPECT_NO_THROW(CheckNoDowngrade(m, m.Released.addSecs(-1)));
    EXPECT_THROW(CheckNoDowngrade(m, m.Released), EVorqError);
    EXPECT_THROW(CheckNoDowngrade(m, m.Released.addDays(1)), EVorqError);
}

TEST(TrustedKeys, FolderFilesCountOnlyWhenRootGuarded)
{
    // Keys count only from root-owned files, so the setup needs chown and runs only as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root-owned files";
    QTemporaryDir dir;
    const QString folder = dir.filePath("keys");
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    // One key per case. Good passes. Open is writable by others, linked is a symbolic link to a
    // file outside the folder, foreign is owned by uid 1000, and group is root's but mode 0664.
    // Junk and the FIFO hold no key and must not stop the load.
    const TSigningKeyPair good = GenerateSigningKeyPair(), open = GenerateSigningKeyPair(),
                          linked = GenerateSigningKeyPair(), foreign = GenerateSigningKeyPair();
    Put(folder + "/good.pub", "# publisher\n" + PublicKeyToText(good.PublicKey));
    Put(folder + "/open.pub", PublicKeyToText(open.PublicKey));
    QFile::setPermissions(folder + "/open.pub", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    Put(dir.filePath("elsewhere.pub"), PublicKeyToText(linked.PublicKey));
    QFile::link(dir.filePath("elsewhere.pub"), folder + "/linked.pub");
    Put(folder + "/foreign.pub", PublicKeyToText(foreign.PublicKey));
    ASSERT_EQ(::chown(QFile::encodeName(folder + "/foreign.pub").constData(), 1000, 1000), 0);
    Put(folder + "/junk.pub", "not a key");
    const TSigningKeyPair group = GenerateSigningKeyPair();
    Put(folder + "/group.pub", PublicKeyToText(group.PublicKey));
    ASSERT_EQ(::chown(QFile::encodeName(folder + "/group.pub").constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/group.pub").constData(), 0664), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.pub").constData(), 0644), 0);

    // ScopedEnv sets VORQ_UPDATE_KEYS only while Load runs inside the lambda.
    const TTrustedKeys keys = [&] {
        const test::ScopedEnv keysFolder("VORQ_UPDATE_KEYS", folder.toLocal8Bit());
        return TTrustedKeys::Load();
    }();
    EXPECT_TRUE(keys.Contains(good.PublicKey));
    EXPECT_FALSE(keys.Contains(open.PublicKey));
    EXPECT_FALSE(keys.Contains(linked.PublicKey));
    EXPECT_FALSE(keys.Contains(foreign.PublicKey));
    EXPECT_FALSE(keys.Contains(group.PublicKey)); // 0664 root:root

    // A folder others can write is not trusted at all.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther);
    // Once others may write to the folder, AddFolder takes none of its keys, good.pub included.
    TTrustedKeys none;
    none.AddFolder(folder);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(SigningKeys, TextFormsRoundTrip)
{
    const TSigningKeyPair keys = GenerateSigningKeyPair();
    EXPECT_EQ(PublicKeyFromText(PublicKeyToText(keys.PublicKey)), keys.PublicKey);
    EXPECT_EQ(SecretKeyFromText(SecretKeyToText(keys.SecretKey)), keys.SecretKey);
    // "abcd" is too short to be a key. A public key's text is refused as a secret key, so the two
    // text forms are told apart.
    EXPECT_THROW(PublicKeyFromText("abcd"), EVorqError);
    EXPECT_THROW(SecretKeyFromText(PublicKeyToText(keys.PublicKey)), EVorqError);
}

TEST(Sha256, OnItsOwnThreadMatchesTheDigestOfTheWhole)
{
    // More than the queue holds, in chunks of uneven sizes, so that Update waits.
    QByteArray data(20 << 20, Qt::Uninitialized);
    // A deterministic byte pattern, so both digests cover the same bytes.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 4099);
    // The sizes cycle, so chunk boundaries fall at uneven offsets. 20 MiB is over the 8 MiB queue
    // cap, so Update blocks until the thread catches up.
    const std::size_t sizes[] = {1, 16384, 131072, 4099, 1 << 20};
    auto feed = [&](TSha256OnThread& digest, qsizetype from, qsizetype to) {
        for (qsizetype at = from, n = 0; at < to; ++n) {
            const qsizetype count = std::min<qsizetype>(qsizetype(sizes[n % 5]), to - at);
            digest.Update(data.constData() + at, std::size_t(count));
            at += count;
        }
    };
    {
        TSha256OnThread digest;
        feed(digest, 0, data.size());
        EXPECT_EQ(digest.Final(), TSha256::Of(data));
    }
    {
        TSha256OnThread digest; // a response that starts the file afresh
        feed(digest, 0, 5 << 20);
        // Reset waits until the first 5 MiB is hashed and then discards it; only the second full
        // feed counts.
        digest.Reset();
        feed(digest, 0, data.size());
        EXPECT_EQ(digest.Final(), TSha256::Of(data));
    }
    {
        TSha256OnThread digest;
        // A fresh object with no Update gives the digest of empty input.
        EXPECT_EQ(digest.Final(), TSha256::Of(QByteArray()));
    }
    {
        TSha256OnThread abandoned; // a cancelled download: nothing waits forever
        // The destructor runs with data still queued; it must clear the queue and stop the thread
        // without hanging.
        feed(abandoned, 0, 12 << 20);
    }
}

// The largest manifest the service takes is signed and read; one a file line
// larger is refused when signing, and a signature file beyond the cap is
// refused by size before it is read, with the reason.
TEST(UpdateSignature, ManifestAndSignatureFileCappedAtTheLargestAccepted)
{
    const TSigningKeyPair keys = GenerateSigningKeyPair();
    TTrustedKeys trusted;
    trusted.Add(keys.PublicKey);
    TUpdateManifest largest = SampleManifest();
    // 5 + 2 + 64 + 1 + 9 + 1 bytes: "file ", the size "1 ", the digest, a space, a name such as
    // f00000000, and the newline.
    const qint64 lineBytes = 82; // "file 1 <64 hex digits> f00000000\n"
    // The zero-padded names f00000000, f00000001, and so on sort after b.dll and stay in order.
    const qint64 lines = (MaxManifestBytes - largest.ToText().size()) / lineBytes;
    // lines + 1 entries push the text past MaxManifestBytes, because (lines + 1) * 82 exceeds the
    // room left. Dropping one entry gives the largest text that still fits.
    for (qint64 i = 0; i <= lines; ++i)
        largest.Files.push_back({QStringLiteral("f%1").arg(i, 8, 10, QLatin1Char('0')), 1, TSha256::Of("z")});
    TUpdateManifest over = largest;
    largest.Files.pop_back();
    ASSERT_LE(largest.ToText().size(), MaxManifestBytes);
    ASSERT_GT(over.ToText().size(), MaxManifestBytes);
    const QByteArray signature = SignUpdateManifest(largest, keys);
    EXPECT_LE(signature.size(), MaxSignatureFileBytes);
    EXPECT_EQ(VerifyUpdateSignature(signature, trusted).Files.size(), largest.Files.size());

    EXPECT_THROW(SignUpdateManifest(over, keys), EVorqError);

    QTemporaryDir dir;
    const QString path = dir.filePath("u.sig");
    // Padding with newlines makes the file exactly one byte over MaxSignatureFileBytes. The reader
    // must refuse it by size and name the path in its message.
    Put(path, signature + QByteArray(MaxSignatureFileBytes - signature.size() + 1, '\n'));
    try {
        VerifyUpdateSignatureFile(path, trusted);
        ADD_FAILURE() << "an oversized signature file was read";
    } catch (const EVorqError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Plik podpisu aktualizacji jest za duży (ponad 8 MiB): ") + path);
    }
}
