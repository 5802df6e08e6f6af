#include "auto_updater.h"

#include "frm_download_update.h"
#include "http_client.h"
#include "ini_file.h"
#include "ipc_connection.h"
#include "last_update_text.h"
#include "regional_settings.h"
#include "update_client_routines.h"
#include "update_http_setup.h"
#include "update_job_ui.h"
#include "update_request.h"
#include "update_signature.h"
#include "update_unpacker.h"
#include "user_file.h"
#include "wire_frame.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <optional>

namespace vorq {

Q_LOGGING_CATEGORY(lcUpdateJob, "vorq.update")

namespace {

const QString kSection = QStringLiteral("UPDATE");
const QString kLastUpdate = QStringLiteral("Last-update");
// The moment of "Last-update" (UTC), which the local text alone does not
// keep across time zones and the autumn change hour; preferred when readable.
const QString kLastUpdateMoment = QStringLiteral("Last-update-UTC");
// The release time (UTC) of the signed update installed last; the
// no-downgrade check compares release times only with each other.
const QString kLastRelease = QStringLiteral("Last-release");

QString OwnPath()
{
    return QCoreApplication::applicationFilePath();
}

bool SameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return a == b || (!ca.isEmpty() && ca == cb);
}

} // namespace

TAutoUpdater::TAutoUpdater(const QString& AppName, TUpdateJobUi* ui)
    : FUi(ui), FAppName(AppName), FMainAppExe(OwnPath())
{
    if (!FUi) {
        FOwnUi = std::make_unique<TScreenUpdateJobUi>();
        FUi = FOwnUi.get();
    }
}

TAutoUpdater::~TAutoUpdater()
{
    if (FIPCClient) {
        TWireChannelOn<TIpcConnection> channel(*FIPCClient);
        TWireWriter(channel).WriteEndOfConnection();
        FIPCClient.reset();
    }
}

void TAutoUpdater::DoTheJob(const QString& AppName)
{
    TAutoUpdater updater(AppName);
    updater.TheJob();
}

QString TAutoUpdater::ConfigFileName() const
{
    return GetCommonDocumentsDir() + QStringLiteral("VORQ/") + FAppName + QStringLiteral("/config.ini");
}

void TAutoUpdater::TheJob()
{
    if (!ReadConfig())
        throw EVorqError(QStringLiteral("Usługa automatycznej aktualizacji jest nieskonfigurowana!"));
    ConnectService();
    if (!CheckForUpdate())
        return;
    bool installed = false;
    try {
        installed = DownloadUpdate();
    } catch (const EUpdateNotNewer&) {
        RecordRefusedAsNotNewer();
        throw;
    }
    if (installed) {
        SetLastUpdate(FNewUpdateMoment);
        SetLastRelease(FNewRelease);
    } else if (FRefusedAsNotNewer) {
        RecordRefusedAsNotNewer();
    }
}

void TAutoUpdater::RecordRefusedAsNotNewer()
{
    // The installed program already holds this archive: the server's date is
    // dealt with and not offered again until it moves on. The refusal stays
    // what the user is told.
    try {
        SetLastUpdate(FNewUpdateMoment);
    } catch (const EVorqError& error) {
        qCWarning(lcUpdateJob) << "the refused server date is not recorded:" << error.Message();
    }
}

bool TAutoUpdater::ReadConfig()
{
    const IniFile ini(ConfigFileName(), IniFile::EFolder::Shared);
    FBaseUpdateURL = ini.ReadString(kSection, QStringLiteral("URL"), QString());
    FMainAppExe = ini.ReadString(kSection, QStringLiteral("MainEXE"), OwnPath());
    return !FBaseUpdateURL.isEmpty();
}

QDateTime TAutoUpdater::GetLastUpdate() const
{
    const TDateTime fallback = GetFileDateTime(FMainAppExe);
    const IniFile ini(ConfigFileName(), IniFile::EFolder::Shared);
    const QString text = ini.ReadString(kSection, kLastUpdate, QString());
    const std::optional<TDateTime> local = ReadLastUpdateText(text);
    // The moment serves beside its text: a text removed or set to another
    // date by hand decides, as it did before the moment was kept.
    const std::optional<QDateTime> moment =
        ReadLastUpdateMoment(ini.ReadString(kSection, kLastUpdateMoment, QString()));
    if (moment && !text.trimmed().isEmpty() && (!local || SomeZoneShows(*moment, *local)))
        return *moment;
    // Written by an earlier client, or by hand: a local time of this zone.
    return EarliestMomentOf(local.value_or(fallback));
}

QDateTime TAutoUpdater::GetLastRelease() const
{
    const QString text =
        IniFile(ConfigFileName(), IniFile::EFolder::Shared).ReadString(kSection, kLastRelease, QString());
    QDateTime released = QDateTime::fromString(text, Qt::ISODate);
    return released.isValid() ? released.toUTC() : QDateTime();
}

void TAutoUpdater::SetLastRelease(const QDateTime& released)
{
    if (!released.isValid())
        return;
    IniFile ini(ConfigFileName(), IniFile::EFolder::Shared);
    ini.WriteString(kSection, kLastRelease, released.toUTC().toString(Qt::ISODate));
}

QDateTime TAutoUpdater::UnpackedRelease() const
{
    const std::optional<QByteArray> signature =
        ReadUserFile(TUpdateUnpacker::SignatureFileOf(FTempFolder), MaxSignatureFileBytes);
    if (!signature)
        return QDateTime();
    try {
        return ManifestOfSignature(*signature).Released;
    } catch (const EVorqError& error) {
        qCWarning(lcUpdateJob) << "release time not readable:" << error.Message();
        return QDateTime();
    }
}

void TAutoUpdater::SetLastUpdate(const QDateTime& serverDate)
{
    IniFile ini(ConfigFileName(), IniFile::EFolder::Shared);
    ini.WriteString(kSection, kLastUpdate, LastUpdateText(DateTimeFromQDateTime(serverDate)));
    ini.WriteString(kSection, kLastUpdateMoment, LastUpdateMomentText(serverDate));
}

void TAutoUpdater::ConnectService()
{
    if (!IsServiceRunning(QStringLiteral("VorqUpdate")))
        throw EVorqError(QStringLiteral("Usługa automatycznej aktualizacji oprogramowania VORQ jest niedostępna! "
                                        "Należy ponownie zainstalować program ") +
                         FAppName + QStringLiteral("."));
    // A connection that fails shows only when the install request is sent.
    FIPCClient = TIpcClient::Connect(DefaultServiceSocketPath(), FTimeouts.ServiceConnectMs);
}

void TAutoUpdater::ReconnectIfClosed()
{
    // The service ends connections that wait long between requests (a long
    // download) or makes room with them; nothing was sent on it yet.
    if (!FIPCClient || !FIPCClient->PeerClosed())
        return;
    qCInfo(lcUpdateJob) << "the service closed the waiting connection; connecting again";
    FIPCClient = TIpcClient::Connect(DefaultServiceSocketPath(), FTimeouts.ServiceConnectMs);
}

bool TAutoUpdater::CheckForUpdate()
{
    HttpClient http;
    ApplyUpdateClientHeaders(http);
    http.SetConnectTimeoutMs(2000);
    // A server that takes the request and never answers counts as no update.
    http.SetTotalTimeoutMs(FTimeouts.DateCheckMs);
    HttpHeadReply reply;
    try {
        reply = http.Head(FBaseUpdateURL);
    } catch (const EVorqError& error) {
        // No update, without a message; the address may carry credentials.
        qCWarning(lcUpdateJob) << "date check failed, no update:" << error.Message();
        return false;
    }
    FNewUpdateMoment = reply.HasLastModified ? reply.LastModified.toUTC() : QDateTime();
    FNewUpdate = reply.HasLastModified ? DateTimeFromQDateTime(reply.LastModified.toLocalTime()) : 0.0;
    if (reply.Status != 200) {
        qCInfo(lcUpdateJob) << "date check answered with HTTP status" << reply.Status << "- no update";
        return false;
    }
    // Moments, not local times: a change of zone or the repeated autumn hour
    // neither hides a newer update nor brings back one dealt with.
    if (!FNewUpdateMoment.isValid() || GetLastUpdate().msecsTo(FNewUpdateMoment) < 1)
        return false;
    return FUi->AskYesNo(QStringLiteral("Aktualizacja"),
                         QStringLiteral("Dostępna jest aktualizacja programu ") + FAppName +
                             QStringLiteral(".\nCzy chcesz ją pobrać i zainstalować?"));
}

bool TAutoUpdater::DownloadUpdate()
{
    // The release installed last, when one is recorded ("Last-update" is the
    // server's date, no release time); the service keeps its own record and
    // stays the authority.
    TFrmDownloadUpdate window(FUi->DownloadPrompts());
    window.SetUpdateIdentity(FAppName, GetLastRelease());
    FUi->PrepareDownloadWindow(window);
    window.CreateThread(FBaseUpdateURL);
    window.setWindowTitle(QStringLiteral("Trwa aktualizacja programu ") + FAppName + QStringLiteral("."));
    const bool ok = FUi->ShowDownloadWindow(window) == QDialog::Accepted;
    FRefusedAsNotNewer = !ok && window.RefusedAsNotNewer();
    if (ok) {
        FTempFolder = window.TempFolder();
        // Installed or not, nothing of the folder is used again.
        struct TRemoveFolder {
            TAutoUpdater& Job;
            ~TRemoveFolder() { Job.RemoveTempFolder(); }
        } removeFolder{*this};
        FNewRelease = UnpackedRelease();
        InstallUpdate();
    }
    return ok;
}

void TAutoUpdater::InstallUpdate()
{
    const int slash = FMainAppExe.lastIndexOf(QLatin1Char('/'));
    SendRequest(UpdateCommandInstall, FTempFolder, slash < 0 ? QString() : FMainAppExe.left(slash + 1));
}

bool TAutoUpdater::SendRequest(int command, const QString& main, const QString& second)
{
    const QString failed =
        QStringLiteral("Instalacja aktualizacji nie powiodła się: brak odpowiedzi usługi aktualizacji");
    ReconnectIfClosed();
    if (!FIPCClient)
        throw EVorqError(failed + QStringLiteral(" (nie można połączyć się z usługą)."));
    TWireMessage request;
    const TDateTime now = NowDateTime();
    request.ID = DateToStr(now) + QLatin1Char(' ') + TimeToStr(now);
    TUpdateRequest values;
    values.Command = command;
    values.MainParam = main;
    values.SecParam = second;
    request.Data = values.ToValues();

    TWireChannelOn<TIpcConnection> channel(*FIPCClient);
    TWireWriter writer(channel);
    if (!writer.WriteMessage(request))
        throw EVorqError(failed + QStringLiteral(" (") + WireStepDescription(writer.FailedStep()) +
                         QStringLiteral(")."));
    TWireReader reader(channel);
    TWireMessage response;
    const TWireReader::EResult got = reader.ReadMessage(response);
    if (got != TWireReader::EResult::Message)
        throw EVorqError(failed + QStringLiteral("."));
    TUpdateReply reply;
    try {
        reply = TUpdateReply::FromValues(response.Data);
    } catch (const EWireFormat& error) {
        qCWarning(lcUpdateJob) << "the service's reply is malformed:" << error.what();
        throw EVorqError(failed + QStringLiteral("."));
    }
    if (!reply.Result && reply.Error == EUpdateNotNewer::Text())
        throw EUpdateNotNewer();
    if (!reply.Result)
        throw EVorqError(reply.Error);
    return true;
}

void TAutoUpdater::RemoveTempFolder()
{
    try {
        DeleteFolderTree(FTempFolder);
    } catch (const EVorqError& error) {
        qCWarning(lcUpdateJob) << "unpack folder not removed:" << error.Message();
    }
    const QString signature = TUpdateUnpacker::SignatureFileOf(FTempFolder);
    if (QFile::exists(signature) && !QFile::remove(signature))
        qCWarning(lcUpdateJob) << "cannot remove" << signature;
}

void TAutoUpdater::RunMainApp()
{
    // Without "MainEXE" the default names the update client, which is not started again.
    if (FMainAppExe.isEmpty() || SameFile(FMainAppExe, OwnPath()))
        return;
    FUi->StartProgram(FMainAppExe);
}

} // namespace vorq
