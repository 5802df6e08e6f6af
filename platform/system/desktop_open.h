#pragma once
// Opening files and showing them in the file manager, never through a shell.

#include <QString>
#include <QStringList>

namespace vorq {

// A file with its associated program, or an address with the browser.
bool OpenWithAssociatedProgram(const QString& fileOrAddress);

// Starts the program directly, detached, with the given arguments.
bool StartProgramDetached(const QString& program, const QStringList& arguments);

// The file manager with the file selected (org.freedesktop.FileManager1); the
// file's folder when that service is missing.
bool RevealInFileManager(const QString& path);

} // namespace vorq
