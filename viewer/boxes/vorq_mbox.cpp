/*
 * Builds the message box. Setup creates the numbered buttons, sets the text, the colours, the
 * window kind and the icon from the flags, and starts the optional count-down. Arrange wraps the
 * text to the screen, measures the lines and captions, lets ArrangeMBoxLayout compute the
 * geometry, then places the box. ShowMBox calls Setup, Arrange and exec in that order and returns
 * the stored button number. Escape, the close button and the count-down end the box through reject
 * with no button number. While vmboxNoEscExit is set, done refuses such a close.
 */
#include "vorq_mbox.h"

#include "vorq_box_placement.h"
#include "vorq_mbox_layout.h"
#include "vorq_pbox.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace vorq {

namespace {
constexpr int kIconSize = 32;
constexpr int kButtonHeight = 25;

// CRLF is replaced before lone CR so that it becomes one break rather than two. For example,
// "a\r\nb\rc" yields a, b and c.
QStringList SplitLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}
} // namespace

// The measure falls back to the shared default, so every later measurement has an object to call.
TVorqMBox::TVorqMBox(QWidget* owner, const TVorqTextMeasure* measure)
    : QDialog(owner), FMeasure(measure ? measure : &TVorqTextMeasure::Default())
{
    FPanel = new QFrame(this);
    FPanel->setFrameShape(QFrame::Box);
    FPanel->setFrameShadow(QFrame::Plain);
    FPanel->setLineWidth(1);
    FLabel = new QLabel(FPanel);
    FLabel->setTextFormat(Qt::PlainText);
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FImage = new QLabel(FPanel);
    FImage->resize(kIconSize, kIconSize);
    FTimer = new QTimer(this);
    connect(FTimer, &QTimer::timeout, this, &TVorqMBox::TimerTick);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
}

TVorqMBox::~TVorqMBox() = default;

void TVorqMBox::Setup(const QString& text, const QString& title, int timeOut, TVorqMBoxFlagi flags,
                      const QStringList& captions)
{
    int number = 0;
    for (const QString& caption : captions) {
        ++number;
        auto* button = new QPushButton(caption, this);
        // Buttons are numbered from 1 in caption order. The number is both part of the object name
        // and the result, which leaves 0 to mean that no button was pressed.
        button->setObjectName(QStringLiteral("Button%1").arg(number));
        button->setFixedHeight(kButtonHeight);
        // The filter lets Escape pressed while a button has focus end the box, just as Escape on
        // the dialog does.
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, number] { ButtonClicked(number); });
        FButtonsList.append(button);
    }
    setWindowTitle(title);
    FOrygTitle = title;
    // Splitting and rejoining only turns every line break into LF, which TextLines and
    // WrapToScreen split on.
    FLabel->setText(SplitLines(text).join(QLatin1Char('\n')));
    FFlagi = flags;

    if (FFlagi.testFlag(vmboxCenter))
        FLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Unless normal colours are requested, the panel takes the palette's tooltip colours. Autofill
    // is needed for the panel to paint that background.
    if (!FFlagi.testFlag(vmboxColorNormal)) {
        QPalette pal = FPanel->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
        FPanel->setPalette(pal);
        FPanel->setAutoFillBackground(true);
    }
    if (FFlagi.testFlag(vmboxToolFrame))
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    ApplyIcon();

    // timeOut is in seconds and is ticked once per second. Zero or a negative value means no
    // count-down.
    if (timeOut > 0) {
        FTimeOut = timeOut;
        FTimer->start(1000);
    }
}

void TVorqMBox::ApplyIcon()
{
    static const struct {
        TVorqMBoxFlag flag;
        QStyle::StandardPixmap pixmap;
    } kIcons[] = {
        {vmboxIcoAsk, QStyle::SP_MessageBoxQuestion},    {vmboxIcoInfo, QStyle::SP_MessageBoxInformation},
        {vmboxIcoWorning, QStyle::SP_MessageBoxWarning}, {vmboxIcoError, QStyle::SP_MessageBoxCritical},
        {vmboxIcoWinLogo, QStyle::SP_DesktopIcon},       {vmboxIcoApp, QStyle::SP_ComputerIcon},
    };
    // Only the first flagged entry in table order sets the icon, so flagging both Ask and Error
    // shows the question icon. The app entry prefers the application's own icon when one is set.
    for (const auto& entry : kIcons) {
        if (!FFlagi.testFlag(entry.flag))
            continue;
        QIcon icon = style()->standardIcon(entry.pixmap, nullptr, this);
        if (entry.flag == vmboxIcoApp && !QApplication::windowIcon().isNull())
            icon = QApplication::windowIcon();
        FImage->setPixmap(icon.pixmap(kIconSize, kIconSize));
        FImage->setProperty("vorqIcon", static_cast<int>(entry.flag));
        return;
    }
}

void TVorqMBox::WrapToScreen(int imageWidth)
{
    // The box's margins around the text: as ArrangeMBoxLayout lays them out.
    const int limit = BoxWidthLimit() - (imageWidth > 0 ? imageWidth + 10 : 0) - 30;
    // Worked: with a limit of 1904 and a 32-pixel icon, the text gets 1904 - 42 - 30 = 1832
    // pixels.
    QStringList lines;
    bool wrapped = false;
    for (const QString& line : TextLines()) {
        // Lines that fit are kept as they are. The label is rewritten only when at least one line
        // had to wrap.
        if (FMeasure->LineExtent(FLabel->font(), line).width() <= limit) {
            lines << line;
            continue;
        }
        // WrapTextToString joins its pieces with CR, so splitting on CR adds each piece as a line
        // of its own.
        lines << WrapTextToString(FLabel->font(), line, limit, QString(), *FMeasure).split(QLatin1Char('\r'));
        wrapped = true;
    }
    if (wrapped)
        FLabel->setText(lines.join(QLatin1Char('\n')));
}

QStringList TVorqMBox::TextLines() const
{
    return FLabel->text().split(QLatin1Char('\n'));
}

void TVorqMBox::Arrange()
{
    TVorqMBoxLayoutInput in;
    // Icon presence is read from the pixmap. When the flags chose no icon, ImageSize stays empty
    // and the layout leaves out the icon column.
    const bool hasIcon = !FImage->pixmap().isNull();
    if (hasIcon)
        in.ImageSize = FImage->size();
    // Wrapping must come before measuring, because the layout sizes the box from the wrapped
    // lines.
    WrapToScreen(hasIcon ? in.ImageSize.width() : 0);
    for (const QString& line : TextLines())
        in.LineSizes.append(FMeasure->LineExtent(FLabel->font(), line));
    for (QPushButton* button : FButtonsList)
        in.ButtonTextWidths.append(FMeasure->WindowExtent(button, button->text()).width());
    in.PanelFrame = FPanel->frameWidth();

    const TVorqMBoxLayout lay = ArrangeMBoxLayout(in);
    setFixedSize(lay.Client);
    FPanel->setGeometry(lay.Panel);
    // The layout gives the label and image rectangles relative to the panel's client area, so they
    // are shifted by the frame width into the panel's own coordinates.
    const QPoint inside(in.PanelFrame, in.PanelFrame);
    FLabel->setGeometry(lay.Label.translated(inside));
    FImage->setVisible(hasIcon);
    if (hasIcon)
        FImage->setGeometry(lay.Image.translated(inside));
    for (int i = 0; i < FButtonsList.size(); ++i)
        FButtonsList[i]->setGeometry(lay.Buttons[i]);

    // Placement follows setFixedSize so that centring uses the final size.
    PlaceBox(this, FFlagi.testFlag(vmboxPosDesktopCenter), FFlagi.testFlag(vmboxPosMainFormCenter));
    ApplyLookFeel(this);
}

void TVorqMBox::ButtonClicked(int number)
{
    // FWynik is stored before done so that the override sees a button was chosen.
    FWynik = number;
    done(number);
}

void TVorqMBox::TimerTick()
{
    // The count is clamped at zero. Worked: a timeOut of 3 shows "(2 sec)", "(1 sec)" and "(0
    // sec)", then rejects on the third tick.
    FTimeOut = std::max(0, FTimeOut - 1);
    setWindowTitle(QStringLiteral("%1 (%2 sec)").arg(FOrygTitle).arg(FTimeOut));
    if (FTimeOut == 0) {
        FTimer->stop();
        reject();
    }
}

void TVorqMBox::done(int r)
{
    // A reject by Escape, the close button or the count-down reaches this point with FWynik still
    // 0. With vmboxNoEscExit set, the box stays open while a nested box, which carries no such
    // flag, asks for a button.
    if (FWynik == 0 && FFlagi.testFlag(vmboxNoEscExit)) {
        QApplication::beep();
        ShowMBox(QStringLiteral("Musisz wybrać jeden z przycisków !!!"), {QStringLiteral("OK")},
                 QStringLiteral("Informacja"), vmboxIcoInfo);
        return;
    }
    QDialog::done(r);
}

void TVorqMBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TVorqMBox::eventFilter(QObject* watched, QEvent* event)
{
    // Escape on a button is consumed here, so the button never sees the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowMBox(const QString& text, const QStringList& buttons, const QString& title, TVorqMBoxFlagi flags, int timeOut)
{
    // The box has no owner, and its result is read after exec returns, while the box still exists.
    TVorqMBox box;
    box.Setup(text, title, timeOut, flags, buttons);
    box.Arrange();
    box.exec();
    return box.Wynik();
}

} // namespace vorq
