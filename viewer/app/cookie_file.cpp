#include "cookie_file.h"

#include "shared_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>
#include <QWebEngineCookieStore>

#include <cerrno>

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
    connect(&FSaveSoon, &QTimer::timeout, this, &TCookieFile::Save);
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
    // A link or another kind of file under the name is not read: the next
    // save replaces it.
    const TSharedFolder folder = FolderOf(FPath);
    const UniqueFd fd = folder.Valid() ? folder.OpenFile(NameOf(FPath)) : UniqueFd();
    if (!fd.Valid()) {
        const int error = folder.Valid() ? errno : folder.Error();
        if (error != ENOENT)
            qCWarning(lcCookies) << "cookie file not read:" << FPath << qt_error_string(error);
        return;
    }
    QFile file;
    if (!file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || file.size() > kMaxFileSize) {
        qCWarning(lcCookies) << "cannot read" << FPath << file.errorString();
        return;
    }
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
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
    FSaveSoon.stop();
    QByteArray data;
    for (const QNetworkCookie& cookie : FCookies) {
        const QByteArray line = cookie.toRawForm(QNetworkCookie::Full);
        if (line.contains('\n') || line.contains('\r'))
            continue;
        data += line + '\n';
    }
    // Cookies hold the shop's session: the owner's alone, or the group's in
    // the folder the users of one shop login share.
    const TSharedFolder folder = FolderOf(FPath);
    if (!folder.Replace(NameOf(FPath), data, 0600)) {
        qCWarning(lcCookies) << "cannot write" << FPath << qt_error_string(folder.Valid() ? errno : folder.Error());
        return false;
    }
    FDirty = false;
    return true;
}

} // namespace vorq
