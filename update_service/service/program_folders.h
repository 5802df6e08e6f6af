#pragma once
// The program folders the service may install into: one absolute path a line
// in a root-owned file, plus the "*.conf" files of the folder "<file>.d".

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vorq {

// A listed folder that passed its check, and its device and inode then.
struct TAllowedFolder {
    QString Path; // clean, no trailing "/"
    QString Identity;
    bool IsEmpty() const { return Path.isEmpty(); }
};

class TProgramFolders {
public:
    // env VORQ_PROGRAM_FOLDERS, else /etc/vorq/update-service/ProgramFolders.
    static QString DefaultFile();

    // Reads the file and the "*.conf" files of its drop-in folder; a file
    // counts only when it and its folder are root-guarded (root_guarded.h).
    // A line counts only when its folder is reached from "/" without a link
    // and nobody but root and the folder's owner can change a folder above it
    // (owned_folder.h); a line that fails is left out, with one log line
    // saying why until it passes again.
    static TProgramFolders Load(const QString& file);

    // The allowed folder that folder names (after "." and "..", else after
    // its links are resolved), or an empty one. A subfolder of an allowed
    // folder does not match.
    TAllowedFolder Match(const QString& folder) const;

private:
    void AddText(const std::optional<QByteArray>& text);
    std::vector<TAllowedFolder> FFolders;
};

} // namespace vorq
