/*
 * Shows this computer's authorization code, read from the global settings when the dialog is
 * built. The code sits in a one-line, read-only text edit, next to a button that copies it to the
 * clipboard. Close accepts, and Esc from any bound widget rejects. The copy button and the
 * explanatory label take their size from the current font metrics, so their text fits, and
 * placement over the main form is redone on every show.
 */
#include "frm_show_code.h"

#include "app_config.h"
#include "dialog_keys.h"
#include "dialog_look.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <algorithm>

namespace vorq {

TFrmShowCode::TFrmShowCode(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmShowCode"));
    setWindowTitle(QStringLiteral("Kod autoryzacyjny"));
    MakeFixedDialog(this, 500, 197);
    SetBackground(this, DialogBackground());
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    EditAuthserial = new QTextEdit(this);
    EditAuthserial->setObjectName(QStringLiteral("EditAuthserial"));
    // A 20-pixel height, no wrapping, no scroll bars and a one-pixel document margin make the text
    // edit look like a single-line field.
    EditAuthserial->setGeometry(16, 32, 305, 20);
    EditAuthserial->setReadOnly(true);
    EditAuthserial->setAcceptRichText(false);
    EditAuthserial->setLineWrapMode(QTextEdit::NoWrap);
    EditAuthserial->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditAuthserial->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditAuthserial->document()->setDocumentMargin(1);
    QPalette editPal = EditAuthserial->palette();
    editPal.setColor(QPalette::Base, QColor(244, 250, 255));
    EditAuthserial->setPalette(editPal);

    BtnCopyToClipboard = new QPushButton(QStringLiteral("Kopiuj kod do schowka"), this);
    BtnCopyToClipboard->setObjectName(QStringLiteral("BtnCopyToClipboard"));
    // Its place, widened to the left when the caption needs more in the font at hand.
    constexpr int copyRight = 344 + 129;
    // The right edge stays at 473 and only the left edge moves. For a caption measuring 140
    // pixels, the width is max(129, 156) = 156, so the button starts at 317 instead of 344; the 16
    // pixels leave room for the button's padding.
    const int copyWidth =
        std::max(129, BtnCopyToClipboard->fontMetrics().horizontalAdvance(BtnCopyToClipboard->text()) + 16);
    BtnCopyToClipboard->setGeometry(copyRight - copyWidth, 35, copyWidth, 20);
    QPalette buttonPal = BtnCopyToClipboard->palette();
    buttonPal.setColor(QPalette::Button, buttonPal.color(QPalette::ToolTipBase));
    BtnCopyToClipboard->setPalette(buttonPal);
    connect(BtnCopyToClipboard, &QPushButton::clicked, this, &TFrmShowCode::BtnCopyToClipboardClick);

    cxLabel1 = new QLabel(QStringLiteral("Kod autoryzacyjny jest przypisany do komputera na którym został "
                                         "uruchomiony program. Jeśli uruchamiasz ten program po raz pierwszy - "
                                         "musisz przesłać kod do swojego dostawcy."),
                          this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    // Three lines in this system's fonts.
    cxLabel1->setGeometry(32, 96, 441, 3 * cxLabel1->fontMetrics().lineSpacing() + 2);
    cxLabel1->setWordWrap(true);

    BtnClose = new QPushButton(QStringLiteral("Zamknij"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setGeometry(398, 152, 75, 25);
    BtnClose->setDefault(true);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(EditAuthserial, BtnCopyToClipboard);
    setTabOrder(BtnCopyToClipboard, BtnClose);

    // Esc calls reject directly, while Close accepts, so the result tells which of the two ended
    // the dialog.
    auto* keys = new TDialogKeyHandler(this, [this](QWidget*, QKeyEvent* e) {
        if (!IsEscKey(e))
            return false;
        reject();
        return true;
    });
    keys->BindTo({this, EditAuthserial, BtnCopyToClipboard, cxLabel1, BtnClose});

    // The code of this computer, from the settings.
    EditAuthserial->clear();
    // Without a settings object the field stays empty. The right alignment is applied after the
    // text, so it affects the filled paragraph.
    if (AppConfig)
        EditAuthserial->setPlainText(AppConfig->AuthSerial);
    EditAuthserial->setAlignment(Qt::AlignRight);
}

void TFrmShowCode::BtnCopyToClipboardClick()
{
    // The text edit can return line breaks. CR LF pairs go first, so no lone CR is left behind;
    // then paragraph separators and bare LFs are removed, so the clipboard gets the code as one
    // unbroken line.
    QString code = EditAuthserial->toPlainText();
    code.remove(QStringLiteral("\r\n"));
    code.remove(QChar::ParagraphSeparator);
    code.remove(QLatin1Char('\n'));
    QApplication::clipboard()->setText(code);
}

void TFrmShowCode::showEvent(QShowEvent* event)
{
    CenterOverMainForm(this);
    QDialog::showEvent(event);
}

} // namespace vorq
