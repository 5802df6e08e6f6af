#include "cookie_file.h"

#include "shared_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QWebEngineCookieStore>

#include <cerrno>
#include <optional>

namespace vorq {

namespace {
Q_LOGGING_CATEGORY(lcCookies, "vorq.viewer.cookies")
constexpr int kSaveDelayMs = 1000;
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// The folder may be shared with the other users of the shop login.
TSharedFolder FolderOf(const QString& path)
{
    return TSharedFolder(QFileInfo(path).absolutePath());
}

QByteArray NameOf(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).fileName());
}
} // namespace

TCookieFile::TCookieFile(QString path, QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent), FPath(std::move(path))
{
    FSaveSoon.setSingleShot(true);
    FSaveSoon.setInterval(kSaveDelayMs);
    connect(&FSaveSoon, &QTimer::timeout, this, &TCookieFile::SaveSoonDue);
    Load(store);
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &TCookieFile::Added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &TCookieFile::Removed);
}

TCookieFile::~TCookieFile()
{
    if (FDirty)
        Save();
}

void TCookieFile::Load(QWebEngineCookieStore* store)
{
    // A link or another kind of file under the name is not read, nor one far
    // larger than any cookie file: the next save replaces it.
    int error = 0;
    const std::optional<QByteArray> data = FolderOf(FPath).ReadFile(NameOf(FPath), kMaxFileSize, &error);
    if (!data) {
        if (error != ENOENT)
            qCWarning(lcCookies) << "cookie file not read:" << FPath << qt_error_string(error);
        return;
    }
    for (const QByteArray& raw : data->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(line)) {
            FCookies.append(cookie);
            // A host-only cookie (domain without the leading dot) is set for
            // its host alone, as it came.
            if (!cookie.domain().isEmpty() && !cookie.domain().startsWith(QLatin1Char('.'))) {
                QUrl origin;
                origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
                origin.setHost(cookie.domain());
                origin.setPath(QStringLiteral("/"));
                cookie.setDomain(QString());
                store->setCookie(cookie, origin);
            } else {
                store->setCookie(cookie);
            }
        }
    }
}

void TCookieFile::Added(const QNetworkCookie& cookie)
{
    Removed(cookie);
    FCookies.append(cookie);
    FDirty = true;
    FSaveSoon.start();
}

void TCookieFile::Removed(const QNetworkCookie& cookie)
{
    const auto before = FCookies.size();
    FCookies.removeIf([&cookie](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    if (FCookies.size() != before) {
        FDirty = true;
        FSaveSoon.start();
    }
}

bool TCookieFile::Save()
{
    return Write(FolderLockWait);
}

void TCookieFile::SaveSoonDue()
{
    // The window never waits for a lock another member keeps.
    Write(std::chrono::milliseconds::zero());
}

bool TCookieFile::Write(std::chrono::milliseconds lockWait)
{
    FSaveSoon.stop();
    QByteArray data;
    for (const QNetworkCookie& cookie : FCookies) {
        const QByteArray line = cookie.toRawForm(QNetworkCookie::Full);
        if (line.contains('\n') || line.contains('\r'))
            continue;
        data += line + '\n';
    }
    // Cookies hold the shop's session: the owner's alone, or the group's in
    // the folder the users of one shop login share. Every writer there holds
    // the folder's lock.
    const TSharedFolder folder = FolderOf(FPath);
    const UniqueFd lock = folder.Valid() ? folder.Lock(lockWait) : UniqueFd();
    const int lockError = folder.Valid() ? errno : folder.Error();
    const bool busy = folder.Valid() && !lock.Valid() && lockError == EWOULDBLOCK;
    // Tried again a moment later; a save that waited (the last one, at close)
    // says so each time, since nothing may come after it.
    if (busy && lockWait > std::chrono::milliseconds::zero())
        qCWarning(lcCookies).nospace() << "cookie file not saved: another process kept its folder locked for "
                                       << lockWait.count() << " ms: " << FPath;
    else if (busy && !FBusy)
        qCWarning(lcCookies) << "cookie file not written yet, its folder is locked:" << FPath;
    if (busy)
        FSaveSoon.start();
    FBusy = busy;
    if (!lock.Valid()) {
        if (!busy)
            qCWarning(lcCookies) << "cookie file not saved, its folder cannot be locked:" << FPath
                                 << qt_error_string(lockError);
        return false;
    }
    if (!folder.Replace(NameOf(FPath), data, 0600)) {
        qCWarning(lcCookies) << "cookie file not saved:" << FPath << qt_error_string(errno);
        return false;
    }
    FDirty = false;
    return true;
}

} // namespace vorq
