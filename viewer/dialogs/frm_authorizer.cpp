/*
 * Builds the frameless login dialog. A painted picture fixes the window's size, and the login and
 * password fields, OK and Cancel sit at fixed spots over it. OK accepts and Cancel rejects. Two
 * key handlers are bound to the controls: one for the edit fields handles Esc and Enter, the other
 * only Esc. Placement runs on every show, and the typed text stays in the public EditLogin and
 * EditPass fields.
 */
#include "frm_authorizer.h"

#include "dialog_keys.h"
#include "dialog_look.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace vorq {

namespace {
// Paints the 403×204 picture that later sets the dialog's size: a vertical blue gradient, a white
// bold title in a 40-pixel band near the top, and a one-pixel frame.
QPixmap LoginBackground()
{
    QPixmap picture(403, 204);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0.0, QColor(38, 84, 148));
    gradient.setColorAt(1.0, QColor(12, 36, 78));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(255, 255, 255));
    QFont font(QStringLiteral("Tahoma"), 14, QFont::Bold);
    painter.setFont(font);
    painter.drawText(QRect(0, 18, picture.width(), 40), Qt::AlignCenter, QStringLiteral("Ordana Viewer"));
    painter.setPen(QColor(120, 160, 210));
    // Shrinking the rectangle by one pixel keeps the frame's right and bottom edges inside the
    // pixmap; the full rect would draw them one pixel outside, where they would not show.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

// Gives the white bold text that stays readable on the dark picture; the caller only positions the
// label.
QLabel* WhiteBoldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Tahoma"), 8, QFont::Bold);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

// Only the base colour changes, so the fields show a near-white input area over the dark picture.
void EditBackground(QLineEdit* edit)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, QColor(249, 252, 255));
    edit->setPalette(pal);
}
} // namespace

TFrmAuthorizer::TFrmAuthorizer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAuthorizer"));
    setWindowTitle(QStringLiteral("Autoryzacja"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    ImgBackground = new QLabel(this);
    ImgBackground->setObjectName(QStringLiteral("ImgBackground"));
    ImgBackground->setPixmap(LoginBackground());
    ImgBackground->move(0, 0);
    ImgBackground->adjustSize();
    // The window takes exactly the picture's size, so every fixed coordinate below must stay
    // within 403×204.
    setFixedSize(ImgBackground->size());

    LblLogin = WhiteBoldLabel(QStringLiteral("Login"), this);
    LblLogin->setObjectName(QStringLiteral("LblLogin"));
    LblLogin->move(94, 86);
    EditLogin = new QLineEdit(this);
    EditLogin->setObjectName(QStringLiteral("EditLogin"));
    EditLogin->setGeometry(135, 85, 154, 21);
    EditBackground(EditLogin);

    LblPass = WhiteBoldLabel(QStringLiteral("Hasło"), this);
    LblPass->setObjectName(QStringLiteral("LblPass"));
    LblPass->move(94, 113);
    EditPass = new QLineEdit(this);
    EditPass->setObjectName(QStringLiteral("EditPass"));
    EditPass->setGeometry(136, 112, 153, 21);
    EditPass->setEchoMode(QLineEdit::Password);
    EditBackground(EditPass);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(38, 168, 75, 25);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    BtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(286, 168, 75, 25);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Tab moves login, password, OK, Cancel, and focus starts in the login field.
    setTabOrder(EditLogin, EditPass);
    setTabOrder(EditPass, BtnOK);
    setTabOrder(BtnOK, BtnCancel);
    EditLogin->setFocus();

    // For the two edit fields, Esc presses Cancel. Enter in the login field moves to the password,
    // and Enter in the password moves to OK instead of accepting straight from a field. The lambda
    // returns true for the keys it has dealt with and false for the rest.
    auto* editKeys = new TDialogKeyHandler(this, [this](QWidget* control, QKeyEvent* e) {
        if (IsEscKey(e)) {
            BtnCancel->click();
            return true;
        }
        if (IsEnterKey(e)) {
            if (control == EditLogin)
                EditPass->setFocus(Qt::OtherFocusReason);
            else
                BtnOK->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    });
    editKeys->BindTo({EditLogin, EditPass});

    // The background and both buttons only need Esc; every other key returns false.
    auto* otherKeys = new TDialogKeyHandler(this, [this](QWidget*, QKeyEvent* e) {
        if (!IsEscKey(e))
            return false;
        BtnCancel->click();
        return true;
    });
    otherKeys->BindTo({ImgBackground, BtnOK, BtnCancel});
}

// Placement runs before the base class handles the show, so it is redone every time the dialog
// opens.
void TFrmAuthorizer::showEvent(QShowEvent* event)
{
    CenterOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace vorq
