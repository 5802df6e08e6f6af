/*
 * Builds a progress box whose labels, progress bars and buttons are added in order to one panel
 * and stacked by Arrange. Consecutive buttons share a row and are spread evenly, while every other
 * element takes a row of its own. A long job updates elements by name through SetProgress,
 * SetProgressMinMax and SetLabel, each of which then repaints or processes events, and polls
 * Terminated, which lets through only the box's own input. A button click, Escape or the close
 * button stores a non-zero FWynik for UserStop, and the box never closes itself. ShowModalnie
 * disables the other windows until the box hides or is destroyed.
 */
#include "vorq_pbox.h"

#include "vorq_box_placement.h"
#include "vorq_dial.h"
#include "vorq_general_tools.h"
#include "vorq_mbox_layout.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace vorq {

namespace {
constexpr int kButtonHeight = 25;

QStringList CaptionLines(const QLabel* label)
{
    return label->text().split(QLatin1Char('\n'));
}

void SetCaption(QLabel* label, QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    label->setText(text);
}

bool IsButton(const QWidget* w)
{
    return qobject_cast<const QPushButton*>(w) != nullptr;
}

bool IsInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: return true;
    default: return false;
    }
}

// Drops input addressed outside one widget while installed.
class TInputGate : public QObject {
    Q_OBJECT
public:
    // The application-wide filter lives exactly as long as the gate, so a gate is meant to be a
    // scope-bound local.
    explicit TInputGate(QWidget* keep) : FKeep(keep) { qApp->installEventFilter(this); }
    ~TInputGate() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsInputEvent(event->type()))
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            return false;
        // Input aimed at non-widget objects passes through. Input aimed at widgets outside the
        // kept widget's tree is swallowed.
        return !(w == FKeep || FKeep->isAncestorOf(w));
    }

private:
    QWidget* FKeep;
};
} // namespace

TVorqPBox::TVorqPBox(QWidget* owner, const TVorqTextMeasure* measure)
    : QDialog(owner), FMeasure(measure ? measure : &TVorqTextMeasure::Default())
{
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FPanel = new QFrame(this);
    FPanel->setFrameShape(QFrame::NoFrame);
    // With AutoWidthToLabelText off, Arrange never makes the box smaller than this size. It only
    // widens it for buttons and heightens it for rows.
    resize(350, 30);
}

TVorqPBox::~TVorqPBox()
{
    // Destroying the box re-enables the windows that ShowModalnie disabled, even if the box was
    // never hidden.
    EnableDisabledWindows();
}

void TVorqPBox::resizeEvent(QResizeEvent* event)
{
    // The panel always covers the whole box.
    FPanel->setGeometry(rect());
    QDialog::resizeEvent(event);
}

QLabel* TVorqPBox::AddLabel(const QString& nazwa)
{
    auto* label = new QLabel(FPanel);
    label->setObjectName(nazwa);
    label->setTextFormat(Qt::PlainText);
    // Only x is set here, and Arrange fills in y later. Every add clears FArranged so that the
    // next show arranges again.
    label->move(FPozSpace, label->y());
    label->installEventFilter(this);
    FElementList.append(label);
    FArranged = false;
    return label;
}

QProgressBar* TVorqPBox::AddProgressBar(const QString& nazwa)
{
    auto* bar = new QProgressBar(FPanel);
    bar->setObjectName(nazwa);
    bar->move(FPozSpace, bar->y());
    bar->installEventFilter(this);
    FElementList.append(bar);
    FArranged = false;
    return bar;
}

QPushButton* TVorqPBox::AddButton(const QString& text)
{
    ++FButtonIlo;
    const int number = FButtonIlo;
    auto* button = new QPushButton(text, FPanel);
    button->setObjectName(QStringLiteral("Button%1").arg(number));
    // Because it is not auto-default, Enter does not press this button.
    button->setAutoDefault(false);
    // The button width is its caption extent plus 10 and its height is 25. Arrange spreads button
    // rows using these sizes.
    button->resize(FMeasure->WindowExtent(button, text).width() + 10, kButtonHeight);
    button->installEventFilter(this);
    // A click only records the 1-based button number. The box stays open and the job sees the
    // number through UserStop and UserStopBy.
    connect(button, &QPushButton::clicked, this, [this, number] { FWynik = number; });
    FElementList.append(button);
    FArranged = false;
    return button;
}

void TVorqPBox::AutoSizeLabel(QLabel* label)
{
    int width = 0;
    int height = 0;
    for (const QString& line : CaptionLines(label)) {
        const QSize s = FMeasure->LineExtent(label->font(), line);
        width = std::max(width, s.width());
        height += s.height();
    }
    label->resize(width, height);
}

void TVorqPBox::Arrange()
{
    const int s = FPozSpace;
    const int p = FPionSpace;
    ApplyLookFeel(this);

    int clientW = width();
    int clientH = height();

    // Labels are sized to their text, and the box width becomes the widest line plus 3 (at least
    // 20) plus side spacing, capped by the primary screen width. Worked: a widest line of 300
    // gives 303 + 20 = 323.
    if (AutoWidthToLabelText) {
        int widest = 0;
        for (QWidget* w : FElementList) {
            auto* label = qobject_cast<QLabel*>(w);
            if (!label)
                continue;
            AutoSizeLabel(label);
            for (const QString& line : CaptionLines(label))
                widest = std::max(widest, FMeasure->LineExtent(label->font(), line).width());
        }
        const int labelsW = std::max(widest + 3, 20);
        const int screenW = QGuiApplication::primaryScreen()->geometry().width();
        clientW = std::min(screenW, 2 * s + labelsW);
    }

    // Each run of consecutive buttons is one row. The box widens so that spacing fits between and
    // around the buttons, and the leftover width becomes equal gaps. Worked: width 350 and buttons
    // of 60 and 80 give a sum of 140 and a gap of round(210 / 3) = 70, so the buttons start at 70
    // and 200.
    for (int i = 0; i < FElementList.size();) {
        if (!IsButton(FElementList[i])) {
            ++i;
            continue;
        }
        int j = i;
        int sum = 0;
        while (j < FElementList.size() && IsButton(FElementList[j]))
            sum += FElementList[j++]->width();
        const int k = j - i;
        clientW = std::max(clientW, sum + (k + 1) * s);
        const int gap = NearestEven(double(clientW - sum) / (k + 1));
        int left = gap;
        for (int n = i; n < j; ++n) {
            FElementList[n]->move(left, FElementList[n]->y());
            left += FElementList[n]->width() + gap;
        }
        i = j;
    }

    // w is the width left inside the side spacing, used by bars and by labels that are not
    // auto-sized.
    const int w = clientW - 2 * s;
    for (QWidget* e : FElementList) {
        if (auto* bar = qobject_cast<QProgressBar*>(e)) {
            bar->resize(w, bar->sizeHint().height());
        } else if (auto* label = qobject_cast<QLabel*>(e); label && !AutoWidthToLabelText) {
            // A blank label spans the full width and keeps its height, or takes one font line's
            // height if it has none.
            if (label->text().trimmed().isEmpty()) {
                label->resize(w, label->height() > 0 ? label->height() : label->fontMetrics().height());
            } else {
                QString caption = label->text();
                // Line breaks are turned into CR, which the default separators include, so the
                // wrap breaks there. SetCaption then turns the CRs back into LF.
                caption.replace(QLatin1Char('\n'), QLatin1Char('\r'));
                SetCaption(label, WrapTextToString(label->font(), caption, w, QString(), *FMeasure));
                AutoSizeLabel(label);
            }
        }
    }

    int rows = 0;
    int sumH = 0;
    // A button that directly follows another button shares that button's row, so it adds neither a
    // row nor height.
    for (int i = 0; i < FElementList.size(); ++i) {
        if (i > 0 && IsButton(FElementList[i]) && IsButton(FElementList[i - 1]))
            continue;
        ++rows;
        sumH += FElementList[i]->height();
    }
    clientH = std::max(clientH, p * (rows + 1) + sumH);

    // Leftover height is split equally above, between and below the rows. Worked: height 100 and
    // rows of 20 and 23 give round(57 / 3) = 19, so the tops are 19 and 58.
    const int gapV = NearestEven(double(clientH - sumH) / (rows + 1));
    int y = 0;
    for (int i = 0; i < FElementList.size(); ++i) {
        QWidget* e = FElementList[i];
        if (i > 0 && IsButton(e) && IsButton(FElementList[i - 1])) {
            // Later buttons in a run take the top of the button before them.
            e->move(e->x(), FElementList[i - 1]->y());
            continue;
        }
        e->move(e->x(), y + gapV);
        y += e->height() + gapV;
    }
    if (FElementList.size() == 1)
        clientH += 3;

    resize(clientW, clientH);
    // Placement follows the resize so that centring uses the final size. FArranged then stops
    // showEvent from arranging again.
    PlaceBox(this, FFlagi.testFlag(vpboxPosDesktopCenter), FFlagi.testFlag(vpboxPosMainFormCenter));
    FArranged = true;
}

void TVorqPBox::ShowModalnie()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only windows that are visible and enabled now are recorded, so windows already disabled
        // stay disabled afterwards.
        if (w != this && w->isWindow() && w->isVisible() && w->isEnabled()) {
            w->setEnabled(false);
            FDisWindowsList.append(w);
        }
    }
    show();
}

void TVorqPBox::EnableDisabledWindows()
{
    // QPointer turns a window destroyed in the meantime into null, and such a window is skipped.
    for (const QPointer<QWidget>& w : FDisWindowsList) {
        if (w)
            w->setEnabled(true);
    }
    FDisWindowsList.clear();
}

template <typename T> T* TVorqPBox::Find(const QString& naz) const
{
    for (QWidget* e : FElementList) {
        // An empty name matches the first element of type T. A given name matches the first
        // element with that name and gives null if that element is of another type.
        if (naz.isEmpty()) {
            if (auto* hit = qobject_cast<T*>(e))
                return hit;
        } else if (e->objectName() == naz) {
            return qobject_cast<T*>(e);
        }
    }
    return nullptr;
}

void TVorqPBox::AfterUpdate()
{
    // With vpboxNoMessageProc the box is repainted directly without running the event loop, so
    // clicks wait until Terminated processes events.
    if (FFlagi.testFlag(vpboxNoMessageProc))
        repaint();
    else
        QCoreApplication::processEvents();
}

void TVorqPBox::SetProgress(int pos, const QString& naz)
{
    if (auto* bar = Find<QProgressBar>(naz))
        bar->setValue(pos);
    AfterUpdate();
}

void TVorqPBox::SetProgressMinMax(int mi, int ma, const QString& naz)
{
    if (auto* bar = Find<QProgressBar>(naz)) {
        if (bar->maximum() < mi)
            bar->setMaximum(mi);
        bar->setMinimum(mi);
        bar->setMaximum(ma);
    }
    AfterUpdate();
}

void TVorqPBox::SetLabel(const QString& txt, const QString& naz)
{
    if (auto* label = Find<QLabel>(naz))
        SetCaption(label, txt);
    AfterUpdate();
}

void TVorqPBox::SetFlagi(TVorqPBoxFlagi flags)
{
    // Identical flags return at once, so the window flags are not set again for nothing.
    if (flags == FFlagi)
        return;
    FFlagi = flags;
    if (FFlagi.testFlag(vpboxNoFrame)) {
        // The size is captured before the window flags change and restored after it.
        const QSize client = size();
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        resize(client);
        FPanel->setFrameShape(QFrame::StyledPanel);
        FPanel->setFrameShadow(QFrame::Raised);
    }
}

bool TVorqPBox::Terminated()
{
    {
        // The gate's scope ends right after processing, so the filter is already removed when
        // UserStop is read.
        TInputGate gate(this);
        QCoreApplication::processEvents();
    }
    return UserStop();
}

void TVorqPBox::reject()
{
    // reject never closes the box. It only records a user stop of -1, unless vpboxNoUserExit is
    // set.
    if (!FFlagi.testFlag(vpboxNoUserExit))
        FWynik = -1;
}

void TVorqPBox::closeEvent(QCloseEvent* event)
{
    if (!FFlagi.testFlag(vpboxNoUserExit))
        FWynik = -1;
    // The close request is always ignored, so the box hides only when the code hides it.
    event->ignore();
}

bool TVorqPBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TVorqPBox::showEvent(QShowEvent* event)
{
    // The box is arranged on its first show after any Add call, unless Arrange has already run.
    if (!FArranged)
        Arrange();
    QDialog::showEvent(event);
}

void TVorqPBox::hideEvent(QHideEvent* event)
{
    // Hiding re-enables the windows that ShowModalnie disabled.
    EnableDisabledWindows();
    QDialog::hideEvent(event);
}

void ProcessPaintMessages()
{
    // Posted update requests are delivered for all objects, so pending repaints happen without any
    // other event being processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void ProcessControlMessages(QWidget* control)
{
    // For this pass, input outside the control is dropped, and pending paints are flushed once the
    // events have run.
    TInputGate gate(control);
    QCoreApplication::processEvents();
    ProcessPaintMessages();
}

QString WrapTextToString(const QFont& font, const QString& text, int maxWidth, const QString& separators,
                         const TVorqTextMeasure& measure)
{
    // Widths in the given font, as the wrap routine measures them.
    class TFontWidth : public TVorqTextMeasurer {
    public:
        TFontWidth(const QFont& f, const TVorqTextMeasure& m) : FFont(f), FMeasure(m) {}
        // Widths come from the same measure that the layout uses, so wrapped lines fit the widths
        // measured later.
        int TextWidth(const QString& t) const override { return FMeasure.LineExtent(FFont, t).width(); }

    private:
        const QFont& FFont;
        const TVorqTextMeasure& FMeasure;
    };

    const QString cr(QLatin1Char('\r'));
    // Blank separators fall back to space, period, comma, both slashes, semicolon, colon and CR.
    const QString seps = IsBlank(separators) ? QStringLiteral(" .,/\\;:") + cr : separators;
    QStringList lines;
    WrapTextToLines(TFontWidth(font, measure), text, maxWidth, lines, seps, cr);
    // CR is stripped inside each line and used only as the joiner, so callers can split the result
    // on CR.
    for (QString& line : lines)
        line.remove(QLatin1Char('\r'));
    return lines.join(cr);
}

} // namespace vorq

#include "vorq_pbox.moc"
