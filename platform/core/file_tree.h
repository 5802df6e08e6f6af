#pragma once
// The one removal of a folder tree: descriptor by descriptor, never leaving
// the tree.

#include <QString>

#include <functional>

namespace vorq {

struct TTreeRemoval {
    // A regular file without a write permission for its owner (the read-only
    // attribute) stays, and so do the folders holding it.
    bool KeepReadOnlyFiles = false;
    // The top folder's entries are removed on up to this many threads (a
    // deletion mostly waits for the disk).
    int Threads = 1;
    // Runs before each folder is opened, the top one included, with its
    // parent's descriptor: a test changes the tree at an exact step.
    std::function<void(int parentFd, const char* name)> BeforeFolder;
};

// Removes the folder name of the folder open at parentFd with everything in
// it. Each folder is opened relative to its parent without following a link
// (O_NOFOLLOW | O_DIRECTORY), each entry removed relative to its folder, so a
// folder swapped for a link makes that step fail and is never followed; a
// link inside is removed as a link. Returns 0 (also when name is missing) or
// the errno of the first failure (ENOTDIR when name or a folder
// inside is no longer a folder); the rest is removed all the same.
int RemoveFolderTreeAt(int parentFd, const char* name, const TTreeRemoval& how = {});

// The same for a folder named by its path, keeping read-only files. A folder
// that is itself a link is left alone. Every failure is passed over; what
// could not be removed stays.
void RemoveFolderTreeNoFollow(const QString& folder);

} // namespace vorq
