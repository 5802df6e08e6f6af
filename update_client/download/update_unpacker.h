#pragma once
// Checks a downloaded update archive and unpacks it: the signature published
// beside the archive (<archive address>.sig) must come from a trusted key,
// name this application, describe this very archive and be newer than the
// installed release; only then is the archive opened. Every file in it must
// be one of the signed manifest's; nothing is written outside the folder.
// The signature file is then put beside the folder (<folder>.sig) for the
// update service, which checks every file again.

#include "update_signature.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vorq {

class SevenZipLibrary;

// An archive's size and SHA-256 as the download took them.
struct TFileDigest {
    qint64 Size = 0;
    QByteArray Sha256;
};

struct TUpdateUnpackJob {
    QString ArchiveFile;
    std::optional<TFileDigest> ArchiveDigest; // none: the archive is hashed here
    QString ArchiveUrl;
    QString AppName;
    QDateTime InstalledRelease; // invalid: any release is newer
    QString Password;
    QString PasswordNote; // why the password may be the wrong one; said when the archive fails
    QString Folder;       // existing and empty, without a trailing separator
};

class TUpdateUnpacker {
public:
    using Progress = std::function<void()>;

    explicit TUpdateUnpacker(TUpdateUnpackJob job);
    ~TUpdateUnpacker();

    // Trusted keys other than the machine's (tests).
    void SetTrustedKeys(const TTrustedKeys& keys) { FKeys = keys; }
    void SetLibraryPath(const QString& path) { FLibraryPath = path; }
    // Called now and then while the archive is read, on any thread.
    void SetProgress(Progress progress) { FProgress = std::move(progress); }

    // Raises EVorqError with a Polish message; nothing is unpacked unless the
    // checks pass.
    void Run();

    static QString SignatureFileOf(const QString& folder);

private:
    TUpdateManifest CheckAuthenticity(const QByteArray& signature);
    // Opens the archive with the password, checks each entry against the
    // manifest and extracts them all.
    void UnpackChecked(const TUpdateManifest& manifest);

    TUpdateUnpackJob FJob;
    std::optional<TTrustedKeys> FKeys;
    QString FLibraryPath;
    Progress FProgress;
};

} // namespace vorq
