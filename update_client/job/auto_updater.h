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

class TAutoUpdater {
public:
    // How long the date check waits for the server's reply.
    static constexpr long DateCheckTimeoutMs = 5000;

    // ui: null for boxes and windows on the screen.
    explicit TAutoUpdater(const QString& AppName, TUpdateJobUi* ui = nullptr);
    ~TAutoUpdater();
    TAutoUpdater(const TAutoUpdater&) = delete;
    TAutoUpdater& operator=(const TAutoUpdater&) = delete;

    // Raises EVorqError on failure.
    void TheJob();
    void RunMainApp();
    static void DoTheJob(const QString& AppName);
    // The "-config" sequence; raises, since the settings dialog is not part of this build.
    static void ConfigOnly(const QString& AppName);

    // The settings file of the application.
    QString ConfigFileName() const;
    TDateTime NewUpdate() const { return FNewUpdate; }
    const QString& MainAppExe() const { return FMainAppExe; }
    const QString& BaseUpdateURL() const { return FBaseUpdateURL; }
    const QString& TempFolder() const { return FTempFolder; }

private:
    bool ReadConfig();
    // The release time of the update installed last ("Last-release"),
    // invalid when none is recorded.
    QDateTime GetLastRelease() const;
    void SetLastRelease(const QDateTime& released);
    // The release time in the checked signature beside the unpack folder.
    QDateTime UnpackedRelease() const;
    TDateTime GetLastUpdate() const;
    void SetLastUpdate(TDateTime date);
    void ConnectService();
    bool CheckForUpdate();
    bool DownloadUpdate();
    void InstallUpdate();
    bool SendRequest(int command, const QString& main, const QString& second);
    void RemoveTempFolder();

    TUpdateJobUi* FUi;
    std::unique_ptr<TUpdateJobUi> FOwnUi;
    std::unique_ptr<TIpcConnection> FIPCClient;
    TDateTime FNewUpdate = 0.0;
    QDateTime FNewRelease;
    QString FAppName;
    QString FMainAppExe;
    QString FBaseUpdateURL;
    QString FTempFolder;
};

} // namespace vorq
