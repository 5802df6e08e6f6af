#pragma once
// The update job: reads the application's update settings, checks the
// service and the server's archive date, asks the user, has the download
// window fetch, check and unpack the archive, asks the update service to
// install it, stamps the date and finally starts the application's main
// program (never the update client itself).

#include "date_time.h"

#include <QString>

#include <memory>

namespace vorq {

class TIpcConnection;
class TUpdateJobUi;

// How long the job waits for its peers; tests lower them.
struct TUpdateJobTimeouts {
    long DateCheckMs = 5000;     // the date check's whole reply
    int ServiceConnectMs = 5000; // the update service's socket
};

class TAutoUpdater {
public:
    // ui: null for boxes and windows on the screen.
    explicit TAutoUpdater(const QString& AppName, TUpdateJobUi* ui = nullptr);
    ~TAutoUpdater();
    TAutoUpdater(const TAutoUpdater&) = delete;
    TAutoUpdater& operator=(const TAutoUpdater&) = delete;

    void SetTimeouts(const TUpdateJobTimeouts& timeouts) { FTimeouts = timeouts; }

    // Raises EVorqError on failure.
    void TheJob();
    void RunMainApp();
    static void DoTheJob(const QString& AppName);
    // The "-config" road: the settings dialog of the application's updates
    // (defined with the dialog, in update_client/config).
    static void ConfigOnly(const QString& AppName);
    // Shows the dialog; true when the user saved.
    bool OpenConfig();
    // Writes the two values into the application's key of the key store.
    void SaveConfig();

    // The settings file of the application.
    QString ConfigFileName() const;
    TDateTime NewUpdate() const { return FNewUpdate; }
    const QString& MainAppExe() const { return FMainAppExe; }
    const QString& BaseUpdateURL() const { return FBaseUpdateURL; }
    const QString& TempFolder() const { return FTempFolder; }

    // Reads the "UPDATE" section; false when "URL" is empty.
    bool ReadConfig();

private:
    // The release time of the update installed last ("Last-release"),
    // invalid when none is recorded.
    QDateTime GetLastRelease() const;
    void SetLastRelease(const QDateTime& released);
    // The release time in the checked signature beside the unpack folder.
    QDateTime UnpackedRelease() const;
    // The moment of the server's date dealt with last (UTC).
    QDateTime GetLastUpdate() const;
    // Records the server's date: the local text and the moment itself.
    void SetLastUpdate(const QDateTime& serverDate);
    // After a refusal as not newer; a failed write is only logged.
    void RecordRefusedAsNotNewer();
    void ConnectService();
    void ReconnectIfClosed();
    bool CheckForUpdate();
    bool DownloadUpdate();
    void InstallUpdate();
    bool SendRequest(int command, const QString& main, const QString& second);
    void RemoveTempFolder();

    TUpdateJobTimeouts FTimeouts;
    TUpdateJobUi* FUi;
    std::unique_ptr<TUpdateJobUi> FOwnUi;
    std::unique_ptr<TIpcConnection> FIPCClient;
    TDateTime FNewUpdate = 0.0;
    QDateTime FNewUpdateMoment; // the same in UTC; invalid without a date
    QDateTime FNewRelease;
    bool FRefusedAsNotNewer = false; // by the download window's check
    QString FAppName;
    QString FMainAppExe;
    QString FBaseUpdateURL;
    QString FTempFolder;
};

} // namespace vorq
