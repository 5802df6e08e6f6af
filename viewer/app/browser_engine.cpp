#include "browser_engine.h"

#include "platform/system/quit_signals.h"
#include "viewer/core/app_config.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineProfile>

namespace vorq {

namespace {
void AddChromiumFlag(const QByteArray& flag)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> present = flags.split(' ');
    const QByteArray name = flag.left(flag.indexOf('=') < 0 ? flag.size() : flag.indexOf('='));
    for (const QByteArray& item : present) {
        if (item == flag || item.startsWith(name + '='))
            return;
    }
    if (!flags.isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + flag);
}
} // namespace

void PrepareBrowserEngine()
{
    AddChromiumFlag("--single-process");
    AddChromiumFlag("--lang=en-US");
    if (RunningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QString ViewerCookieFolder()
{
    return QFileInfo(TAppConfig::ConfigFileName()).absolutePath() + QLatin1Char('/');
}

QWebEngineProfile* CreateViewerProfile(QObject* parent)
{
    auto* profile = new QWebEngineProfile(QStringLiteral("OrdanaViewer"), parent);
    profile->setPersistentStoragePath(ViewerCookieFolder());
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpAcceptLanguage(QStringLiteral("en-US"));
    return profile;
}

} // namespace vorq
