#pragma once
// Names and kinds of downloaded files.

#include <QString>

namespace vorq {

// The bare file name a download is offered under: the last part of the
// suggested name (after "/" or "\"), without control, format and
// bidirectional characters, without blanks and dots at either end;
// "pobrany_plik" when nothing is left.
QString SafeDownloadName(const QString& suggested);

// True when the file is a program, a script or a launcher (by its content and
// name), which the desktop's handler could run rather than show.
bool IsProgramOrLauncher(const QString& path);

} // namespace vorq
