#pragma once
// The release time of the last update installed into a program folder for an
// application, kept by the service so that an older signed update is refused.

#include <QDateTime>
#include <QString>

namespace vorq {

class TReleaseRecord {
public:
    TReleaseRecord(QString stateFolder, const QString& programFolder, const QString& app);

    QDateTime Installed() const; // invalid when nothing was recorded
    void Store(const QDateTime& released) const; // failures are ignored

private:
    QString FPath;
};

} // namespace vorq
