#pragma once
// The one walk over the entries of a folder held open by a descriptor.

#include <functional>

namespace vorq {

// Calls each(name) for every entry of the folder open at folderFd, "." and
// ".." left out, from the folder's start; the descriptor stays the caller's.
// Returns 0, the errno of a failed step, or the first value other than 0 that
// each returns, which ends the walk.
int ForEachFolderEntry(int folderFd, const std::function<int(const char* name)>& each);

} // namespace vorq
