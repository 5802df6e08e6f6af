/*
 * Downloads the signature published beside the archive, checks it against the trusted keys, the
 * application name, the archive's digest and the installed release, and only then opens the
 * archive. Every entry is checked against the signed manifest before anything is extracted. The
 * signature is saved beside the unpack folder last, so a saved signature means the archive was
 * extracted. Failures surface as EVorqError with the "odrzucona" prefix; the not-newer case keeps
 * its own exception type.
 */
#include "update_unpacker.h"

#include "folder_separator.h"
#include "http_client.h"
#include "sevenzip_archive.h"
#include "sevenzip_library.h"
#include "update_http_setup.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorq {

namespace {

QString Refused(const QString& reason)
{
    return QStringLiteral("Aktualizacja została odrzucona: %1").arg(reason);
}

} // namespace

TUpdateUnpacker::TUpdateUnpacker(TUpdateUnpackJob job)
    : FJob(std::move(job)), FLibraryPath(SevenZipLibrary::DefaultPath())
{}

TUpdateUnpacker::~TUpdateUnpacker() = default;

QString TUpdateUnpacker::SignatureFileOf(const QString& folder)
{
    return WithoutTrailingSeparator(folder) + QStringLiteral(".sig");
}

TUpdateManifest TUpdateUnpacker::CheckAuthenticity(const QByteArray& signature)
{
    // Keys set by SetTrustedKeys take precedence; otherwise the machine's keys are loaded on each
    // call.
    const TTrustedKeys keys = FKeys ? *FKeys : TTrustedKeys::Load();
    try {
        TUpdateManifest manifest = VerifyUpdateSignature(signature, keys);
        if (manifest.App.compare(FJob.AppName, Qt::CaseInsensitive) != 0)
            throw EVorqError(QStringLiteral("podpis dotyczy innego programu (%1)").arg(manifest.App));
        // The download's digest holds while the file keeps its size.
        const std::optional<TFileDigest>& known = FJob.ArchiveDigest;
        // The digest taken during the download is reused only while the file keeps the size it had
        // then; otherwise the archive is hashed again here.
        if (known && QFileInfo(FJob.ArchiveFile).size() == known->Size)
            CheckArchiveAgainstManifest(manifest, FJob.ArchiveFile, known->Size, known->Sha256);
        else
            CheckArchiveAgainstManifest(manifest, FJob.ArchiveFile);
        CheckNoDowngrade(manifest, FJob.InstalledRelease);
        return manifest;
    } catch (const EUpdateNotNewer& error) {
        // Rethrown as its own type, so a caller can tell a not-newer refusal from other failures.
        throw EUpdateNotNewer(Refused(error.Message()));
    } catch (const EVorqError& error) {
        throw EVorqError(Refused(error.Message()));
    }
}

void TUpdateUnpacker::Run()
{
    QByteArray signature;
    try {
        HttpClient http;
        ApplyUpdateClientHeaders(http);
        http.SetConnectTimeoutMs(2000);
        http.SetTotalTimeoutMs(60000);
        // The download is capped at MaxSignatureFileBytes, with short timeouts; any failure counts
        // as a refusal.
        signature = http.GetSmall(FJob.ArchiveUrl + QStringLiteral(".sig"), MaxSignatureFileBytes);
    } catch (const EVorqError& error) {
        throw EVorqError(Refused(QStringLiteral("nie można pobrać podpisu aktualizacji (%1)").arg(error.Message())));
    }
    const TUpdateManifest manifest = CheckAuthenticity(signature);

    try {
        UnpackChecked(manifest);
    } catch (const EVorqError& error) {
        // With no password note the original exception is rethrown unchanged.
        if (FJob.PasswordNote.isEmpty())
            throw;
        throw EVorqError(error.Message() + QLatin1Char('\n') + FJob.PasswordNote +
                         QStringLiteral(" (użyto wbudowanego hasła archiwum)."));
    }

    // QSaveFile writes to a temporary file and replaces the target only on commit, so no partial
    // signature is left beside the folder.
    QSaveFile copy(SignatureFileOf(FJob.Folder));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(signature) != signature.size() || !copy.commit())
        throw EVorqError(QStringLiteral("Nie można zapisać pliku: %1").arg(SignatureFileOf(FJob.Folder)));
}

void TUpdateUnpacker::UnpackChecked(const TUpdateManifest& manifest)
{
    SevenZipLibrary library(FLibraryPath);
    SevenZipArchive archive(library, FJob.ArchiveFile);
    archive.SetPassword(FJob.Password);
    if (FProgress)
        archive.SetProgress([this](quint64, quint64) { FProgress(); });
    for (const SevenZipEntry& entry : archive.ListFiles()) {
        const QString refusal = SevenZipArchive::RefusalOf(entry);
        if (!refusal.isEmpty())
            throw EVorqError(Refused(refusal));
        // Folders still pass the refusal check above but need no manifest entry.
        if (entry.IsDir)
            continue;
        const TManifestFile* listed = manifest.FindFile(entry.Path);
        // An entry must be listed in the manifest and have exactly the signed size.
        if (!listed || quint64(listed->Size) != entry.Size)
            throw EVorqError(Refused(QStringLiteral("plik spoza podpisanej listy: %1").arg(entry.Path)));
    }
    // Extraction starts only after every entry has passed.
    archive.ExtractAll(FJob.Folder);
}

} // namespace vorq
