#pragma once
// The service's file routines: each performs one file-system step and raises
// EVorqError with its Polish message when the step fails.

#include "update_manifest.h"

#include <QString>

namespace vorq {

class TBeneathFolder;

// A file to move out of an unpacked update: read through its source folder
// (no link followed) and checked against its signed manifest entry.
struct TMoveSource {
    const TBeneathFolder* Root = nullptr;
    QString Relative;            // below Root, "/" separated
    QString Path;                // full path, for messages
    const TManifestFile* Expected = nullptr;
};

// Reads the source once into a new root-owned file at target (which must not
// exist), checking every byte against the manifest, then removes the source.
// The new file gets InstalledFileMode of the source's mode.
// "Nie udało się przenieść pliku z "<source>" do "<target>"" on failure
// (with the cause when it is lack of space, rights or a read-only file system);
// "Plik nie zgadza się z podpisem aktualizacji: <source>" when the bytes differ.
void MoveFileOrFail(const TMoveSource& source, const QString& target);
// One folder level: "Nie można utworzyć folderu: <folder>".
void CreateFolderOrFail(const QString& folder);
// Never replaces: "Nie można zmienić nazwy pliku: "<old>" na "<new>"".
void RenameFileOrFail(const QString& oldName, const QString& newName);
// "Nie można usunąć pliku: <file>".
void DeleteFileOrFail(const QString& file);

// error: the errno of the failed step (0 when none applies).
QString MoveFailedMessage(const QString& source, const QString& target, int error = 0);
// 0755 when the source has any execute bit, 0644 otherwise.
unsigned InstalledFileMode(unsigned sourceMode);
QString TamperedFileMessage(const QString& source);

} // namespace vorq
