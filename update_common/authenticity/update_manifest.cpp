/*
 * Converts an update's manifest between its structure and the strict line-based text that gets
 * signed, and checks archives and unpacked trees against it. ToText writes folders and files
 * sorted by the UTF-8 bytes of their paths. FromText accepts only text in that order with every
 * parent folder listed, so a duplicate or orphan entry is refused rather than merged.
 * ScanManifestTree walks a folder into the same sorted lists. That lets MakeUpdateManifest build a
 * manifest from disk and lets CheckTreeAgainstManifest compare a tree against one element by
 * element. Each format error goes through Malformed, which throws EVorqError.
 */
#include "update_manifest.h"

#include "vorq_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QList>
#include <QTimeZone>

#include <algorithm>
#include <set>

namespace vorq {

namespace {

// This is the first line of every manifest; FromText compares it byte for byte, so any other
// version line is refused.
const QByteArray ManifestHeader = "VORQ-UPDATE-MANIFEST 1";

// Escapes each byte of the UTF-8 form that would break the space- and newline-separated layout,
// plus '%' itself so decoding is unambiguous: a space becomes "%20", a newline "%0A" and '%'
// "%25". Bytes from 0x80 up pass unchanged. Because every newline is escaped, no encoded field can
// contain the "\nend\n" that closes the text.
QByteArray PercentEncode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte < 0x21 || byte == 0x7F)
            out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

[[noreturn]] void Malformed(const QString& what)
{
    throw EVorqError(QStringLiteral("Nieprawidłowy podpis aktualizacji: ") + what);
}

// The parts of text between separators, as views into it.
std::vector<QByteArrayView> SplitView(QByteArrayView text, char separator)
{
    std::vector<QByteArrayView> parts;
    // Yields one more part than there are separators: "a  b" gives "a", "", "b", and an empty
    // input gives one empty part. The field-count checks see these empty parts, which rejects
    // doubled or trailing spaces.
    for (;;) {
        const qsizetype at = text.indexOf(separator);
        if (at < 0) {
            parts.push_back(text);
            return parts;
        }
        parts.push_back(text.first(at));
        text = text.sliced(at + 1);
    }
}

// Reverses PercentEncode, but a raw byte below 0x21 or 0x7F must have arrived escaped, so finding
// one unescaped fails the field.
QString PercentDecode(QByteArrayView text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x21 || byte == 0x7F)
            Malformed(QStringLiteral("znak sterujący"));
        if (byte != '%') {
            out += text[i];
            continue;
        }
        // A '%' at index i needs two more bytes, the last at i + 2, which must lie inside the
        // text.
        if (i + 2 >= text.size())
            Malformed(QStringLiteral("kodowanie %"));
        bool ok = false;
        const int value = text.sliced(i + 1, 2).toInt(&ok, 16);
        // The number is not trusted alone; each of the two characters must itself be a hex digit,
        // upper or lower case.
        if (!ok || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            Malformed(QStringLiteral("kodowanie %"));
        out += static_cast<char>(value);
        i += 2;
    }
    // fromUtf8 substitutes replacement characters for invalid sequences, so comparing the
    // re-encoded text with the bytes rejects any field that is not valid UTF-8 instead of storing
    // an altered name.
    QString decoded = QString::fromUtf8(out);
    if (decoded.toUtf8() != out)
        Malformed(QStringLiteral("tekst spoza UTF-8"));
    return decoded;
}

qint64 ParseSize(QByteArrayView text)
{
    // At most 18 decimal digits keeps the value below 10^18, inside qint64, so toLongLong cannot
    // overflow; signs fail the digit check.
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        Malformed(QStringLiteral("rozmiar"));
    // Leading zeros are refused so each size has one spelling: "0" passes, "007" does not.
    if (text.size() > 1 && text[0] == '0')
        Malformed(QStringLiteral("rozmiar"));
    return text.toLongLong();
}

QByteArray ParseDigest(QByteArrayView text)
{
    // Only 64 lowercase hex digits, the form toHex writes, so the result is always 32 bytes.
    if (text.size() != 64 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        Malformed(QStringLiteral("skrót SHA-256"));
    return QByteArray::fromHex(text.toByteArray());
}

QString TimeText(const QDateTime& time)
{
    // Whole seconds in UTC with literal T and Z; milliseconds are not written.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// Parses, then writes the result back with TimeText and refuses the text unless it comes out
// identical, so only the exact form ToText produces is accepted.
QDateTime ParseTime(QByteArrayView text)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    if (!time.isValid())
        Malformed(QStringLiteral("czas wydania"));
    // Marks the parsed clock time as UTC so the toUTC call in TimeText does not shift it.
    time.setTimeSpec(Qt::UTC);
    if (QByteArrayView(TimeText(time).toLatin1()) != text)
        Malformed(QStringLiteral("czas wydania"));
    return time;
}

bool PathLess(const TManifestFile& a, const TManifestFile& b)
{
    // Compares UTF-8 bytes, the byte order the text form promises, not QString's UTF-16 units. The
    // two differ beyond U+FFFF: U+10000 sorts after U+FFFD in UTF-8 but before it in UTF-16.
    return a.Path.toUtf8() < b.Path.toUtf8();
}

bool TextLess(const QString& a, const QString& b)
{
    return a.toUtf8() < b.toUtf8();
}

// "a/b/c" gives "a/b"; a top-level name such as "a" gives an empty string, meaning no parent
// folder has to be listed.
QString ParentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

bool IsSafeManifestPath(const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.contains(QChar('\\')) || relativePath.contains(QChar(0)))
        return false;
    // Splitting on '/' turns a leading slash, a trailing slash or "a//b" into an empty part, so
    // absolute paths and doubled separators fail along with "." and "..".
    const QStringList parts = relativePath.split(QChar('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

const TManifestFile* TUpdateManifest::FindFile(const QString& relativePath) const
{
    // Binary search, correct only while Files stays sorted by PathLess, as FromText and
    // ScanManifestTree leave it; the probe entry carries just the path.
    auto it = std::lower_bound(Files.begin(), Files.end(), TManifestFile{relativePath, 0, {}}, PathLess);
    if (it != Files.end() && it->Path == relativePath)
        return &*it;
    return nullptr;
}

bool TUpdateManifest::HasFolder(const QString& relativePath) const
{
    // Same binary search over Folders, which must stay sorted by TextLess.
    auto it = std::lower_bound(Folders.begin(), Folders.end(), relativePath, TextLess);
    return it != Folders.end() && *it == relativePath;
}

QByteArray TUpdateManifest::ToText() const
{
    // Sorting copies keeps the method const and makes the output independent of the order the
    // vectors were filled in.
    std::vector<TManifestFile> sorted = Files;
    std::sort(sorted.begin(), sorted.end(), PathLess);
    std::vector<QString> folders = Folders;
    std::sort(folders.begin(), folders.end(), TextLess);
    QByteArray out = ManifestHeader + '\n';
    out += "app " + PercentEncode(App) + '\n';
    out += "released " + TimeText(Released).toLatin1() + '\n';
    out += "archive " + QByteArray::number(ArchiveSize) + ' ' + ArchiveSha256.toHex() + '\n';
    for (const QString& folder : folders)
        out += "dir " + PercentEncode(folder) + '\n';
    for (const TManifestFile& file : sorted)
        out +=
            "file " + QByteArray::number(file.Size) + ' ' + file.Sha256.toHex() + ' ' + PercentEncode(file.Path) + '\n';
    out += "end\n";
    return out;
}

TUpdateManifest TUpdateManifest::FromText(QByteArrayView text)
{
    // Checked before splitting, so an oversized input never gets split into lines.
    if (text.size() > MaxManifestBytes)
        Malformed(QStringLiteral("manifest większy niż %1 MiB").arg(MaxManifestBytes >> 20));
    if (!text.endsWith("\nend\n"))
        Malformed(QStringLiteral("brak końca"));
    // Dropping the final newline leaves "end" as the last part instead of an empty one. Five lines
    // are the minimum: header, app, released, archive and end.
    std::vector<QByteArrayView> lines = SplitView(text.chopped(1), '\n'); // views: the text is not copied
    if (lines.size() < 5 || lines[0] != QByteArrayView(ManifestHeader))
        Malformed(QStringLiteral("nagłówek"));
    TUpdateManifest manifest;
    // Demands exactly the tag plus count fields, so a missing, extra or doubled space fails here;
    // the tag is removed from the returned parts.
    auto fields = [](QByteArrayView line, const char* tag, std::size_t count) {
        std::vector<QByteArrayView> parts = SplitView(line, ' ');
        if (parts.size() != count + 1 || parts[0] != QByteArrayView(tag))
            Malformed(QString::fromLatin1(tag));
        parts.erase(parts.begin());
        return parts;
    };
    manifest.App = PercentDecode(fields(lines[1], "app", 1)[0]);
    if (manifest.App.isEmpty())
        Malformed(QStringLiteral("app"));
    manifest.Released = ParseTime(fields(lines[2], "released", 1)[0]);
    const std::vector<QByteArrayView> archive = fields(lines[3], "archive", 2);
    manifest.ArchiveSize = ParseSize(archive[0]);
    manifest.ArchiveSha256 = ParseDigest(archive[1]);
    std::size_t i = 4;
    // Folder lines come first and stop at the first line not starting with "dir "; the last line
    // is never consumed, since it must be "end".
    for (; i + 1 < lines.size() && lines[i].startsWith("dir "); ++i) {
        const QString folder = PercentDecode(fields(lines[i], "dir", 1)[0]);
        if (!IsSafeManifestPath(folder))
            Malformed(QStringLiteral("ścieżka ") + folder);
        // Requiring strictly increasing order both enforces the sort and forbids listing a folder
        // twice.
        if (!manifest.Folders.empty() && !TextLess(manifest.Folders.back(), folder))
            Malformed(QStringLiteral("kolejność folderów"));
        manifest.Folders.push_back(folder);
    }
    auto checkParent = [&](const QString& path) {
        const QString parent = ParentOf(path);
        if (!parent.isEmpty() && !manifest.HasFolder(parent))
            Malformed(QStringLiteral("brak folderu ") + parent);
    };
    // Each folder's parent must be listed too, so "a/b" requires "a"; this runs once the whole
    // folder list is known.
    for (const QString& folder : manifest.Folders)
        checkParent(folder);
    // Every remaining line except the last must be a file line; a dir line after the first file
    // line fails the tag check.
    for (; i + 1 < lines.size(); ++i) {
        const std::vector<QByteArrayView> file = fields(lines[i], "file", 3);
        TManifestFile entry{PercentDecode(file[2]), ParseSize(file[0]), ParseDigest(file[1])};
        if (!IsSafeManifestPath(entry.Path))
            Malformed(QStringLiteral("ścieżka ") + entry.Path);
        if (!manifest.Files.empty() && !PathLess(manifest.Files.back(), entry))
            Malformed(QStringLiteral("kolejność plików"));
        // One path may not name both a folder and a file.
        if (manifest.HasFolder(entry.Path))
            Malformed(QStringLiteral("ścieżka ") + entry.Path);
        checkParent(entry.Path);
        manifest.Files.push_back(std::move(entry));
    }
    // The loops stop before the last line, so this confirms that line is exactly "end".
    if (lines.back() != QByteArrayView("end"))
        Malformed(QStringLiteral("brak końca"));
    return manifest;
}

// Walks the tree depth-first with an explicit stack and takes entries in directory order, so both
// lists are sorted at the end. Paths are relative to the absolute root: "<root>/lib/x.so" becomes
// "lib/x.so".
std::vector<TManifestFile> ScanManifestTree(const QString& folder, std::vector<QString>* folders)
{
    const QFileInfo root(folder);
    if (root.isSymLink() || !root.isDir())
        throw EVorqError(QStringLiteral("Nie można odczytać folderu: ") + folder);
    std::vector<TManifestFile> files;
    const QDir base(root.absoluteFilePath());
    std::vector<QString> pending{root.absoluteFilePath()};
    while (!pending.empty()) {
        const QString current = pending.back();
        pending.pop_back();
        QDir dir(current);
        if (!dir.isReadable())
            throw EVorqError(QStringLiteral("Nie można odczytać folderu: ") + current);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.absoluteFilePath();
            // A link is refused even when it points at a regular file or folder.
            if (entry.isSymLink() || (!entry.isDir() && !entry.isFile()))
                throw EVorqError(QStringLiteral("Niedozwolony rodzaj pliku: ") + path);
            if (entry.isDir()) {
                pending.push_back(path);
                if (folders)
                    folders->push_back(base.relativeFilePath(path));
                continue;
            }
            TManifestFile file;
            file.Path = base.relativeFilePath(path);
            // The digest routine gets the address of file.Size, so size and digest come from the
            // same read.
            file.Sha256 = TSha256::OfFile(path, &file.Size);
            files.push_back(std::move(file));
        }
    }
    std::sort(files.begin(), files.end(), PathLess);
    if (folders)
        std::sort(folders->begin(), folders->end(), TextLess);
    return files;
}

TUpdateManifest MakeUpdateManifest(const QString& app, const QDateTime& released, const QString& archiveFile,
                                   const QString& treeFolder)
{
    TUpdateManifest manifest;
    manifest.App = app;
    // Converted to UTC; ToText writes it without fractions of a second.
    manifest.Released = released.toUTC();
    manifest.ArchiveSha256 = TSha256::OfFile(archiveFile, &manifest.ArchiveSize);
    manifest.Files = ScanManifestTree(treeFolder, &manifest.Folders);
    // Scanned names are checked after the scan, so a tree holding a name FromText would reject,
    // such as one with a backslash, throws here.
    for (const TManifestFile& file : manifest.Files)
        if (!IsSafeManifestPath(file.Path))
            throw EVorqError(QStringLiteral("Niedozwolona nazwa pliku: ") + file.Path);
    for (const QString& folder : manifest.Folders)
        if (!IsSafeManifestPath(folder))
            throw EVorqError(QStringLiteral("Niedozwolona nazwa folderu: ") + folder);
    return manifest;
}

void CheckArchiveAgainstManifest(const TUpdateManifest& manifest, const QString& archiveFile)
{
    qint64 size = 0;
    // Hashes the file once and leaves the comparison to the overload below.
    const QByteArray digest = TSha256::OfFile(archiveFile, &size);
    CheckArchiveAgainstManifest(manifest, archiveFile, size, digest);
}

void CheckArchiveAgainstManifest(const TUpdateManifest& manifest, const QString& archiveFile, qint64 size,
                                 const QByteArray& sha256)
{
    if (size != manifest.ArchiveSize || sha256 != manifest.ArchiveSha256)
        throw EVorqError(QStringLiteral("Archiwum aktualizacji nie zgadza się z podpisem: ") + archiveFile);
}

void CheckTreeAgainstManifest(const TUpdateManifest& manifest, const QString& folder)
{
    std::vector<QString> folders;
    // The scan sorts both lists the same way FromText requires, so comparing them element by
    // element is enough; any extra, missing or changed entry makes them differ.
    const std::vector<TManifestFile> found = ScanManifestTree(folder, &folders);
    auto same = [](const TManifestFile& a, const TManifestFile& b) {
        return a.Path == b.Path && a.Size == b.Size && a.Sha256 == b.Sha256;
    };
    // The count check runs first because std::equal with three iterators reads as many manifest
    // entries as found holds.
    if (folders != manifest.Folders || found.size() != manifest.Files.size() ||
        !std::equal(found.begin(), found.end(), manifest.Files.begin(), same))
        throw EVorqError(QStringLiteral("Pliki aktualizacji nie zgadzają się z podpisem: ") + folder);
}

QString EUpdateNotNewer::Text()
{
    return QStringLiteral("Aktualizacja nie jest nowsza od zainstalowanej wersji.");
}

void CheckNoDowngrade(const TUpdateManifest& manifest, const QDateTime& installedRelease)
{
    // An invalid installedRelease accepts any release; an equal release time is refused just like
    // an older one.
    if (installedRelease.isValid() && manifest.Released <= installedRelease)
        throw EUpdateNotNewer();
}

TManifestFileCheck::TManifestFileCheck(const TManifestFile& expected) : FExpected(expected) {}

bool TManifestFileCheck::Update(const void* data, std::size_t count)
{
    // Counts before hashing, so once the count passes the expected size nothing more is hashed and
    // the caller can stop copying.
    FSeen += static_cast<qint64>(count);
    if (FSeen > FExpected.Size)
        return false;
    FDigest.Update(data, count);
    return true;
}

bool TManifestFileCheck::Finish()
{
    // A short file passes every Update call but fails here, since both the exact count and the
    // digest must match.
    return FSeen == FExpected.Size && FDigest.Final() == FExpected.Sha256;
}

} // namespace vorq
