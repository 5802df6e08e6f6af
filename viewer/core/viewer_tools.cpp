/*
 * Implements the viewer's tool routines as thin layers over the platform helpers: the version from
 * build macros, process image lookup and termination, and opening files. KillProcessByName walks
 * ListProcesses, matching either the full image path or the bare file name. It hands the matched
 * path to TerminateOwnProcess, so the process ended is checked against the image that matched.
 */
#include "viewer_tools.h"

#include "desktop_open.h"
#include "process_list.h"
#include "vorq_error.h"
#include "vorq_version.h"

#include <QFileInfo>
#include <QProcess>

namespace vorq {

void GetExeVersion(TVorqExeVersion& version)
{
    version.Major = VORQ_VERSION_MAJOR;
    version.Minor = VORQ_VERSION_MINOR;
    version.Release = VORQ_VERSION_PATCH;
    version.Build = VORQ_VERSION_TWEAK;
}

bool TerminateProcessById(qint64 processId)
{
    return TerminateOwnProcess(processId);
}

// An empty path is taken as failure; the error code it leaves is turned into the system text only
// when raising is asked for.
QString GetProcessImagePath(qint64 processId, bool ACzyRaise)
{
    int error = 0;
    const QString path = ReadProcessImagePath(processId, &error);
    if (path.isEmpty() && ACzyRaise)
        throw EVorqError(SystemErrorText(error));
    return path;
}

bool KillProcessByName(const QString& nameOrPath)
{
    // An argument that differs from its own file name has a folder part and is matched against
    // full image paths; for example "/bin/sleep" matches by path and "sleep" by name.
    const bool byPath = QFileInfo(nameOrPath).fileName() != nameOrPath;
    // Overwritten on each match, so it reports the last termination only.
    bool result = false;
    for (const ProcessEntry& entry : ListProcesses()) {
        if (byPath) {
            if (GetProcessImagePath(entry.Pid) != nameOrPath)
                continue;
            // The path is checked again on the pinned process.
            result = TerminateOwnProcess(entry.Pid, nameOrPath);
        } else {
            // Unnamed entries are skipped, so an empty argument matches nothing.
            if (entry.ExeName.isEmpty() || entry.ExeName != nameOrPath)
                continue;
            // Pinned to the image that bore the name, so a reused id is left alone.
            const QString image = GetProcessImagePath(entry.Pid);
            // The image's own file name must also equal the argument, so a listed name that merely
            // coincides is not enough.
            if (QFileInfo(image).fileName() != nameOrPath)
                continue;
            result = TerminateOwnProcess(entry.Pid, image);
        }
    }
    return result;
}

void ShellOpen(const QString& file, const QString& parameters)
{
    const QFileInfo info(file);
    // Only regular executable files are started directly, with the parameters split like a command
    // line; anything else goes to its associated program, and the parameters are dropped.
    if (info.isFile() && info.isExecutable()) {
        StartProgramDetached(info.absoluteFilePath(), QProcess::splitCommand(parameters));
        return;
    }
    OpenWithAssociatedProgram(file);
}

void ShowInExplorer(const QString& path)
{
    RevealInFileManager(path);
}

} // namespace vorq
