#include "cookie_file.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QUrl>
#include <QWebEngineCookieStore>

namespace vorq {

namespace {
Q_LOGGING_CATEGORY(lcCookies, "vorq.viewer.cookies")
constexpr int kSaveDelayMs = 1000;
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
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
    QFile file(FPath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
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
    QSaveFile file(FPath);
    // Cookies hold the shop's session: for the owner's eyes only.
    const bool ok = file.open(QIODevice::WriteOnly) &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(data) == data.size() &&
        file.commit();
    if (!ok) {
        qCWarning(lcCookies) << "cannot write" << FPath << file.errorString();
        return false;
    }
    FDirty = false;
    return true;
}

} // namespace vorq
