/*
 * Builds a dialog from three parts: a caption panel holding a label and an icon, a vertical edit
 * grid, and a panel of push buttons. It runs the dialog modally or as an MDI child. Arrange
 * measures the caption, the grid rows and the buttons to size the form, then LayoutChildren and
 * PlaceButtons place the children. resizeEvent and FormResize repeat that layout on later resizes,
 * but not while FInArrange is set. Every button click, action and close request first posts the
 * grid's pending edit through PostEditingRow. A button records its 1-based number in FBtnResult,
 * which ShowModalnie returns, and RestoreDisplay and DoDestroy load and save the placement and
 * grid layout through the form storage.
 */
#include "vorq_edit_box.h"

#include "vorq_custom_edit.h"
#include "vorq_dial.h"
#include "vorq_error.h"
#include "vorq_general_tools.h"
#include "vorq_system.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcVorqEditBox, "vorq.editbox")

namespace vorq {

// std::nearbyint follows the current floating-point rounding mode, so under the default
// round-to-nearest mode 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. The int cast is exact because
// the value is already integral.
int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

namespace {

// Only the starting width of a new button; Arrange resizes every button to its text extent.
constexpr int kButtonStartWidth = 10;
// Buttons keep this height, and Arrange takes the button panel height from it.
constexpr int kButtonHeight = 25;
// Side of the square icon label and of the pixmap drawn into it; Arrange and FormResize read it
// back through FImage's size.
constexpr int kIconSize = 32;

void PlainPanel(QFrame* panel)
{
    panel->setFrameShape(QFrame::NoFrame);
    panel->setLineWidth(0);
}

// Both Arrange and FormResize take the caption's line height from here, so their heights agree.
int TextHeight(const QFontMetrics& fm)
{
    return fm.height();
}

} // namespace

// ---- TVorqCustomEditBox

TVorqCustomEditBox::TVorqCustomEditBox(QObject* AOwner) : TVorqForm(AOwner)
{
    InitControls();
}

TVorqCustomEditBox::~TVorqCustomEditBox() = default;

void TVorqCustomEditBox::InitControls()
{
    SetFormStyle(TFormStyle::fsNormal);
    SetBorderIcons(biSystemMenu);
    SetBorderStyle(TFormBorderStyle::bsSizeable);
    SetPosition(TPosition::poDesktopCenter);
    // Key preview lets FormKeyDown see Esc and Enter before the focused child handles them.
    SetKeyPreview(true);
    // Close requests go through FormCloseQuery, so the pending grid edit is posted and the no-Esc
    // rule applied before any close.
    OnCloseQuery = [this](QObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnKeyDown = [this](QObject* sender, int& key, Qt::KeyboardModifiers shift) { FormKeyDown(sender, key, shift); };
    OnResize = [this](QObject* sender) { FormResize(sender); };
    setMinimumSize(100, 50);

    FPanel = new QFrame(this);
    PlainPanel(FPanel);
    FLabel = new QLabel(FPanel);
    // Plain text keeps the caption from being read as rich text; wrapped lines are joined with
    // newline characters.
    FLabel->setTextFormat(Qt::PlainText);
    FImage = new QLabel(FPanel);
    FImage->setFixedSize(kIconSize, kIconSize);
    // A non-null pixmap is what Arrange and FormResize test before reserving room for the icon.
    FImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(kIconSize, kIconSize));
    // Made before the button panel, so that the tab order runs from the grid to the buttons.
    FVertGrid = new TVorqCxVerticalGrid(this);
    FVertGrid->setMinimumHeight(25);
    // The grid's tool popup stays off until RestoreDisplay clears this flag.
    FVertGrid->AiToolOptions = vvirtgrOptDisableToolPopup;
    FVertGrid->CellAutoHeight = false;
    FBtnPanel = new QFrame(this);
    PlainPanel(FBtnPanel);

    FHorMargin = 5;
    FVertMargin = 7;
    // Arrange clamps its computed size to these bounds; with no primary screen the empty QRect
    // gives 0 for both.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    FMaxWidth = screen.width();
    FMaxHeight = screen.height();
    FOptions = 0;
    FBtnResult = 0;
}

QPushButton* TVorqCustomEditBox::Button(int index) const
{
    // Any position outside the list throws EVorqError carrying the index, which OnAccept and
    // OnCancel rely on.
    if (index < 0 || index >= FButtonsList.size())
        throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FButtonsList[index];
}

void TVorqCustomEditBox::SetInfoCaption(const QString& value)
{
    FInfoCaption = value;
    FLabel->setText(value);
}

void TVorqCustomEditBox::SetOptions(TVorqEditBoxOptions value)
{
    // The colour, alignment and border effects are applied right away. The position and wrapping
    // flags are only read later by Arrange, PlaceForm and FormResize. A later call without a flag
    // does not undo what an earlier call applied.
    FOptions = value;
    // Unless veditboxColorNormal is given, both label and panel are filled with the tooltip
    // background colour.
    if (!(value & veditboxColorNormal)) {
        for (QWidget* w : {static_cast<QWidget*>(FLabel), static_cast<QWidget*>(FPanel)}) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
            w->setPalette(palette);
            w->setAutoFillBackground(true);
        }
    }
    if (value & veditboxCenter)
        FLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (value & veditboxToolFrame)
        SetBorderStyle(TFormBorderStyle::bsToolWindow);
}

void TVorqCustomEditBox::SetWidth(int value)
{
    TForm::SetWidth(value);
    // The flag makes Arrange keep this width instead of its computed one.
    FWidthSet = true;
}

void TVorqCustomEditBox::SetHeight(int value)
{
    TForm::SetHeight(value);
    FHeightSet = true;
}

void TVorqCustomEditBox::SetHeaderWidth(int value)
{
    FVertGrid->SetRowHeaderWidth(value);
    // The flag makes Arrange keep this width instead of raising the computed one to at least 100.
    FHeaderWidthSet = true;
}

void TVorqCustomEditBox::AddButtons(const QStringList& captions, const TNotifyEvent& AOnClick)
{
    // n is the 1-based button number, used in the object name and in the vorqModalResult property.
    // It restarts from 1 on each call.
    int n = 0;
    for (const QString& caption : captions) {
        ++n;
        auto* button = new QPushButton(caption, FBtnPanel);
        button->setObjectName(QStringLiteral("Button%1").arg(n));
        // Enter inside the grid must never press a button.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->resize(kButtonStartWidth, kButtonHeight);
        // The lambda captures the list position, not the number, and ButtonClicked looks up both
        // the button and its handler by that position. This keeps FButtonsList and FButtonClicks
        // the same length and in step.
        const int index = int(FButtonsList.size());
        FButtonsList.append(button);
        // Every button added by one call gets the same handler, possibly empty; TVorqEditBox later
        // replaces entries by position.
        FButtonClicks.append(AOnClick);
        button->setProperty("vorqModalResult", n);
        connect(button, &QPushButton::clicked, this, [this, index] { ButtonClicked(index); });
    }
}

bool TVorqCustomEditBox::PostEditingRow()
{
    // With no in-place editor, or one whose value is unchanged, there is nothing to post and the
    // result is true. Otherwise HideEdit(true) posts the value, and its result tells callers
    // whether to go on.
    TVorqGridEdit* editor = FVertGrid->InplaceEditor();
    if (!editor || !editor->IsModified())
        return true;
    return FVertGrid->HideEdit(true);
}

void TVorqCustomEditBox::ButtonClicked(int index)
{
    // The click handler may free the dialog, and the guard tells whether this object still exists
    // before SetModalResult is called.
    QPointer<TVorqCustomEditBox> guard(this);
    QPushButton* button = FButtonsList.value(index);
    // A missing button or a refused pending value ends the click before the number is recorded, so
    // FBtnResult stays as it was and the dialog stays open.
    if (!button || !PostEditingRow())
        return;
    const int number = button->property("vorqModalResult").toInt();
    // The number is recorded before any handler, which may replace the click.
    FBtnResult = number;
    if (const TNotifyEvent handler = FButtonClicks.value(index)) {
        handler(button);
        if (!guard)
            return;
    }
    // Outside a modal loop, for example as an MDI child, the click only records the number and
    // runs the handler.
    if (IsModal())
        SetModalResult(number);
}

TVorqAction* TVorqCustomEditBox::AddAction(const QString& AName, const QString& ACaption,
                                           const TNotifyEvent& AOnExecute, TShortCut AShortCut, int AImageIndex)
{
    // The action list is made on the first call and shared by every later action of this dialog.
    if (!FActionList)
        FActionList = new TVorqActionList(this);
    auto* action = new TVorqAction(this);
    action->SetActionList(FActionList);
    action->SetName(AName);
    action->SetCaption(ACaption);
    // The row being edited is posted first; a refused value stops the action.
    action->OnExecute = [this, AOnExecute](QObject* sender) {
        // This is taken before posting, because a successful post hides the editor.
        const bool wasEditing = FVertGrid->InplaceEditor() != nullptr;
        if (!PostEditingRow())
            return;
        // After the post, the editor is reopened only if the grid still has focus, so typing can
        // go on in the same row.
        if (wasEditing && !FVertGrid->InplaceEditor() && FVertGrid->HasFocusWithin())
            FVertGrid->ShowEdit();
        if (AOnExecute)
            AOnExecute(sender);
    };
    action->SetShortCut(AShortCut);
    action->SetImageIndex(AImageIndex);
    return action;
}

// The caption is measured with the label's own font so the wrap width matches what the label
// draws. Carriage returns left in the lines are removed, and the returned count equals the number
// of lines.
int TVorqCustomEditBox::WrapCaption(int width, QStringList& lines) const
{
    QStringList wrapped;
    WrapTextToLines(TVorqFontMeasurer(FLabel->font()), FInfoCaption, width, wrapped, QStringLiteral(" .,\r"),
                    QStringLiteral("\r"));
    lines.clear();
    for (QString line : wrapped) {
        line.remove(u'\r');
        lines.append(line);
    }
    return int(lines.size());
}

void TVorqCustomEditBox::Arrange()
{
    // While the flag is set, FormResize ignores the resizes caused by Arrange itself. The local
    // Restore object clears it on every way out, including an exception.
    FInArrange = true;
    struct Restore {
        bool& flag;
        ~Restore() { flag = false; }
    } restore{FInArrange};
    if (VorqEnvironment)
        VorqEnvironment->UstawLookFeel(this);

    const QFontMetrics labelFm(FLabel->font());
    const bool hasIcon = !FImage->pixmap().isNull();
    const bool wrapping = !(FOptions & veditboxCaptionWrappingOff);
    // The wrap width is taken from the form's width before Arrange resizes it.
    const int panelClientWidth = width();
    // 1. The caption block.
    int iconW = 0, textW = 0, textH = 0;
    QStringList lines;
    if (!IsBlank(FInfoCaption)) {
        // With the 32-pixel icon and a margin of 5 the icon block is 32 + 10 = 42 wide; it is 0
        // when the caption is blank or has no pixmap.
        iconW = hasIcon ? FImage->width() + 2 * FHorMargin : 0;
        if (!wrapping)
            lines = FLabel->text().split(u'\n');
        else
            WrapCaption(panelClientWidth - FLabel->x() - FHorMargin - iconW, lines);
        for (const QString& line : lines) {
            textW = std::max(textW, labelFm.horizontalAdvance(line));
            // Each line adds one font line, so three lines at a line height of 16 give 48.
            textH += TextHeight(labelFm);
        }
        if (wrapping)
            FLabel->setText(lines.join(u'\n'));
    }
    // 2. The icon block.
    const int iconH = textH > 0 && hasIcon ? FImage->height() + 2 * FVertMargin : 0;
    // 3. The grid.
    const int gridH = FVertGrid->CalcGridHeight(true);
    const int hdrW = FVertGrid->AiCalcRowHeadersWidth(true);
    // A width from SetHeaderWidth or RestoreDisplay is kept; otherwise the grid header is at least
    // 100.
    if (!FHeaderWidthSet)
        FVertGrid->SetRowHeaderWidth(std::max(hdrW, 100));
    // 4. The buttons.
    int btnW = 0, btnH = 0;
    for (QPushButton* button : FButtonsList) {
        QSize extent;
        // Each button is sized to its text extent plus its icon width, keeping its height.
        WindowTextExtent(button, button->text(), extent);
        const int glyph = button->icon().isNull() ? 0 : button->iconSize().width();
        button->resize(extent.width() + glyph, button->height());
        btnW += button->width();
        btnH = button->height();
    }
    if (btnW > 0)
        btnW += (int(FButtonsList.size()) + 1) * FHorMargin;
    // 5. The width.
    int w = std::max({textW + 6 * FHorMargin, hdrW + 100, btnW});
    w = std::min(std::max(w, 200) + iconW, FMaxWidth);
    if (btnW > 0)
        setMinimumWidth(btnW);
    // 6. The height.
    int h = gridH;
    FPanelHeight = 0;
    if (textH > 0) {
        // The caption panel is the taller of the text with its margins and the icon block: a
        // 16-pixel line gives max(30, 46) = 46.
        FPanelHeight = std::max(textH + 2 * FVertMargin, iconH);
        h += FPanelHeight;
    }
    FBtnPanelHeight = 0;
    if (!FButtonsList.isEmpty()) {
        // With 25-pixel buttons and a margin of 7 the button panel is 39 high.
        FBtnPanelHeight = btnH + 2 * FVertMargin;
        h += FBtnPanelHeight;
    }
    h = std::min(h, FMaxHeight);
    // 7. The label.
    const int labelLeft = iconW + FHorMargin;
    const int labelWidth = panelClientWidth - labelLeft - FHorMargin;
    int labelTop;
    // A caption wider than the label starts at the top margin. A narrower one is centred: panel 46
    // and text 16 give round(15) - 1 = 14.
    if (wrapping && labelFm.horizontalAdvance(FInfoCaption) > labelWidth)
        labelTop = FVertMargin;
    else
        labelTop = RoundHalfEven((FPanelHeight - textH) / 2.0) - 1;
    FLabel->setGeometry(labelLeft, labelTop, labelWidth, textH);
    // 8. The image.
    FImage->move(FHorMargin, RoundHalfEven((FPanelHeight - FImage->height()) / 2.0));
    // 9. No caption, no panel.
    FPanel->setVisible(!IsBlank(FLabel->text()));
    // isVisibleTo ignores whether the form itself is shown, so this works before the first show.
    if (!FPanel->isVisibleTo(this))
        FPanelHeight = 0;
    // 10. The size.
    if (!FWidthSet)
        SetClientWidth(w);
    if (!FHeightSet)
        SetClientHeight(h);
    // 11. The buttons and the grid.
    FBtnPanel->setVisible(!FButtonsList.isEmpty());
    // Children are laid out again for the final size, and the label is then widened to the final
    // form width.
    LayoutChildren();
    FLabel->setGeometry(labelLeft, labelTop, width() - labelLeft - FHorMargin, textH);
    PlaceButtons();
    SetActiveControl(FVertGrid);
    // 12. The place.
    if (!SavePlacement)
        PlaceForm();
}

void TVorqCustomEditBox::LayoutChildren()
{
    // The caption panel goes on top and the button panel at the bottom; a hidden panel takes no
    // height. The grid gets the strip between them, never of negative height, less its Margins
    // when AlignWithMargins is set.
    const int w = width();
    const int h = height();
    const int top = FPanel->isVisibleTo(this) ? FPanelHeight : 0;
    const int bottom = FBtnPanel->isVisibleTo(this) ? FBtnPanelHeight : 0;
    if (FPanel->isVisibleTo(this))
        FPanel->setGeometry(0, 0, w, FPanelHeight);
    if (FBtnPanel->isVisibleTo(this))
        FBtnPanel->setGeometry(0, h - bottom, w, bottom);
    QRect grid(0, top, w, std::max(0, h - top - bottom));
    if (FVertGrid->AlignWithMargins)
        grid = grid.marginsRemoved(FVertGrid->Margins);
    FVertGrid->setGeometry(grid);
}

void TVorqCustomEditBox::PlaceButtons()
{
    const int n = int(FButtonsList.size());
    if (n == 0)
        return;
    int sum = 0;
    for (QPushButton* button : FButtonsList)
        sum += button->width();
    // The free width is split into n + 1 equal parts, and each gap adds FHorMargin. For width 300,
    // buttons 70 and 60 and margin 5: 5 + round(155 / 3) = 57.
    const int gap = FHorMargin + RoundHalfEven(double(width() - sum - (n + 1) * FHorMargin) / (n + 1));
    int x = 0;
    for (QPushButton* button : FButtonsList) {
        // Each button starts one gap after the previous one's right edge and sits the vertical
        // margin above the panel's bottom.
        button->move(x + gap, FBtnPanel->height() - FVertMargin - button->height());
        x = button->x() + button->width();
    }
}

void TVorqCustomEditBox::PlaceForm()
{
    // Desktop centring is left to the form's own position setting. The other options centre over a
    // window after pending events have run.
    if (FOptions & veditboxPosDesktopCenter) {
        SetPosition(TPosition::poDesktopCenter);
        return;
    }
    QCoreApplication::processEvents();
    QWidget* target = nullptr;
    if (FOptions & veditboxPosMainFormCenter)
        target = TForm::MainForm();
    else if ((FOptions & veditboxPosOwnerFormCenter) && qobject_cast<TForm*>(Owner()))
        target = qobject_cast<TForm*>(Owner());
    else
        target = QApplication::activeWindow();
    if (target == this)
        target = nullptr;
    if (target) {
        CenterFormOver(this, target);
        // The place is taken: showing keeps it.
        SetPosition(TPosition::poDesigned);
    }
}

void TVorqCustomEditBox::resizeEvent(QResizeEvent* event)
{
    // The children follow every resize, including the ones FormResize skips while Arrange runs.
    LayoutChildren();
    TVorqForm::resizeEvent(event);
}

void TVorqCustomEditBox::FormResize(QObject* sender)
{
    Q_UNUSED(sender);
    // Arrange already lays everything out, so resizes it causes are ignored here.
    if (FInArrange)
        return;
    PlaceButtons();
    if (FOptions & veditboxCaptionWrappingOff) {
        // Without wrapping the label just fills the panel.
        FLabel->resize(FPanel->width(), FPanel->height());
        return;
    }
    QStringList lines;
    const int count = WrapCaption(FPanel->width() - FLabel->x() - FHorMargin, lines);
    FLabel->setText(lines.join(u'\n'));
    const QFontMetrics fm(FLabel->font());
    FLabel->resize(FLabel->width(), count * TextHeight(fm));
    // The icon only counts if it has a pixmap and lies left of the label.
    const bool hasIcon = !FImage->pixmap().isNull() && FImage->x() < FLabel->x();
    const int base = (hasIcon ? FImage->height() : FLabel->height()) + 2 * FVertMargin;
    // Several lines start at the top margin, while a single line is centred in the base height.
    FLabel->move(FLabel->x(), count > 1 ? FVertMargin : RoundHalfEven((base - FLabel->height()) / 2.0) - 1);
    const int screenH = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height() : base;
    if (FPanel->isVisibleTo(this)) {
        // The panel height is at least base and at most the screen height less 100.
        FPanelHeight = std::min(std::max(FLabel->y() + FLabel->height() + FVertMargin, base), screenH - 100);
        LayoutChildren();
    }
    FLabel->resize(FPanel->width() - FLabel->x(), FLabel->height());
}

void TVorqCustomEditBox::FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift)
{
    Q_UNUSED(sender);
    if (key == Qt::Key_Escape) {
        // Close goes through FormCloseQuery, so a pending value or veditboxNoEscExit can still
        // stop it.
        Close();
        return;
    }
    // Enter on a focused button presses it (the buttons are no default buttons,
    // so that Enter in the grid moves on instead).
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & (Qt::ControlModifier | Qt::AltModifier))) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // Only an enabled, focused button of this dialog is clicked. Zeroing the key stops further
        // handling of the Enter.
        if (button && FButtonsList.contains(button) && button->isEnabled()) {
            key = 0;
            button->click();
        }
    }
}

void TVorqCustomEditBox::FormCloseQuery(QObject* sender, bool& canClose)
{
    Q_UNUSED(sender);
    if (!PostEditingRow()) {
        canClose = false;
        return;
    }
    // A close with no button recorded (FBtnResult still 0) under veditboxNoEscExit is refused with
    // a beep and an information box. A button click sets FBtnResult before its modal result closes
    // the form, so it passes.
    if (FBtnResult == 0 && (FOptions & veditboxNoEscExit)) {
        canClose = false;
        VorqBeep();
        const QString title = QStringLiteral("Informacja");
        const QString text = QStringLiteral("Musisz wybrać jeden z przycisków !!!");
        // When set, the InformationBox hook replaces the message box.
        if (InformationBox)
            InformationBox(this, title, text);
        else
            QMessageBox::information(this, title, text, QMessageBox::Ok);
    }
}

int TVorqCustomEditBox::ShowModalnie()
{
    // Reset before each run, so a close without a button returns 0.
    FBtnResult = 0;
    Arrange();
    ShowModal();
    return FBtnResult;
}

void TVorqCustomEditBox::RestoreDisplay(const QString& ASection)
{
    // Arrange runs first so the restored placement overrides its computed size. The set flags then
    // stop later Arrange calls from changing it.
    Arrange();
    FormStorage()->SetSectionId(ASection);
    // FSaveVertGrid makes DoDestroy save the grid layout, and the grid's tool popup is turned on
    // once there is a section to store into.
    FSaveVertGrid = true;
    SavePlacement = true;
    FVertGrid->AiToolOptions &= ~unsigned(vvirtgrOptDisableToolPopup);
    FWidthSet = true;
    FHeightSet = true;
    FormStorage()->RestorePlacement();
    FVertGrid->RestoreDisplay();
}

void TVorqCustomEditBox::DoDestroy()
{
    // A dialog whose create step raised never showed its layout: it stores nothing.
    if (FSaveVertGrid && CreateStepCompleted()) {
        // A failure while saving is logged and does not stop the base destroy step.
        try {
            FVertGrid->SaveDisplay();
        } catch (...) {
            LogFormStepFailure(this, "saving the row layout");
        }
    }
    TVorqForm::DoDestroy();
}

void TVorqCustomEditBox::EditItemValueChangedForAll()
{
    TVorqCxVerticalGridEditItems& items = EditItems();
    for (int i = 0; i < items.Count(); ++i) {
        TVorqVerticalGridEditItem* item = items.Items(i);
        // Items without a value-changed handler are skipped; the others get their current value.
        if (item->OnEditItemValueChanged())
            item->OnEditItemValueChanged()(item, item->Value());
    }
}

TVorqCustomEditBox* TVorqCustomEditBox::SenderToEditBoxAs(QObject* ASender, bool ACzyRaise, const QMetaObject& AThrough)
{
    QString reason;
    TVorqCustomEditBox* box = nullptr;
    if (!ASender) {
        reason = QStringLiteral("Sender=nil");
    } else if (auto* control = qobject_cast<QWidget*>(ASender)) {
        TForm* form = nullptr;
        // Walks up the parent widgets to the first TForm. The reason names what failed: no sender,
        // no form, the found form's class, or a non-widget sender's class.
        for (QWidget* w = control; w && !form; w = w->parentWidget())
            form = qobject_cast<TForm*>(w);
        if (!form)
            reason = QStringLiteral("No box form");
        else if (!(box = qobject_cast<TVorqCustomEditBox*>(form)))
            reason = TVorqFormStorage::BareClassName(form->metaObject()->className());
    } else {
        reason =
            QStringLiteral("Sender.Classname=") + TVorqFormStorage::BareClassName(ASender->metaObject()->className());
    }
    // Without ACzyRaise a failed lookup returns null instead of throwing.
    if (!box && ACzyRaise)
        throw EVorqError(reason + QStringLiteral(" - SenderToEditBox-") +
                         TVorqFormStorage::BareClassName(AThrough.className()));
    return box;
}

// ---- TVorqEditBox

TVorqEditBox::TVorqEditBox(QObject* AOwner) : TVorqCustomEditBox(AOwner), FCzyDefaultButtons(true)
{
    // Two buttons, numbered 1 and 2; FCzyDefaultButtons tells ShowMDIDialog that the first one
    // accepts.
    AddButtons({QStringLiteral("&Akceptacja"), QStringLiteral("&Rezygnacja")});
}

TVorqEditBox::TVorqEditBox(QObject* AOwner, const QStringList& captions)
    : TVorqCustomEditBox(AOwner), FCzyDefaultButtons(false)
{
    AddButtons(captions);
}

TVorqEditBox* TVorqEditBox::Create()
{
    // The application object becomes the owner of the new form.
    return TForm::CreateForm<TVorqEditBox>(static_cast<QObject*>(qApp));
}

TVorqEditBox* TVorqEditBox::CreateWithButtons(const QStringList& captions)
{
    return TForm::CreateForm<TVorqEditBox>(static_cast<QObject*>(qApp), captions);
}

TNotifyEvent TVorqEditBox::OnAccept() const
{
    // Called only for its index check, so a box without a first button throws.
    Button(0);
    return FButtonClicks[0];
}

void TVorqEditBox::SetOnAccept(const TNotifyEvent& value)
{
    Button(0);
    FButtonClicks[0] = value;
}

TNotifyEvent TVorqEditBox::OnCancel() const
{
    Button(1);
    return FButtonClicks[1];
}

void TVorqEditBox::SetOnCancel(const TNotifyEvent& value)
{
    Button(1);
    FButtonClicks[1] = value;
}

void TVorqEditBox::OnAcceptMDIData(QObject* Sender)
{
    Q_UNUSED(Sender);
    SendDataAndRelease();
}

void TVorqEditBox::OnCancelMDIData(QObject* Sender)
{
    Q_UNUSED(Sender);
    Release();
}

void TVorqEditBox::ShowMDIDialog(TVorqForm* AParentFrm, bool ACzyDefaultOnClick)
{
    if (ACzyDefaultOnClick) {
        // Every handler is replaced. On a default-button box the first sends the data and releases
        // the form, and every other button only releases it.
        for (int i = 0; i < FButtonClicks.size(); ++i) {
            if (FCzyDefaultButtons && i == 0)
                FButtonClicks[i] = [this](QObject* sender) { OnAcceptMDIData(sender); };
            else
                FButtonClicks[i] = [this](QObject* sender) { OnCancelMDIData(sender); };
        }
    }
    AParentFrm->ApplyMDIDialog(this);
    // The form becomes an MDI child before Arrange sizes it, and Show is not modal, so
    // ButtonClicked sets no modal result.
    UstawFormStyle(TFormStyle::fsMDIChild);
    Arrange();
    Show();
}

namespace {

// The first edit dialog up the object's tree of Qt parents.
TVorqEditBox* EditBoxAbove(const QObject* object)
{
    // Starts at the parent and walks QObject parents, not just widgets, so actions and other
    // non-widget children are found too.
    for (QObject* o = object ? object->parent() : nullptr; o; o = o->parent())
        if (auto* box = qobject_cast<TVorqEditBox*>(o))
            return box;
    return nullptr;
}

} // namespace

TVorqEditBox* TVorqEditBox::GetVertGridEditBoxAs(TVorqCxVerticalGrid* AVertGrid, const QMetaObject& AThrough)
{
    const QString through = TVorqFormStorage::BareClassName(AThrough.className());
    // A null grid throws naming only the class; a grid outside any edit box also adds the grid's
    // name.
    if (!AVertGrid)
        throw EVorqError(QStringLiteral("Nie udało się zidentyfikować GetVertGridEditBox") + through +
                         QStringLiteral(" "));
    if (TVorqEditBox* box = EditBoxAbove(AVertGrid))
        return box;
    throw EVorqError(QStringLiteral("Nie udało się zidentyfikować GetVertGridEditBox") + through + QStringLiteral(" ") +
                     AVertGrid->Name());
}

TVorqEditBox* TVorqEditBox::GetControlEditBoxAs(QObject* AControl, bool ACzyRaise, const QMetaObject& AThrough)
{
    if (TVorqEditBox* box = EditBoxAbove(AControl))
        return box;
    // Without ACzyRaise the failed lookup returns null.
    if (ACzyRaise)
        throw EVorqError(
            QStringLiteral("Nie udało się zidentyfikować GetControlEditBox ") +
            TVorqFormStorage::BareClassName(AThrough.className()) + QStringLiteral(" ") +
            (AControl ? TVorqFormStorage::BareClassName(AControl->metaObject()->className()) : QStringLiteral("nil")));
    return nullptr;
}

} // namespace vorq
