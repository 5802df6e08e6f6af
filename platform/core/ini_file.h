#pragma once
// Ini files with the private-profile semantics the suite relies on:
// - section and key names compare case-insensitively, the first match wins;
// - blanks around names and values are trimmed, one pair of surrounding quotes
//   is dropped on read;
// - a new key goes to the end of its section, an existing key is replaced in
//   place, every other line is kept byte for byte;
// - sections are listed in file order; a section with no keys does not exist;
// - every write replaces the file atomically (temporary file and rename) while
//   holding an flock on the file's folder, so concurrent writers never
//   lose or tear a write; a link is written through to its target (own folders); a failed
//   write, a file without write rights, or a name or value that would break
//   the file's lines (line breaks, "=" in a key) raise "Unable to write to <path>",
//   and so does a folder lock that another process keeps for seconds;
//   a write or delete that would change nothing succeeds without touching the file;
// - a file above 4 MiB, far more than any settings file, is neither read nor
//   rewritten: reads give the defaults, writes raise the write error.
// The file is read anew by every call, so two objects on one path never disagree.

#include "vorq_error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vorq {

class IniFile {
public:
    // Own: the caller's folder, as above. Shared: a folder other users may
    // write (shared_folder.h): nothing is read or written through a link,
    // only a regular file is used, a write replaces the name with a new file
    // (the group's in a group folder; elsewhere as private as the old file, a
    // new one its owner's alone).
    enum class EFolder { Own, Shared };
    explicit IniFile(QString path, EFolder folder = EFolder::Own);

    // Raises "Unable to write to <path>" when the file is there but the user
    // cannot read it whole or replace it (shared files; a no-op for own ones).
    // In a group folder a file is replaced by a rename, so a file the user may
    // read but not write is no obstacle there.
    void CheckReplaceable() const;

    const QString& FileName() const { return FPath; }

    // Reads are capped at ReadStringCap characters, as the profile functions
    // cap their 2048-character buffer.
    static constexpr int ReadStringCap = 2047;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // The whole value, uncapped; nothing when the key is missing.
    std::optional<QString> ReadValue(const QString& section, const QString& key) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const; // key names in file order
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

private:
    QString FPath;
    bool FShared = false;
};

} // namespace vorq
