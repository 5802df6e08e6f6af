#pragma once
// The program's standard boxes: an error titled with the application's title,
// and the refusal to run in a remote session.

#include <QString>

namespace vorq {

inline constexpr char ApplicationTitle[] = "Ordana Viewer";

void ShowErrorBox(const QString& message);
void ShowRemoteRefusal();

} // namespace vorq
