#pragma once
// The application and release time of the last update installed into a
// program folder, kept by the service: an update not newer than that one is
// refused, and so is an update for another application (the first install
// into a folder decides).

#include "install_journal.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorq {

struct TInstalledRelease {
    QString App;
    QDateTime Released; // UTC
};

class TReleaseRecord {
public:
    TReleaseRecord(const QString& stateFolder, const QString& programFolder);

    std::optional<TInstalledRelease> Installed() const; // nothing when none was recorded
    // Raises EVorqError unless an update of app released at released may
    // replace what the folder holds.
    void CheckMayInstall(const QString& app, const QDateTime& released) const;
    // The record of app released at released, for the install to write at
    // its commit point (and to put back as it was when the install fails).
    TPlannedRecord Planned(const QString& app, const QDateTime& released) const;

private:
    QString FPath;
    QString FProgramFolder;
};

} // namespace vorq
