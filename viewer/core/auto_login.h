#pragma once
// The per-computer authorization code and the shop's auto-login address.

#include <QChar>
#include <QDateTime>
#include <QString>

#include <functional>

namespace vorq {

class TAppConfig;

// Where the machine facts come from. An empty member means the system's own
// fact; tests replace single facts.
struct TMachineFacts {
    std::function<QString()> ComputerName;       // short host name
    std::function<QString()> VolumeSerialNumber; // 8 hex digits, empty when unknown
    std::function<QString()> AdapterAddress;     // hex digits of the hardware address, empty when none
};
// Returns the facts that were set before.
TMachineFacts SetMachineFacts(TMachineFacts facts);

QString GetLocalComputerName();                   // at most 15 characters
QString GetVolumeSerial(QChar driveLetter);       // "%8.8X"; "00000000" when unknown
QString GetMacAddress(const QString& serverName); // "00-00-00-00-00-00" filled
QString GetAuthSerial();                          // "0" to "65535"

// Test seam for the time stamp of "authserial"; an empty function restores
// the system clock. Returns the clock set before.
using TLocalClock = std::function<QDateTime()>;
TLocalClock SetAutoLoginClock(TLocalClock clock);

// Short date, a blank and the long time of the regional settings; only the
// date at exactly midnight.
QString FormatAutoLoginTime(const QDateTime& moment);

// The page opened when no shop address is set ("about:blank" unless the
// root-owned /etc/vorq/viewer/home-page names another).
QString HomePageAddress();

// Appends "/" to config.OrdanaAddr when it lacks one (the object keeps it).
QString GetAutoLoginURL(TAppConfig& config);
// The same on the global AppConfig; the home page when there is none.
QString GetAutoLoginURL();

} // namespace vorq
