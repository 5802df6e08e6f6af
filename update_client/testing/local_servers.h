#pragma once
// Real servers for end-to-end tests, started and stopped by the test and
// killed with it: nginx on 127.0.0.1 with its own prefix, and the update
// service in the foreground on private paths.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vorq::test {

// A free port on 127.0.0.1 at the time of the call.
quint16 FreeLoopbackPort();

class TNginxServer {
public:
    // Serves the files of root; raises std::runtime_error when nginx does not come up.
    explicit TNginxServer(const QString& root);
    ~TNginxServer();
    quint16 Port() const { return FPort; }
    QString Url(const QString& path) const;

private:
    QTemporaryDir FPrefix;
    QProcess FProcess;
    quint16 FPort = 0;
};

struct TServicePathsForTest {
    QString Socket;
    QString Lock;
    QString ProgramFolders;
    QString StateFolder;
    QString KeysFolder;
};

class TServiceProcess {
public:
    TServiceProcess(const QString& program, const TServicePathsForTest& paths);
    ~TServiceProcess();
    // Waits until the service holds its lock and listens; false after the time.
    bool WaitReady(int timeoutMs = 10000);
    QString Output();

private:
    QProcess FProcess;
    TServicePathsForTest FPaths;
};

// Makes the child die with the test process.
void DieWithParent(QProcess& process);

} // namespace vorq::test
