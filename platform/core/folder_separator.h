#pragma once
// The one place that settles a folder path's separators.

#include <QString>

namespace vorq {

// folder with every run of "/" as one and one "/" at the end ("" gives "/"),
// so that two spellings of a folder compare equal and a prefix ends at a
// component.
QString WithTrailingSeparator(const QString& folder);
// path without its trailing "/" ("/" itself stays), as opened without
// following a last component that is a link.
QString WithoutTrailingSeparator(const QString& path);

} // namespace vorq
