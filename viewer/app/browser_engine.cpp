#include "browser_engine.h"

#include "app_config.h"
#include "cookie_file.h"
#include "process_list.h"
#include "request_filter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <algorithm>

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

bool PatternMatches(QStringView pattern, QStringView category)
{
    const bool head = pattern.startsWith(QLatin1Char('*'));
    const bool tail = pattern.size() > 1 && pattern.endsWith(QLatin1Char('*'));
    if (head && pattern.size() == 1)
        return true;
    const QStringView core = pattern.mid(head ? 1 : 0, pattern.size() - (head ? 1 : 0) - (tail ? 1 : 0));
    if (head && tail)
        return category.contains(core);
    if (head)
        return category.endsWith(core);
    if (tail)
        return category.startsWith(core);
    return category == core;
}

QtMessageHandler gPreviousHandler = nullptr;
QString gLoggingRules;

// The program the engine starts for its processes in place of its own, which
// sets their standard error aside: beside the viewer (the build tree), else
// where the package installs it, found from the viewer's folder. Empty when
// there is none.
QString EngineProcessHelper()
{
    const QString folder = QFileInfo(CurrentExecutablePath()).absolutePath() + QLatin1Char('/');
    for (const QString& path : {folder + QStringLiteral("ordaview-engine-process"),
                                QDir::cleanPath(folder + QStringLiteral(VORQ_ENGINE_HELPER))}) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QString();
}

const char* LevelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    default: return "critical";
    }
}

// The engine's start-up notes, which it writes in Qt's default category:
// they belong to the engine's context ("qt.webenginecontext").
bool IsEngineNote(const QMessageLogContext& context, const QString& message)
{
    if (context.category && qstrcmp(context.category, "default") != 0)
        return false;
    static const QStringList notes{QStringLiteral("Sandboxing disabled by user."),
                                   QStringLiteral("WebEngineContext used before QtWebEngineCore::initialize()"),
                                   QStringLiteral("Qt WebEngine seems to be initialized from a plugin.")};
    return std::any_of(notes.begin(), notes.end(),
                       [&message](const QString& note) { return message.startsWith(note); });
}

void ScrubbingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && IsEngineNote(context, message) &&
        !LoggingRuleVerdict(gLoggingRules, QStringLiteral("qt.webenginecontext"), QLatin1String(LevelName(type)))
             .value_or(false))
        return;
    gPreviousHandler(type, context, WithoutAddressQueries(message));
}
} // namespace

std::optional<bool> LoggingRuleVerdict(const QString& rules, const QString& category, const QString& level)
{
    static const QStringList levels{QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("warning"),
                                    QStringLiteral("critical")};
    std::optional<bool> verdict;
    const QStringList items = QString(rules).replace(QLatin1Char(';'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        QString pattern = item.left(eq).trimmed();
        const QString value = item.mid(eq + 1).trimmed();
        if (value != QLatin1String("true") && value != QLatin1String("false"))
            continue;
        const qsizetype dot = pattern.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && levels.contains(pattern.mid(dot + 1))) {
            if (pattern.mid(dot + 1) != level)
                continue;
            pattern.truncate(dot);
        }
        if (PatternMatches(pattern, category))
            verdict = value == QLatin1String("true");
    }
    return verdict;
}

QString WithoutAddressQueries(const QString& text)
{
    if (!text.contains(QLatin1Char('?')) && !text.contains(QLatin1Char('#')))
        return text;
    static const QRegularExpression address(QStringLiteral(R"((\b(?:https?|wss?|ftp)://[^\s'"<>?#]*)[?#][^\s'"<>]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString result = text;
    result.replace(address, QStringLiteral("\\1?…"));
    return result;
}

void PrepareBrowserEngine()
{
    AddChromiumFlag("--lang=en-US");
    // The engine's start-up report and the pages' console lines stay out of
    // the program's output; QT_LOGGING_RULES, read after these rules, can
    // turn them on again.
    QLoggingCategory::setFilterRules(QStringLiteral(
        "qt.webenginecontext.info=false\njs=false\nvorq.viewer.page.info=false\nvorq.viewer.requests.info=false"));
    gLoggingRules = qEnvironmentVariable("QT_LOGGING_RULES");
    // The engine's widgets share one OpenGL context; set before the
    // application object exists, it spares the engine's warning about it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's own lines do not go through Qt's logging: the rules decide
    // whether they are asked for.
    const std::optional<bool> chromium =
        LoggingRuleVerdict(gLoggingRules, QStringLiteral("qt.webengine.chromium"), QStringLiteral("warning"));
    if (!chromium.value_or(false)) {
        AddChromiumFlag("--log-level=3");
        // What the engine's processes write past its logging (a page's
        // out-of-memory report, the resource loader's notes) goes to
        // /dev/null: they are started through a program that sets their
        // standard error aside. The viewer's own descriptor 2 stays as it
        // is, so its lines, a crash's cause and a sanitizer's report reach it.
        const QString helper = EngineProcessHelper();
        if (helper.isEmpty())
            qWarning("ordaview: ordaview-engine-process not found; the engine's processes keep the standard error");
        else if (!qEnvironmentVariableIsSet("QTWEBENGINEPROCESS_PATH"))
            qputenv("QTWEBENGINEPROCESS_PATH", QFile::encodeName(helper));
    }
    if (RunningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!gPreviousHandler)
        gPreviousHandler = qInstallMessageHandler(ScrubbingHandler);
}

QString ViewerCookieFolder()
{
    return QFileInfo(TAppConfig::ConfigFileName()).absolutePath() + QLatin1Char('/');
}

QString ViewerCookieFile()
{
    return ViewerCookieFolder() + QStringLiteral("cookies.txt");
}

QWebEngineProfile* CreateViewerProfile(QObject* parent)
{
    // Off the record: the auto-login address carries the sealed login, and
    // nothing that could hold it (cache keys, icon and history databases)
    // reaches the disk.
    auto* profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setHttpAcceptLanguage(QStringLiteral("en-US"));
    QWebEngineSettings* settings = profile->settings();
    // Pages reach no program of the desktop and open no windows of their own.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    profile->setUrlRequestInterceptor(new TViewerRequestFilter(profile));
    auto* cookies = new TCookieFile(ViewerCookieFile(), profile->cookieStore(), profile);
    cookies->setObjectName(QStringLiteral("ViewerCookies"));
    return profile;
}

TCookieFile* ViewerCookies(QWebEngineProfile* profile)
{
    return profile ? profile->findChild<TCookieFile*>(QStringLiteral("ViewerCookies"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

} // namespace vorq
