#include "program_folders.h"

#include "folders.h"
#include "root_guarded.h"

#include <QDir>
#include <QFileInfo>

namespace vorq {

namespace {

constexpr qint64 MaxListBytes = 1 << 20;

QString Resolved(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return QString();
    const QFileInfo info(path);
    if (!info.isDir())
        return QString();
    return info.canonicalFilePath();
}

} // namespace

QString TProgramFolders::DefaultFile()
{
    return PathFromEnvironment("VORQ_PROGRAM_FOLDERS", QStringLiteral("/etc/vorq/update-service/ProgramFolders"));
}

TProgramFolders TProgramFolders::Load(const QString& file)
{
    TProgramFolders folders;
    folders.AddText(ReadRootGuardedFile(file, MaxListBytes));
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
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString folder = Resolved(line);
        if (!folder.isEmpty() && !FFolders.contains(folder))
            FFolders.append(folder);
    }
}

QString TProgramFolders::Match(const QString& folder) const
{
    const QString resolved = Resolved(folder);
    if (resolved.isEmpty())
        return QString();
    for (const QString& allowed : FFolders)
        if (allowed == resolved)
            return allowed;
    return QString();
}

} // namespace vorq
