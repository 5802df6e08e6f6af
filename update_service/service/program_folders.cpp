#include "program_folders.h"

#include "platform/core/folders.h"
#include "platform/core/root_guarded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vorq {

namespace {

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
    folders.AddFile(file);
    const QFileInfo dropIns(file + QStringLiteral(".d"));
    if (dropIns.isDir() && !dropIns.isSymLink() && IsRootGuarded(dropIns))
        for (const QFileInfo& item : QDir(dropIns.filePath()).entryInfoList(QDir::Files, QDir::Name))
            folders.AddFile(item.filePath());
    return folders;
}

void TProgramFolders::AddFile(const QString& file)
{
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile() || !IsRootGuarded(info))
        return;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& raw : input.read(1 << 20).split('\n')) {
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
