#pragma once
// The browser engine's process-wide settings and its one profile.

#include <QString>

class QObject;
class QWebEngineProfile;

namespace vorq {

// Before the application object exists: single-process mode and the engine's
// locale "en-US"; the engine's sandbox off only when the process runs as root,
// where the engine refuses to start with it. The engine's informational and
// Chromium's error logging stay off unless QT_LOGGING_RULES asks for them.
void PrepareBrowserEngine();

// "<all-users Documents>/VORQ/OrdanaViewer/", built anew on each call.
QString ViewerCookieFolder();

// The single profile of the process: storage and cookies in the cookie folder,
// session cookies kept on disk. Create it before any page, delete it after
// every page.
QWebEngineProfile* CreateViewerProfile(QObject* parent = nullptr);

} // namespace vorq
