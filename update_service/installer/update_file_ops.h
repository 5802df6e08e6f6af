#pragma once
// The file operations the installer performs, behind one interface so that
// tests can make any step fail.

#include "daemon_files.h"
#include "update_manifest.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorq {

class IUpdateFileOps {
public:
    virtual ~IUpdateFileOps() = default;

    // Opens the unpacked update folder; raises when it is missing, a link or
    // unreadable.
    virtual void OpenSource(const QString& sourceFolder) = 0;
    // Entries of a folder below the source ("" for the source itself); raises
    // when it cannot be read.
    virtual std::vector<TDaemonEntry> ListSource(const QString& relative) = 0;
    // Kind of a path in the program folder.
    virtual EPathKind Kind(const QString& path) = 0;
    // Identity of a file (device and inode); empty when missing.
    virtual QString Identity(const QString& path) = 0;
    // Puts every new file below folder on disk; raises on failure.
    virtual void SyncFolder(const QString& folder) = 0;
    virtual void CreateFolder(const QString& folder) = 0;
    virtual void RenameFile(const QString& oldName, const QString& newName) = 0;
    virtual void DeleteFile(const QString& file) = 0;
    // Moves the source file (relative to the source folder, full path for
    // messages) to target, checking it against expected.
    virtual void MoveFile(const QString& relative, const QString& sourcePath, const QString& target,
                          const TManifestFile& expected) = 0;
};

// Whether a source folder owned by folderOwner (nothing when its owner could
// not be read) may be installed for requester: root may use any folder, other
// users only their own; an unknown owner is refused.
bool IsSourceOwnerAccepted(std::optional<unsigned> folderOwner, std::optional<unsigned> requester);

// The operations on the real file system, through the file routines.
class TSystemFileOps : public IUpdateFileOps {
public:
    // With sourceOwner, OpenSource refuses a source folder that belongs to
    // another user (unless sourceOwner is root): files are moved out of it.
    explicit TSystemFileOps(std::optional<unsigned> sourceOwner = std::nullopt);
    ~TSystemFileOps() override;

    void OpenSource(const QString& sourceFolder) override;
    std::vector<TDaemonEntry> ListSource(const QString& relative) override;
    EPathKind Kind(const QString& path) override;
    QString Identity(const QString& path) override;
    void SyncFolder(const QString& folder) override;
    void CreateFolder(const QString& folder) override;
    void RenameFile(const QString& oldName, const QString& newName) override;
    void DeleteFile(const QString& file) override;
    void MoveFile(const QString& relative, const QString& sourcePath, const QString& target,
                  const TManifestFile& expected) override;

private:
    std::optional<unsigned> FSourceOwner;
    QString FSourcePath;
    std::unique_ptr<TBeneathFolder> FSource;
};

} // namespace vorq
