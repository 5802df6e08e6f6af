#pragma once
// Test helpers for folder trees: writing files, reading them back and taking
// a snapshot of a whole tree to compare before and after an install.

#include "test_support.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace vorq::test {

// Relative path -> bytes of the file, "/" for a folder.
using TSnapshot = std::map<QString, QByteArray>;

// Writes bytes to path, creating its folders.
inline void Put(const QString& path, const QByteArray& bytes)
{
    WriteTestFile(path, bytes);
}

inline QByteArray Get(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder below root, hidden ones included.
inline TSnapshot Snapshot(const QString& root)
{
    TSnapshot result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        result[QDir(root).relativeFilePath(path)] = it.fileInfo().isDir() ? QByteArray("/") : Get(path);
    }
    return result;
}

// Whether a snapshot's path lies in (or is) an install's stage folder.
inline bool InStageFolder(const QString& path)
{
    return path.startsWith(QStringLiteral(".vorq-stage-"));
}

// What a program folder shows: its stage folder left out.
inline TSnapshot WithoutStageFolder(TSnapshot snapshot)
{
    std::erase_if(snapshot, [](const auto& entry) { return InStageFolder(entry.first); });
    return snapshot;
}

// Replaces the tree at root with the files of snapshot.
inline void RestoreTree(const QString& root, const TSnapshot& snapshot)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    for (const auto& [path, bytes] : snapshot) {
        if (bytes == "/")
            QDir().mkpath(root + QLatin1Char('/') + path);
        else
            Put(root + QLatin1Char('/') + path, bytes);
    }
}

} // namespace vorq::test
