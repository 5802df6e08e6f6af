#pragma once
// Keeps installs into one program folder from interleaving: a folder is
// locked against itself and against any folder inside or around it.

#include <QString>

namespace vorq {

class TInstallLock {
public:
    explicit TInstallLock(const QString& folder); // waits for the folder
    ~TInstallLock();
    TInstallLock(const TInstallLock&) = delete;
    TInstallLock& operator=(const TInstallLock&) = delete;

private:
    QString FFolder;
};

// Whether one folder is the other or lies inside it, whatever separators
// either is spelt with.
bool InstallFoldersOverlap(const QString& a, const QString& b);

} // namespace vorq
