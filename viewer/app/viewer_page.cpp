#include "viewer_page.h"

#include "vorq_mbox.h"

#include <QInputDialog>

namespace vorq {

QString PageDialogCaption()
{
    return QStringLiteral("Komunikat WWW");
}

TViewerPage::TViewerPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

void TViewerPage::javaScriptAlert(const QUrl&, const QString& msg)
{
    ShowMBox(msg, {QStringLiteral("OK")}, PageDialogCaption(), vmboxIcoInfo);
}

bool TViewerPage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    return ShowMBox(msg, {QStringLiteral("OK"), QStringLiteral("Anuluj")}, PageDialogCaption(),
                    vmboxIcoAsk) == 1;
}

bool TViewerPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue,
                                   QString* result)
{
    QInputDialog box;
    box.setObjectName(QStringLiteral("PromptBox"));
    box.setWindowTitle(PageDialogCaption());
    box.setLabelText(msg);
    box.setTextValue(defaultValue);
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Anuluj"));
    *result = box.exec() == QDialog::Accepted ? box.textValue() : defaultValue;
    return true;
}

} // namespace vorq
