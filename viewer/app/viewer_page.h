#pragma once
// The browser page: the page's alert, confirm and prompt are answered by the
// suite's own boxes, captioned "Komunikat WWW", with the page's texts shown as
// plain text; from a page's second box on, the box offers to block the
// page's further boxes. Navigation goes to http and https addresses only; a
// window the page opens is loaded in this page instead; the page's console
// lines go to the logging category "js" (off unless asked for) without the
// queries of the addresses in them; a page refused for its certificate shows
// a page of the viewer's own that names the host alone.

#include <QSet>
#include <QString>
#include <QWebEnginePage>

namespace vorq {

class TViewerPage : public QWebEnginePage {
    Q_OBJECT
public:
    TViewerPage(QWebEngineProfile* profile, QObject* parent);

    // Whether the page's boxes from this origin are blocked for the run.
    bool DialogsBlocked(const QUrl& origin) const;
    // Whether one of the page's boxes is open: the engine waits in its call
    // until the box returns, so the page must not go before it.
    bool BoxOpen() const { return FBoxesOpen > 0; }

signals:
    // A navigation refused for its scheme.
    void NavigationRefused(const QUrl& url);
    // The page's last open box returned; emitted from within the engine's
    // call, so a receiver that ends the page connects queued.
    void BoxesClosed();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    // The buttons of a box of the page: the given ones, and from the
    // origin's second box on the blocking one.
    QStringList DialogButtons(const QUrl& origin, QStringList buttons);
    // True when the answer was the blocking button; the origin is then blocked.
    bool BlockChosen(const QUrl& origin, const QStringList& buttons, int answer);
    void ShowCertificateRefusal();
    // Counts one open box of the page for its scope.
    class TBoxScope;

    int FBoxesOpen = 0;

    QHash<QString, int> FDialogsShown;
    QSet<QString> FBlockedOrigins;
    QString FRefusedCertificateHost;
    QSet<QString> FRefusedSchemesLogged;
};

QString PageDialogCaption();
// The question asked before a page with a leave handler goes.
QString PageLeaveQuestion();
// The caption of the button that blocks a page's further boxes.
QString BlockPageDialogsCaption();

} // namespace vorq
