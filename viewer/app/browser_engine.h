#pragma once
// The browser engine's process-wide settings and its one profile.

#include <QString>

#include <optional>

class QObject;
class QWebEngineProfile;

namespace vorq {

class TCookieFile;

// Before the application object exists: the engine's locale "en-US"; the
// engine's sandbox off only when the process runs as root, where the engine
// refuses to start with it. The engine runs its pages in processes of their
// own (a page that exhausts its memory ends its own process, not the viewer),
// unless QTWEBENGINE_CHROMIUM_FLAGS asks for --single-process. The engine's
// informational report, Chromium's own log lines (logging category
// "qt.webengine.chromium") and the pages' console lines (category "js") stay
// off unless QT_LOGGING_RULES turns them on; with Chromium's lines off,
// whatever the engine's processes write to the standard error past Qt's
// logging goes to /dev/null; the viewer's own standard error stays as it is. Every line the program prints has the
// queries of the addresses in it cut off.
void PrepareBrowserEngine();

// What the logging rules (QT_LOGGING_RULES syntax: "category[.level]=true|false"
// items separated by ";" or line breaks, "*" at either end of a category, the
// last matching item wins) say about a category at a level ("debug", "info",
// "warning", "critical"); nothing when no item matches.
std::optional<bool> LoggingRuleVerdict(const QString& rules, const QString& category, const QString& level);

// The text with the query and fragment of every http(s) address in it cut
// off ("https://host/path?…"): log lines never carry the login's parameters.
QString WithoutAddressQueries(const QString& text);

// "<all-users Documents>/VORQ/OrdanaViewer/", built anew on each call.
QString ViewerCookieFolder();

// The cookie file in the cookie folder.
QString ViewerCookieFile();

// The single profile of the process. It keeps nothing on disk (HTTP cache,
// icons, history and site data live in memory for the run) except its cookies,
// session cookies included, which a TCookieFile child keeps in the cookie
// file. Create it before any page, delete it after every page. Its pages
// fetch nothing from the viewer's built-in resources (qrc:).
QWebEngineProfile* CreateViewerProfile(QObject* parent = nullptr);

// The cookie file object of a profile made by CreateViewerProfile.
TCookieFile* ViewerCookies(QWebEngineProfile* profile);

} // namespace vorq
