#pragma once
// The browser page: the page's alert, confirm and prompt are answered by the
// suite's own boxes, captioned "Komunikat WWW".

#include <QWebEnginePage>

namespace vorq {

class TViewerPage : public QWebEnginePage {
    Q_OBJECT
public:
    TViewerPage(QWebEngineProfile* profile, QObject* parent);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
};

QString PageDialogCaption();

} // namespace vorq
