/*
 * Builds the about box in code: a painted logo, a title, the web engine's version text, a
 * description, a clickable web address and an OK button. They sit at fixed coordinates on a
 * fixed-size tool window, and rows sized by their fonts can push the rows below them down. Esc on
 * the form or its button clicks OK, and a click on the address opens it with the associated
 * program. The dialog centres itself over the main form each time it is shown.
 */
#include "frm_about.h"

#include "dialog_keys.h"
#include "dialog_look.h"
#include "viewer_tools.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#include <algorithm>

namespace vorq {

namespace {
// Draws the logo text centred into a transparent pixmap the same 152 by 37 size as the label that
// shows it.
QPixmap MakerLogo()
{
    QPixmap logo(152, 37);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Book Antiqua"), 20, QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 128));
    painter.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("VORQ"));
    return logo;
}

// Turns a left-button release on the watched label into a callback and consumes it; every other
// event passes on.
class TLinkClick : public QObject {
    Q_OBJECT
public:
    TLinkClick(QObject* parent, std::function<void()> onClick) : QObject(parent), FOnClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            FOnClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> FOnClick;
};
} // namespace

QString MakerWebAddress()
{
    return QStringLiteral("https://www.vorq.pl/");
}

QString EngineDescription()
{
    // Both version strings come from Qt WebEngine's own functions, so the text follows the engine
    // the program runs with.
    return QStringLiteral("Bazuje na Qt WebEngine %1\nChromium %2")
        .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()));
}

TFrmAbout::TFrmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("Informacje o programie"));
    MakeFixedDialog(this, 468, 215);
    // Keeps the hints MakeFixedDialog set but swaps the window type for Qt::Tool.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    SetBackground(this, QColor(255, 251, 240));
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(42, 25, 152, 37);
    Image2->setPixmap(MakerLogo());

    cxLabel2 = new QLabel(QStringLiteral("Ordana Viewer v2"), this);
    cxLabel2->setObjectName(QStringLiteral("cxLabel2"));
    QFont titleFont(QStringLiteral("Book Antiqua"), 18, QFont::Bold);
    titleFont.setItalic(true);
    cxLabel2->setFont(titleFont);
    cxLabel2->move(200, 29);
    // adjustSize fits the label to its text in this font, so its bottom edge is known for the row
    // checks below.
    cxLabel2->adjustSize();

    Label1 = new QLabel(EngineDescription(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(208, 56);
    Label1->adjustSize();

    cxLabel1 = new QLabel(QStringLiteral("VORQ\nOprogramowanie dla klientów sklepu Ordana"), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setGeometry(104, 88, 249, 57);
    cxLabel1->setWordWrap(true);
    cxLabel1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Lblwww = new QLabel(MakerWebAddress(), this);
    Lblwww->setObjectName(QStringLiteral("Lblwww"));
    QFont linkFont(QStringLiteral("MS Sans Serif"), 10);
    linkFont.setUnderline(true);
    Lblwww->setFont(linkFont);
    QPalette linkPal = Lblwww->palette();
    linkPal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Lblwww->setPalette(linkPal);
    Lblwww->setCursor(Qt::PointingHandCursor);
    Lblwww->move(160, 155);
    Lblwww->adjustSize();
    // The filter is parented to the dialog, which owns and deletes it.
    Lblwww->installEventFilter(new TLinkClick(this, [this] { LblwwwClick(); }));

    // The rows keep their places unless the row above, in the fonts at hand,
    // reaches into them; then they move down just clear of it.
    Label1->move(Label1->x(), std::max(Label1->y(), cxLabel2->geometry().bottom() + 1));
    // For example, if Label1 ends at y 90, cxLabel1 moves from 88 down to 92; if Label1 ends
    // higher, cxLabel1 stays at 88.
    cxLabel1->move(cxLabel1->x(), std::max(cxLabel1->y(), Label1->geometry().bottom() + 2));

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(180, 177, 75, 25);
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Esc is answered by clicking OK, so it accepts exactly as the button does; any other key is
    // left to its control.
    auto* keys = new TDialogKeyHandler(this, [this](QWidget*, QKeyEvent* e) {
        if (!IsEscKey(e))
            return false;
        BtnOK->click();
        return true;
    });
    // Both the form and the button are bound, so Esc works whichever of them has the focus.
    keys->BindTo({this, BtnOK});
}

void TFrmAbout::LblwwwClick()
{
    ShellOpen(MakerWebAddress());
}

void TFrmAbout::showEvent(QShowEvent* event)
{
    // Done on every show, so the dialog follows the main form's current position.
    CenterOverMainForm(this);
    QDialog::showEvent(event);
}

} // namespace vorq

#include "frm_about.moc"
