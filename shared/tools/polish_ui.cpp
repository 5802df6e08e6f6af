/*
 * Gives Qt's standard dialogs and message-box buttons Polish texts. One call loads Qt's own Polish
 * translation file into the application. The others write Polish captions straight onto a message
 * box's standard buttons. ShowPolishMessageBox builds a box, sets its default button and captions
 * it through SetPolishButtonCaptions, which looks up each button in PolishButtonCaption; it then
 * runs the box modally.
 */
#include "polish_ui.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTranslator>

namespace vorq {

namespace {
Q_LOGGING_CATEGORY(lcPolishUi, "vorq.ui")
}

bool InstallPolishQtTranslations(QCoreApplication& application)
{
    // Parenting the translator to the application keeps it alive as long as the application. On a
    // failed load it is deleted at once instead of lingering as an unused child.
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_pl"), folder)) {
        qCWarning(lcPolishUi) << "Qt's Polish translations not found in" << folder;
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

QString PolishButtonCaption(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes: return QStringLiteral("Tak");
    case QMessageBox::No: return QStringLiteral("Nie");
    case QMessageBox::Ok: return QStringLiteral("OK");
    case QMessageBox::Cancel: return QStringLiteral("Anuluj");
    case QMessageBox::Close: return QStringLiteral("Zamknij");
    case QMessageBox::Abort: return QStringLiteral("Przerwij");
    case QMessageBox::Retry: return QStringLiteral("Ponów");
    case QMessageBox::Ignore: return QStringLiteral("Ignoruj");
    case QMessageBox::YesToAll: return QStringLiteral("Tak dla wszystkich");
    case QMessageBox::NoToAll: return QStringLiteral("Nie dla wszystkich");
    case QMessageBox::Save: return QStringLiteral("Zapisz");
    case QMessageBox::Help: return QStringLiteral("Pomoc");
    // Any other standard button (Apply, Discard and so on) maps to an empty text, which
    // SetPolishButtonCaptions reads as "keep the current caption".
    default: return QString();
    }
}

void SetPolishButtonCaptions(QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons()) {
        // A custom button maps to NoButton, so it gets an empty caption and keeps its own text.
        const QString caption = PolishButtonCaption(box.standardButton(button));
        if (!caption.isEmpty())
            button->setText(caption);
    }
}

QMessageBox::StandardButton ShowPolishMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                 const QString& text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // NoButton means no default is set here, so the box's own choice stands.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    SetPolishButtonCaptions(box);
    box.exec();
    // Maps the pressed button back to its enum; a custom button yields NoButton.
    return box.standardButton(box.clickedButton());
}

} // namespace vorq
