#include "browser_engine.h"

#include "process_list.h"
#include "app_config.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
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
// True when the user's logging rules name the engine's categories.
bool UserAsksForEngineLogging()
{
    return qEnvironmentVariable("QT_LOGGING_RULES").contains(QLatin1String("qt.webengine"));
}
} // namespace

void PrepareBrowserEngine()
{
    AddChromiumFlag("--single-process");
    AddChromiumFlag("--lang=en-US");
    // The engine's start-up report and Chromium's own error lines stay out of
    // the program's output; QT_LOGGING_RULES, read after these rules, can
    // turn the report on again, and naming the engine there brings
    // Chromium's lines back too.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (!UserAsksForEngineLogging())
        AddChromiumFlag("--log-level=3");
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
