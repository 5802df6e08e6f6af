#pragma once
// The viewer's settings: section "OPTIONS" of
// <all-users Documents>/VORQ/OrdanaViewer/config.ini. The viewer touches no
// other section; a write changes only its own keys.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace vorq {

class TAppConfig {
public:
    QString OrdanaAddr;     // "WSA", sealed
    QString User;           // "WSU", sealed
    QString Pass;           // "WSP", sealed
    QString AuthSerial;     // computed by every ReadConfig, never stored
    bool KreshMode = false; // "SM"
    qint32 CustomerID = 0;  // "CRM_ID"

    // Seals with ViewerSealKey().
    TAppConfig();
    // Seals with the given raw key (tests, tools).
    explicit TAppConfig(QByteArray sealKey);

    // Raises EVorqError when a stored value holds a pair that is not hexadecimal.
    void ReadConfig();
    // Writes "WSA" and, unless KreshMode is on, "WSU" and "WSP". Raises the ini
    // layer's "Unable to write to <path>" when the system refuses the write.
    void WriteConfig();

    // Built anew on every call from the all-users Documents folder.
    static QString ConfigFileName();

    const QByteArray& SealKey() const { return FSealKey; }

private:
    QByteArray FSealKey;
};

// The program's one settings object: start-up creates it first and frees it last.
extern std::unique_ptr<TAppConfig> AppConfig;

// True inside a remote session (logind's remote flag, SSH, xrdp, a DISPLAY on
// another host).
bool IsRemoteSession();

// Test seam: replaces the system probe; an empty function restores it.
// Returns the probe that was set before.
using TRemoteSessionProbe = std::function<bool()>;
TRemoteSessionProbe SetRemoteSessionProbe(TRemoteSessionProbe probe);

} // namespace vorq
