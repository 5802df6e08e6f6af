#pragma once
// Child processes for tests: copies of a system program in a temporary
// folder, killed when the test ends or the test process dies.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace vorq::test {

class ChildProcesses {
public:
    // Copies program into a private folder under the given file name.
    QString CopyProgram(const QString& program, const QString& name)
    {
        const QString copy = FDir.filePath(name);
        if (!QFile::copy(program, copy))
            return {};
        QFile::setPermissions(copy, QFile::permissions(program));
        return copy;
    }

    // Starts program with arguments, optionally as another user; the pid, or 0.
    qint64 Start(const QString& program, const QStringList& arguments, int uid = -1)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->setChildProcessModifier([uid] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (uid >= 0 && (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
                ::_exit(127);
        });
        process->start();
        if (!process->waitForStarted(5000))
            return 0;
        const qint64 pid = process->processId();
        FProcesses.push_back({pid, std::move(process)});
        return pid;
    }

    // True when the child ended within the time (bounded wait).
    bool Ended(qint64 pid, int ms = 5000)
    {
        QProcess* p = Find(pid);
        return p && (p->state() == QProcess::NotRunning || p->waitForFinished(ms));
    }

    bool Running(qint64 pid)
    {
        QProcess* p = Find(pid);
        return p && p->state() == QProcess::Running && !p->waitForFinished(100);
    }

    ~ChildProcesses()
    {
        for (auto& [pid, p] : FProcesses) {
            p->kill();
            p->waitForFinished(2000);
        }
    }

    QProcess* Find(qint64 pid)
    {
        for (auto& [id, p] : FProcesses)
            if (id == pid)
                return p.get();
        return nullptr;
    }

    QString Folder() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    std::vector<std::pair<qint64, std::unique_ptr<QProcess>>> FProcesses;
};

} // namespace vorq::test
