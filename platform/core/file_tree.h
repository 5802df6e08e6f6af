#pragma once
// Removing a folder tree without ever leaving it.

#include <QString>

namespace vorq {

// Removes the folder and everything in it. A link inside the tree is removed
// as a link; what it points to is never touched. A folder that is itself a
// link is left alone. A regular file without a write permission for its owner
// (the read-only attribute) stays, and so do the folders holding it. Every
// failure is passed over; what could not be removed stays.
void RemoveFolderTreeNoFollow(const QString& folder);

} // namespace vorq
