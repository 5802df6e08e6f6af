#pragma once
// Processes of the system, read from /proc.

#include <QString>

#include <vector>

namespace vorq {

struct ProcessEntry {
    qint64 Pid = 0;
    QString ExeName; // file name of the executable; empty when it cannot be read
};

// Every process, in ascending id order.
std::vector<ProcessEntry> ListProcesses();

qint64 CurrentProcessId();
QString CurrentExecutablePath();

// The full path of the process's executable (the /proc/PID/exe link); empty
// on failure, with the errno value in *error when given.
QString ReadProcessImagePath(qint64 pid, int* error = nullptr);

// The system's text for an errno value.
QString SystemErrorText(int error);

// Kills (SIGKILL) a process whose real and effective user are the caller's
// real user. When expectedImagePath is not empty the process's image path must
// equal it exactly. The process is pinned by a pidfd before the checks, so a
// reused id is never hit. True when the signal was delivered.
bool TerminateOwnProcess(qint64 pid, const QString& expectedImagePath = QString());

// True when the process runs with the rights of root.
bool RunningAsRoot();

} // namespace vorq
