/*
 * Builds the list of program folders the service may install into and answers which listed folder
 * a requested path names. Load reads the list file and each ".conf" file of its ".d" folder
 * through the root-guarded readers. AddText turns each non-blank, non-comment line into a cleaned
 * absolute path, checks it with CheckOwnedFolder, and keeps it once with the identity that check
 * returned. Match compares a request first with the kept paths as written, then after its links
 * are resolved. NoteCheck keeps a process-wide map behind a mutex, so that a failing line is
 * logged once per reason across repeated loads.
 */
#include "program_folders.h"

#include "folders.h"
#include "owned_folder.h"
#include "root_guarded.h"
#include "service_log.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>

namespace vorq {

namespace {

// Read limit passed for the list file and for each drop-in file; 1 << 20 is 1 MiB.
constexpr qint64 MaxListBytes = 1 << 20;

// A path with "." and ".." taken away and no trailing "/"; empty when it is
// not absolute.
QString Clean(const QString& path)
{
    // Refusing relative paths here lets callers treat an empty result as "no folder".
    // QDir::cleanPath alone would keep a relative path relative, while "/opt/a/../b/./" becomes
    // "/opt/b".
    if (!QDir::isAbsolutePath(path))
        return QString();
    return QDir::cleanPath(path);
}

// Logs why a listed line fails once, until it passes or fails for another
// reason: the list is read at each request.
void NoteCheck(const QString& line, const QString& why)
{
    // Static, so the memory of what was logged outlives each Load; the mutex guards it against
    // concurrent callers.
    static std::mutex mutex;
    static std::map<QString, QString> logged;
    std::lock_guard lock(mutex);
    // An empty reason means the line passed. Forgetting the line lets a later failure be logged
    // again.
    if (why.isEmpty()) {
        logged.erase(line);
        return;
    }
    // try_emplace adds a new line with its reason and logs it. A line already present with the
    // same reason stays silent; with another reason, the reason is replaced and logged. For
    // example, a line failing as "not an absolute path" logs once over any number of loads, and
    // logs again only if it later fails for a different reason.
    auto [it, added] = logged.try_emplace(line, why);
    if (!added && it->second == why)
        return;
    it->second = why;
    qCWarning(lcService).noquote() << QStringLiteral("program folder \"%1\" ignored: %2").arg(line, why);
}

} // namespace

QString TProgramFolders::DefaultFile()
{
    return PathFromEnvironment("VORQ_PROGRAM_FOLDERS", QStringLiteral("/etc/vorq/update-service/ProgramFolders"));
}

TProgramFolders TProgramFolders::Load(const QString& file)
{
    TProgramFolders folders;
    // The main file goes in first, so its folders come before drop-in folders in FFolders. An
    // empty optional from the reader adds nothing.
    folders.AddText(ReadRootGuardedFile(file, MaxListBytes));
    // The drop-in folder is optional; when Open gives nothing, only the main file counts.
    // Filtering names by ".conf" leaves out a file such as "good.conf~".
    if (const auto dropIns = TRootGuardedFolder::Open(file + QStringLiteral(".d")))
        for (const QString& name : dropIns->Names(QStringLiteral(".conf")))
            folders.AddText(dropIns->Read(name, MaxListBytes));
    return folders;
}

void TProgramFolders::AddText(const std::optional<QByteArray>& text)
{
    if (!text)
        return;
    for (const QByteArray& raw : text->split('\n')) {
        // Trimming turns "  /opt/e/  " into "/opt/e/", which Clean then makes "/opt/e".
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString folder = Clean(line);
        // A relative line is refused without touching the file system. Otherwise CheckOwnedFolder
        // decides: an empty Identity means refused, and Why holds the reason.
        const TOwnedFolder checked = folder.isEmpty() ? TOwnedFolder{QString(), QStringLiteral("not an absolute path")}
                                                      : CheckOwnedFolder(folder);
        // Keyed by the trimmed line as written, so two spellings of one folder are logged
        // separately.
        NoteCheck(line, checked.Why);
        if (checked.Identity.isEmpty())
            continue;
        // A folder listed twice, even spelled differently, is kept once with its first identity.
        if (std::none_of(FFolders.begin(), FFolders.end(), [&](const TAllowedFolder& f) { return f.Path == folder; }))
            FFolders.push_back({folder, checked.Identity});
    }
}

TAllowedFolder TProgramFolders::Match(const QString& folder) const
{
    // An empty or relative request matches nothing.
    const QString clean = Clean(folder);
    if (clean.isEmpty())
        return {};
    // The exact match comes first: "/opt/a/" cleans to "/opt/a" and matches. "/opt/a/sub" matches
    // nothing, so a subfolder never passes here.
    for (const TAllowedFolder& allowed : FFolders)
        if (allowed.Path == clean)
            return allowed;
    // Named through a link: what it leads to counts, the install goes to the
    // listed path.
    const QFileInfo info(clean);
    // Only an existing directory is resolved, and canonicalFilePath follows every link on the way.
    // A missing folder gives an empty string.
    const QString resolved = info.isDir() ? info.canonicalFilePath() : QString();
    // A path with no link in it resolves to itself and was already looked up above.
    if (resolved.isEmpty() || resolved == clean)
        return {};
    // The listed entry is returned, not the resolved path, so the install goes to the path as it
    // was listed.
    for (const TAllowedFolder& allowed : FFolders)
        if (allowed.Path == resolved)
            return allowed;
    return {};
}

} // namespace vorq
