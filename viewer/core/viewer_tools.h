#pragma once
// The viewer's tool routines: own version, processes by id, name or image
// path, and opening files without a shell.

#include <QString>

namespace vorq {

struct TVorqExeVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

// The version the program was built with.
void GetExeVersion(TVorqExeVersion& version);

// Ends a process of the same user at once; false when it cannot.
bool TerminateProcessById(qint64 processId);

// The executable's full path; empty when it cannot be read, or EVorqError
// with the system's error text when ACzyRaise is set.
QString GetProcessImagePath(qint64 processId, bool ACzyRaise = false);

// Ends every process of the same user whose executable file name (bare name)
// or full image path (argument with a folder) equals the argument exactly,
// walking the processes in id order. Returns the last termination's result,
// false when nothing matched. When the caller's own process matches, the
// caller ends there.
bool KillProcessByName(const QString& nameOrPath);

// Opens a file or address with its associated program; an executable file is
// started directly with the parameters. No shell is involved; the outcome is
// not checked.
void ShellOpen(const QString& file, const QString& parameters = QString());

// Shows the file selected in the file manager (its folder when the file
// manager cannot select).
void ShowInExplorer(const QString& path);

} // namespace vorq
