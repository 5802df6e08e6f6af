#pragma once
// The program folders the service may install into: one absolute path a line
// in a root-owned file, plus the "*.conf" files of the folder "<file>.d".

#include <QString>
#include <QStringList>

#include <optional>

namespace vorq {

class TProgramFolders {
public:
    // env VORQ_PROGRAM_FOLDERS, else /etc/vorq/update-service/ProgramFolders.
    static QString DefaultFile();

    // Reads the file and the "*.conf" files of its drop-in folder; a file
    // counts only when it and its folder are root-guarded (root_guarded.h). Entries are kept with links
    // resolved; entries that do not exist are left out.
    static TProgramFolders Load(const QString& file);

    // The allowed folder (links resolved, no trailing "/") that folder names,
    // or an empty text. A subfolder of an allowed folder does not match.
    QString Match(const QString& folder) const;

    const QStringList& Folders() const { return FFolders; }

private:
    void AddText(const std::optional<QByteArray>& text);
    QStringList FFolders;
};

} // namespace vorq
