#pragma once
// The limit of open descriptors a daemon starts with.

namespace vorq {

// Raises the soft limit of open descriptors to the hard one. Returns the soft
// limit in force afterwards, or -1 with errno set when it cannot be read or
// raised.
long RaiseDescriptorLimit();

} // namespace vorq
