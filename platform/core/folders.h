#pragma once
// Folder mapping: the shell's special folders, and the private per-user
// temporary folder.

#include <QString>

namespace vorq {

// A system path that tests may point elsewhere: the environment variable when
// it is set and not empty, otherwise the built-in path.
QString PathFromEnvironment(const char* variable, const QString& builtIn);

// The folder of the running program file, without a trailing "/".
QString ProgramFolder();
// The running program file's path.
QString ProgramFile();

// Shell folder numbers (CSIDL values) that have a place on this system.
enum ShellFolder : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,         // the user's documents
    CSIDL_APPDATA = 0x001A,          // the user's settings
    CSIDL_LOCAL_APPDATA = 0x001C,    // the user's data
    CSIDL_COMMON_APPDATA = 0x0023,   // data shared by all users
    CSIDL_PROFILE = 0x0028,          // the user's home
    CSIDL_COMMON_DOCUMENTS = 0x002E, // documents shared by all users
};

// The folder's path without a trailing "/"; empty for a number without a place.
QString ShellFolderPath(int csidl);

// The all-users Documents folder: /var/lib, or the folder that the
// environment variable VORQ_COMMON_DOCUMENTS names.
QString CommonDocumentsFolder();

// "vorq-<uid>" under $TMPDIR or /tmp, made with mode 0700 when missing. Raises
// when the folder is a link, not a folder, or belongs to another user; a
// folder of ours that others may enter is closed to them first.
QString PrivateTempFolder();

// A new folder of its own inside the private temporary folder, named prefix
// plus six random characters (mkdtemp). Raises when it cannot be made.
QString MakePrivateTempSubfolder(const QString& prefix);

} // namespace vorq
