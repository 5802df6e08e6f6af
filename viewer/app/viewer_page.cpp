/*
 * Restricts a page to web addresses, shows the page's JavaScript boxes in Polish and logs its
 * console output. Navigations and popups outside http and https are refused and reported through
 * NavigationRefused, apart from a few inline documents. Every certificate error is rejected; when
 * it concerns the requested host and the load then fails, the viewer's own refusal page replaces
 * the result. The host is kept between the certificateError and loadFinished signals and cleared
 * at each load start. From the second box of an origin on, a block button is added; once chosen,
 * that origin gets no more boxes. TBoxScope counts the boxes waiting in the engine's calls and
 * emits BoxesClosed when the last one returns.
 */
#include "viewer_page.h"

#include "vorq_box_placement.h"
#include "vorq_mbox.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>

#include "browser_engine.h"

namespace vorq {

namespace {
Q_LOGGING_CATEGORY(lcPageConsole, "js")
Q_LOGGING_CATEGORY(lcPage, "vorq.viewer.page")

QString OriginKey(const QUrl& origin)
{
    return origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

bool IsWebScheme(const QUrl& url)
{
    // Any other scheme, such as file, ftp or qrc, is not a web address here.
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}
} // namespace

QString PageDialogCaption()
{
    return QStringLiteral("Komunikat WWW");
}

QString PageLeaveQuestion()
{
    return QStringLiteral("Czy na pewno chcesz opuścić tę stronę? Wprowadzone zmiany mogą nie zostać zapisane.");
}

QString BlockPageDialogsCaption()
{
    // The block button is recognised by this exact text in BlockChosen and javaScriptPrompt, so it
    // must differ from every other button's caption.
    return QStringLiteral("Blokuj kolejne komunikaty tej strony");
}

TViewerPage::TViewerPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent)
{
    // A window the page opens is loaded here, through the same scheme check.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl url = request.requestedUrl();
        if (IsWebScheme(url))
            load(url);
        else
            emit NavigationRefused(url);
    });
    connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
        // Every certificate error is rejected whatever its kind; the user is never offered an
        // exception.
        error.rejectCertificate();
        // The page's own address: its load fails and the refusal
        // takes the place of the engine's error page.
        if (error.url().host() == requestedUrl().host())
            FRefusedCertificateHost = error.url().host();
        qCWarning(lcPage) << "certificate refused for" << error.url().host() << error.description();
    });
    // Cleared at each load start, so a refusal from an earlier load cannot put the refusal page
    // over a later one.
    connect(this, &QWebEnginePage::loadStarted, this, [this] { FRefusedCertificateHost.clear(); });
    // The per-scheme log record lasts for one address: after the URL changes, the first refusal of
    // each scheme is logged again.
    connect(this, &QWebEnginePage::urlChanged, this, [this] { FRefusedSchemesLogged.clear(); });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Only a failed load after a refused certificate for the requested host gets the refusal
        // page. Clearing the host either way keeps the next loadFinished, that of the refusal page
        // included, from repeating it.
        if (!ok && !FRefusedCertificateHost.isEmpty())
            ShowCertificateRefusal();
        FRefusedCertificateHost.clear();
    });
}

void TViewerPage::ShowCertificateRefusal()
{
    // Escaped before it goes into the markup, so that a host name cannot add tags to the page.
    const QString host = FRefusedCertificateHost.toHtmlEscaped();
    setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                           "<title>Błąd certyfikatu</title></head><body>"
                           "<h2>Nie można bezpiecznie połączyć się z serwerem</h2>"
                           "<p>Certyfikat serwera <b>%1</b> nie został przyjęty, "
                           "więc strona nie została otwarta.</p></body></html>")
                .arg(host));
}

bool TViewerPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Web addresses pass in every frame and for every navigation type, without a log line.
    if (IsWebScheme(url))
        return true;
    const QString scheme = url.scheme();
    // The page's own frames may hold inline documents; the main frame shows
    // the viewer's own pages (the empty page, the certificate refusal).
    const bool inlineDocument =
        scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
    // In the main frame only about:blank and a typed data: address pass; a data: link the page
    // itself follows there is refused. Subframes may show any about:, data: or blob: document.
    if (inlineDocument &&
        (!isMainFrame || url == QUrl(QStringLiteral("about:blank")) ||
         (scheme == QLatin1String("data") && type == NavigationTypeTyped)))
        return true;
    // One line per scheme and page: a page's many links of one scheme (or
    // the engine's own retries) do not flood the output.
    if (!FRefusedSchemesLogged.contains(scheme)) {
        FRefusedSchemesLogged.insert(scheme);
        qCInfo(lcPage) << "navigation refused, scheme" << scheme;
    }
    // Every refused navigation is reported, even when its scheme has already been logged; only the
    // log line is limited.
    emit NavigationRefused(url);
    return false;
}

bool TViewerPage::DialogsBlocked(const QUrl& origin) const
{
    return FBlockedOrigins.contains(OriginKey(origin));
}

QStringList TViewerPage::DialogButtons(const QUrl& origin, QStringList buttons)
{
    // The count grows with each call. An origin's first box has only its own buttons, and each
    // later box has the block button appended last; for example, an alert's second box has OK,
    // then the block button.
    if (++FDialogsShown[OriginKey(origin)] > 1)
        buttons << BlockPageDialogsCaption();
    return buttons;
}

bool TViewerPage::BlockChosen(const QUrl& origin, const QStringList& buttons, int answer)
{
    // The answer is 1-based over the buttons. With OK, Anuluj and the block button, an answer of 3
    // blocks the origin, while 1, 2, 0 or 4 do not.
    if (answer < 1 || answer > buttons.size() || buttons.at(answer - 1) != BlockPageDialogsCaption())
        return false;
    FBlockedOrigins.insert(OriginKey(origin));
    return true;
}

// A box opened while another still waits raises the count, so BoxesClosed comes only when the last
// open box returns.
class TViewerPage::TBoxScope {
public:
    explicit TBoxScope(TViewerPage& page) : FPage(page) { ++FPage.FBoxesOpen; }
    ~TBoxScope()
    {
        if (--FPage.FBoxesOpen == 0)
            emit FPage.BoxesClosed();
    }
    // Not copyable, so each scope lowers the count exactly once.
    TBoxScope(const TBoxScope&) = delete;
    TBoxScope& operator=(const TBoxScope&) = delete;

private:
    TViewerPage& FPage;
};

void TViewerPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    // A blocked origin gets no box and no count, and the alert returns at once.
    if (DialogsBlocked(securityOrigin))
        return;
    const TBoxScope scope(*this);
    const QStringList buttons = DialogButtons(securityOrigin, {QStringLiteral("OK")});
    BlockChosen(securityOrigin, buttons, ShowMBox(msg, buttons, PageDialogCaption(), vmboxIcoInfo));
}

bool TViewerPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& text)
{
    // A blocked origin's confirm answers false, as if it were cancelled.
    if (DialogsBlocked(securityOrigin))
        return false;
    // The engine asks before a page with a leave handler goes (reload,
    // another address) in its own English words; the viewer speaks Polish.
    static const char* const leaveQuestion =
        "Are you sure you want to leave this page? Changes that you made may not be saved.";
    const QString msg =
        text == QLatin1String(leaveQuestion) || text == QCoreApplication::translate("QWebEnginePage", leaveQuestion)
        ? PageLeaveQuestion()
        : text;
    const QStringList buttons = DialogButtons(securityOrigin, {QStringLiteral("OK"), QStringLiteral("Anuluj")});
    const TBoxScope scope(*this);
    const int answer = ShowMBox(msg, buttons, PageDialogCaption(), vmboxIcoAsk);
    // Choosing the block button records the block and counts as a cancel; otherwise only answer 1,
    // OK, confirms.
    return !BlockChosen(securityOrigin, buttons, answer) && answer == 1;
}

bool TViewerPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                   QString* result)
{
    // A blocked origin's prompt returns false and leaves result unset.
    if (DialogsBlocked(securityOrigin))
        return false;
    const TBoxScope scope(*this);
    QInputDialog box;
    box.setObjectName(QStringLiteral("PromptBox"));
    box.setWindowTitle(PageDialogCaption());
    box.setLabelText(msg);
    box.setTextValue(defaultValue);
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Anuluj"));
    // The page's text is shown as it is, never as markup.
    // A long text wraps, and the box fits the screen it opens on.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    box.setMaximumWidth(BoxWidthLimit());
    bool blocked = false;
    // Called with no buttons only to count this prompt and to learn whether the block button is
    // due.
    if (DialogButtons(securityOrigin, {}).contains(BlockPageDialogsCaption())) {
        // Without a button box, no block button is added and the prompt runs as usual.
        if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
            QPushButton* block = buttons->addButton(BlockPageDialogsCaption(), QDialogButtonBox::DestructiveRole);
            // Capturing box and blocked by reference holds because both live until exec returns.
            // Since the block button rejects the box, the flag tells a block from a cancel.
            connect(block, &QPushButton::clicked, &box, [&] {
                blocked = true;
                box.reject();
            });
        }
    }
    const bool accepted = box.exec() == QDialog::Accepted;
    if (blocked) {
        FBlockedOrigins.insert(OriginKey(securityOrigin));
        return false;
    }
    *result = accepted ? box.textValue() : defaultValue;
    return true;
}

void TViewerPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                           const QString& sourceID)
{
    // The source and line number are prefixed, and the whole line passes through
    // WithoutAddressQueries before it is logged.
    const QString line = WithoutAddressQueries(QStringLiteral("%1:%2: %3").arg(sourceID).arg(lineNumber).arg(message));
    switch (level) {
    // Each console level goes to the js category at a matching level: info, warning, critical;
    // noquote keeps the text unquoted.
    case InfoMessageLevel: qCInfo(lcPageConsole).noquote() << line; break;
    case WarningMessageLevel: qCWarning(lcPageConsole).noquote() << line; break;
    case ErrorMessageLevel: qCCritical(lcPageConsole).noquote() << line; break;
    }
}

} // namespace vorq
