/*
 * Builds the in-place editors for the grid's text, label, memo, check box, combo and date rows,
 * and the edit-properties classes that create them, copy their settings and turn a value into cell
 * text. Each editor loads a row's value in ShowValue and hands back what it holds through
 * EditingValue. It reports typing through ContentChanged and an immediate choice through
 * CommitContent. The check box, combo and date editors keep a reference to their properties, so
 * they read the current check values, items and date flags at each call. A value that cannot be
 * read is logged only when its properties' FLoggedValues reports its value-and-cause key as new.
 */
#include "vorq_grid_row_kinds.h"

#include "regional_settings.h"
#include "vorq_error.h"
#include "vorq_grid_hosted_edit_p.h"
#include "vorq_grid_log_p.h"
#include "vorq_grid_metrics.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <cmath>

namespace vorq {

namespace {

// Single-line editor over a QLineEdit; also used for properties kinds without an editor of their
// own.
class TTextGridEdit : public TVorqGridEdit {
    Q_OBJECT

public:
    TTextGridEdit(TVorqCustomEditProperties& props, int maxLength, QWidget* parent)
        : TVorqGridEdit(props, parent), FEdit(new QLineEdit(this))
    {
        FEdit->setFrame(false);
        // A limit of zero or below falls back to 32767, QLineEdit's own default maximum, so zero
        // behaves as no limit.
        FEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
        FEdit->setReadOnly(props.ReadOnly());
        FEdit->setTextMargins(grid_metrics::kEditorContentOffset, 0, grid_metrics::kEditorContentOffset, 0);
        SetUpSingle(FEdit);
        // textEdited fires only for the user's edits, not for setText, so loading a value in
        // ShowValue reports no change.
        connect(FEdit, &QLineEdit::textEdited, this, [this] { ContentChanged(); });
    }
    // Returns the text as it stands, so an emptied line gives an empty-string variant, not Null.
    Variant EditingValue() const override { return Variant(FEdit->text()); }

protected:
    void ShowValue(const Variant& value) override
    {
        // Null and Empty show as a blank line; selecting all lets the first key typed replace the
        // whole value.
        FEdit->setText(value.IsNullOrEmpty() ? QString() : value.AsText());
        FEdit->selectAll();
    }

private:
    QLineEdit* FEdit;
};

// Shows the row's display text and never changes it.
class TLabelGridEdit : public TVorqGridEdit {
    Q_OBJECT

public:
    TLabelGridEdit(TcxLabelProperties& props, QWidget* parent) : TVorqGridEdit(props, parent), FLabel(new QLabel(this))
    {
        // A plain QLabel takes no focus; StrongFocus lets Tab and clicks put the focus on it like
        // any other editor.
        FLabel->setFocusPolicy(Qt::StrongFocus);
        SetUpSingle(FLabel);
    }
    // Nothing can be typed, so the value handed back is the row's own value unchanged.
    Variant EditingValue() const override { return EditValue(); }
    bool CanKeyboardModify() const override { return false; }

protected:
    // Shows the same text a cell would draw for the value, via the properties' display formatting.
    void ShowValue(const Variant& value) override { FLabel->setText(GridDisplayText(Properties(), value)); }

private:
    QLabel* FLabel;
};

class TMemoGridEdit : public TVorqGridEdit {
    Q_OBJECT

public:
    TMemoGridEdit(TcxMemoProperties& props, QWidget* parent)
        : TVorqGridEdit(props, parent), FMemo(new QPlainTextEdit(this)), FWantReturns(props.WantReturns)
    {
        FMemo->setFrameShape(QFrame::NoFrame);
        FMemo->setReadOnly(props.ReadOnly());
        // Tab leaves the memo instead of inserting a tab character, so the grid's Tab walk still
        // works from a memo row.
        FMemo->setTabChangesFocus(true);
        SetUpSingle(FMemo);
        connect(FMemo, &QPlainTextEdit::textChanged, this, [this] { ContentChanged(); });
    }
    Variant EditingValue() const override { return Variant(FMemo->toPlainText()); }
    // FWantReturns is copied at construction, so changing WantReturns later does not affect an
    // editor already open.
    bool WantsReturn() const override { return FWantReturns; }
    // Arrow keys move inside the text instead of to another row.
    bool WantsUpDown() const override { return true; }

protected:
    void ShowValue(const Variant& value) override
    {
        FMemo->setPlainText(value.IsNullOrEmpty() ? QString() : value.AsText());
        FMemo->selectAll();
    }

private:
    QPlainTextEdit* FMemo;
    bool FWantReturns;
};

class TCheckGridEdit : public TVorqGridEdit {
    Q_OBJECT

public:
    TCheckGridEdit(TcxCheckBoxProperties& props, QWidget* parent)
        : TVorqGridEdit(props, parent), FProps(props), FBox(new QCheckBox(this))
    {
        SetUpSingle(FBox);
        // QCheckBox has already toggled its state when clicked fires.
        connect(FBox, &QCheckBox::clicked, this, [this] {
            if (!CanModify()) {
                // When the row may not be modified, the toggle is undone by flipping the box back,
                // and nothing is committed.
                FBox->setChecked(!FBox->isChecked());
                return;
            }
            // After a click the editor no longer reports Null, even when the row held Null before.
            FNull = false;
            CommitContent();
        });
    }
    // Null when the row held Null or Empty and the box was not clicked since; otherwise the
    // properties' ValueChecked or ValueUnchecked, not a plain boolean.
    Variant EditingValue() const override
    {
        if (FNull)
            return Variant::Null();
        return FBox->isChecked() ? FProps.ValueChecked : FProps.ValueUnchecked;
    }

protected:
    void ShowValue(const Variant& value) override
    {
        // A Null row still shows as an unchecked box, since IsChecked returns false for Null and
        // Empty.
        FNull = value.IsNullOrEmpty();
        FBox->setChecked(FProps.IsChecked(value));
    }

private:
    TcxCheckBoxProperties& FProps;
    QCheckBox* FBox;
    bool FNull = true;
};

class TComboGridEdit : public TVorqGridEdit {
    Q_OBJECT

public:
    TComboGridEdit(TcxComboBoxProperties& props, QWidget* parent)
        : TVorqGridEdit(props, parent), FProps(props), FCombo(new QComboBox(this))
    {
        // Only lsEditList gives an editable combo; lsFixedList and lsEditFixedList both give a
        // fixed list.
        FFixed = props.DropDownListStyle != TcxEditDropDownListStyle::lsEditList;
        FCombo->setEditable(!FFixed);
        FCombo->setFrame(false);
        // The list is filled once from the properties' items; entries added later do not reach an
        // open editor.
        FCombo->addItems(props.ItemTexts());
        SetUpSingle(FCombo);
        // activated fires for a choice made by the user, not for setCurrentIndex in ShowValue.
        connect(FCombo, &QComboBox::activated, this, [this] {
            if (!CanModify()) {
                // Puts the row's stored value back when the row may not be modified.
                ShowValue(EditValue());
                return;
            }
            FPicked = true;
            CommitContent();
        });
        if (!FFixed)
            connect(FCombo, &QComboBox::editTextChanged, this, [this] { ContentChanged(); });
    }
    // An editable combo returns its text as typed.
    Variant EditingValue() const override
    {
        if (!FFixed)
            return Variant(FCombo->currentText());
        // A fixed list returns the loaded value until the user picks an entry, so a stored text
        // missing from the items is kept. Example: row "Może", items "Tak" and "Nie": IndexOfText
        // gives -1, no entry shows, and "Może" comes back unchanged.
        if (!FPicked || FCombo->currentIndex() < 0)
            return FShown;
        // After a pick the entry's own text is returned, so a row holding "tak" that picks the
        // shown entry gets "Tak".
        return Variant(FCombo->currentText());
    }
    bool WantsUpDown() const override { return true; }

protected:
    void ShowValue(const Variant& value) override
    {
        FShown = value;
        FPicked = false;
        const QString text = value.IsNullOrEmpty() ? QString() : value.AsText();
        // Match ignores case; -1 leaves no entry selected.
        if (FFixed)
            FCombo->setCurrentIndex(FProps.IndexOfText(text));
        else
            FCombo->setEditText(text);
    }

private:
    TcxComboBoxProperties& FProps;
    QComboBox* FCombo;
    bool FFixed = true;
    bool FPicked = false;
    Variant FShown;
};

// The masked date editor with a calendar under its button.
class TDateGridEdit : public THostedGridEdit {
    Q_OBJECT

public:
    // The qualified call uses the mask-edit properties' CreateEditor, so the hosted editor is a
    // masked edit with the date mask.
    TDateGridEdit(TcxDateEditProperties& props, QWidget* parent)
        : THostedGridEdit(props, props.TVorqCxMaskEditProperties::CreateEditor(nullptr), parent), FProps(props)
    {
        // The inner editor's button opens the calendar.
        FInner->Properties()->OnButtonClick = [this](QObject*, int) { DropDown(); };
    }
    // Reads the masked text as a date: the empty date gives Null, and with SaveTime off the time
    // of day is cut by flooring the day number, e.g. 41648.75 becomes 41648.0.
    Variant EditingValue() const override
    {
        try {
            TDateTime date = static_cast<TVorqCustomMaskEdit*>(FInner)->AsDate();
            if (date == EmptyDate)
                return Variant::Null();
            if (!FProps.SaveTime)
                date = std::floor(date);
            return Variant::FromDate(date);
        } catch (const EVorqError& e) {
            qCWarning(lcVorqGrid) << "typed date kept as the row's value:" << e.Message();
            return EditValue();
        }
    }
    // Opens the calendar below the editor.
    void DropDown()
    {
        // A row that may not be modified opens no calendar.
        if (!CanModify())
            return;
        auto* calendar = new QCalendarWidget(this);
        calendar->setWindowFlags(Qt::Popup);
        // The popup deletes itself once closed, by a pick or by clicking outside it.
        calendar->setAttribute(Qt::WA_DeleteOnClose);
        // Starts from the editor's current value, so a typed but unposted date is preselected.
        const Variant current = EditingValue();
        if (!current.IsNullOrEmpty())
            calendar->setSelectedDate(QDateTimeFromDateTime(current.AsDate()).date());
        connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate date) {
            // The picked day is written at midnight and marked as changed, but not posted until
            // the editor is left or posts.
            static_cast<TVorqCustomMaskEdit*>(FInner)->SetAsDate(DateTimeFromQDateTime(QDateTime(date, QTime(0, 0))));
            ContentChanged();
            calendar->close();
            FInner->setFocus();
        });
        // Placed just below the editor's lower-left corner, in screen coordinates since the popup
        // is a top-level window.
        calendar->move(mapToGlobal(QPoint(0, height())));
        calendar->show();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Alt+Down opens the calendar as it would open a combo's list; other keys go to the hosted
        // editor.
        if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
            DropDown();
            return;
        }
        THostedGridEdit::keyPressEvent(event);
    }
    // The inner editor gets the formatted date text, which EditingValue parses back through the
    // mask.
    void ShowValue(const Variant& value) override { FInner->SetEditValue(Variant(FProps.DateText(value))); }
    // Once a value is posted the text is rebuilt from the stored value, so it takes the
    // properties' format.
    void ValuePosted() override { ShowValue(EditValue()); }

private:
    TcxDateEditProperties& FProps;
};

} // namespace

TVorqGridEdit* CreateLineGridEdit(TVorqCustomEditProperties& properties, QWidget* parent)
{
    // A length of 0 means no limit through the editor's 32767 fallback.
    return new TTextGridEdit(properties, 0, parent);
}

std::unique_ptr<TVorqCustomEditProperties> TcxTextEditProperties::CreateInstance() const
{
    // A default object of the same class; none of this object's settings are carried over.
    return std::make_unique<TcxTextEditProperties>();
}

void TcxTextEditProperties::Assign(const TVorqCustomEditProperties& source)
{
    // The base settings are copied first; MaxLength only when the source is text properties too,
    // else it keeps its value.
    TVorqCustomEditProperties::Assign(source);
    if (const auto* text = qobject_cast<const TcxTextEditProperties*>(&source))
        MaxLength = text->MaxLength;
}

TVorqGridEdit* TcxTextEditProperties::CreateGridEditor(QWidget* parent)
{
    // The limit is read at creation; a later change does not reach an open editor.
    return new TTextGridEdit(*this, MaxLength, parent);
}

std::unique_ptr<TVorqCustomEditProperties> TcxLabelProperties::CreateInstance() const
{
    return std::make_unique<TcxLabelProperties>();
}

TVorqGridEdit* TcxLabelProperties::CreateGridEditor(QWidget* parent)
{
    return new TLabelGridEdit(*this, parent);
}

std::unique_ptr<TVorqCustomEditProperties> TcxMemoProperties::CreateInstance() const
{
    return std::make_unique<TcxMemoProperties>();
}

void TcxMemoProperties::Assign(const TVorqCustomEditProperties& source)
{
    TVorqCustomEditProperties::Assign(source);
    // WantReturns is copied only from memo properties.
    if (const auto* memo = qobject_cast<const TcxMemoProperties*>(&source))
        WantReturns = memo->WantReturns;
}

TVorqGridEdit* TcxMemoProperties::CreateGridEditor(QWidget* parent)
{
    return new TMemoGridEdit(*this, parent);
}

// A memo's cell shows one line: Null and Empty pass through, and each line break becomes one
// space.
void TcxMemoProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    Q_UNUSED(editFocused);
    if (editValue.IsNullOrEmpty()) {
        displayValue = editValue;
        return;
    }
    QString text = editValue.AsText();
    // CRLF is replaced before lone LF so a Windows line break gives one space, not two. Example:
    // "a\r\nb\nc" becomes "a b c"; a lone CR stays.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    displayValue = Variant(text);
}

std::unique_ptr<TVorqCustomEditProperties> TcxCheckBoxProperties::CreateInstance() const
{
    return std::make_unique<TcxCheckBoxProperties>();
}

void TcxCheckBoxProperties::Assign(const TVorqCustomEditProperties& source)
{
    TVorqCustomEditProperties::Assign(source);
    // Check values are copied only from check box properties.
    if (const auto* box = qobject_cast<const TcxCheckBoxProperties*>(&source)) {
        ValueChecked = box->ValueChecked;
        ValueUnchecked = box->ValueUnchecked;
    }
}

TVorqGridEdit* TcxCheckBoxProperties::CreateGridEditor(QWidget* parent)
{
    return new TCheckGridEdit(*this, parent);
}

void TcxCheckBoxProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    Q_UNUSED(editValue);
    Q_UNUSED(editFocused);
    // Whatever the value, the cell text is empty, since the cell draws the box.
    displayValue = Variant(QString());
}

namespace {

// A value that could not be read, with the cause, as a row logs it once.
QString LoggedValueKey(const Variant& value, const EVorqError& error)
{
    QString text;
    // If the value itself cannot be read as text, its part of the key stays empty and only the
    // cause tells keys apart.
    try {
        text = value.AsText();
    } catch (const EVorqError&) {}
    // The key holds both value text and cause, so a different unreadable value is logged again.
    return text + u'\n' + error.Message();
}

} // namespace

bool TcxCheckBoxProperties::IsChecked(const Variant& value) const
{
    // Order matters: Null and Empty first, then an exact match to ValueChecked before
    // ValueUnchecked, so if both are equal the box shows checked.
    if (value.IsNullOrEmpty())
        return false;
    if (value == ValueChecked)
        return true;
    if (value == ValueUnchecked)
        return false;
    try {
        // Any other value is converted to a boolean.
        return value.AsBoolean();
    } catch (const EVorqError& e) {
        // Example: "abc" fails the conversion; the warning appears at the first read, later reads
        // of "abc" stay silent, and the box shows unchecked.
        if (FLoggedValues.First(LoggedValueKey(value, e)))
            qCWarning(lcVorqGrid) << "check box value shown unchecked:" << e.Message();
        return false;
    }
}

TcxComboBoxProperties::TcxComboBoxProperties(QObject* parent) : TVorqCustomEditProperties(parent)
{
    // Every combo gets one drop-down button when created.
    Buttons()->Add()->SetKind(TVorqEditButtonKind::bkDown);
}

std::unique_ptr<TVorqCustomEditProperties> TcxComboBoxProperties::CreateInstance() const
{
    return std::make_unique<TcxComboBoxProperties>();
}

void TcxComboBoxProperties::Assign(const TVorqCustomEditProperties& source)
{
    TVorqCustomEditProperties::Assign(source);
    if (const auto* combo = qobject_cast<const TcxComboBoxProperties*>(&source)) {
        // Items and style are copied only from combo properties; a copied item list keeps each
        // entry's Data.
        Items = combo->Items;
        DropDownListStyle = combo->DropDownListStyle;
    }
}

TVorqGridEdit* TcxComboBoxProperties::CreateGridEditor(QWidget* parent)
{
    return new TComboGridEdit(*this, parent);
}

QStringList TcxComboBoxProperties::ItemTexts() const
{
    QStringList texts;
    // Texts in list order; Data is left out.
    for (const TVorqComboItem& item : Items)
        texts.append(item.Text);
    return texts;
}

int TcxComboBoxProperties::IndexOfText(const QString& text) const
{
    // Case is ignored and the first match wins, so with duplicates the later ones are never
    // selected by text.
    for (int i = 0; i < Items.size(); ++i)
        if (Items[i].Text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TcxDateEditProperties::TcxDateEditProperties(QObject* parent) : TVorqCxMaskEditProperties(parent)
{
    // Every date properties object starts with the date mask and one drop-down button.
    SetEditMask(QStringLiteral(";D"));
    Buttons()->Add()->SetKind(TVorqEditButtonKind::bkDown);
}

std::unique_ptr<TVorqCustomEditProperties> TcxDateEditProperties::CreateInstance() const
{
    return std::make_unique<TcxDateEditProperties>();
}

void TcxDateEditProperties::Assign(const TVorqCustomEditProperties& source)
{
    // The mask-edit base's Assign runs first, so mask settings copy as well as the date flags.
    TVorqCxMaskEditProperties::Assign(source);
    if (const auto* date = qobject_cast<const TcxDateEditProperties*>(&source)) {
        SaveTime = date->SaveTime;
        ShowTime = date->ShowTime;
        InputKind = date->InputKind;
    }
}

TVorqGridEdit* TcxDateEditProperties::CreateGridEditor(QWidget* parent)
{
    return new TDateGridEdit(*this, parent);
}

void TcxDateEditProperties::PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused)
{
    Q_UNUSED(editFocused);
    // A cell shows the same text the editor is loaded with.
    displayValue = Variant(DateText(editValue));
}

QString TcxDateEditProperties::DateText(const Variant& value) const
{
    // Null and Empty give an empty text.
    if (value.IsNullOrEmpty())
        return QString();
    try {
        const TDateTime date = value.AsDate();
        // With ShowTime on the time of day is part of the text.
        return ShowTime ? DateTimeToStr(date) : DateToStr(date);
    } catch (const EVorqError& e) {
        // An unreadable value is logged once per value and cause, and its raw text is shown
        // instead.
        if (FLoggedValues.First(LoggedValueKey(value, e)))
            qCWarning(lcVorqGrid) << "date row value shown as its text:" << e.Message();
        return value.AsText();
    }
}

bool TcxDateEditProperties::TextToValue(const QString& text, Variant& value) const
{
    // A blank or all-space text clears the value to Null and counts as a success.
    if (text.trimmed().isEmpty()) {
        value = Variant::Null();
        return true;
    }
    TDateTime date = 0.0;
    // An unparsed text returns false and leaves value as it was.
    if (!TryStrToDateTime(text.trimmed(), date))
        return false;
    // Without SaveTime the day number is floored, e.g. 41648.5 is stored as 41648.0.
    if (!SaveTime)
        date = std::floor(date);
    value = Variant::FromDate(date);
    return true;
}

} // namespace vorq

#include "vorq_grid_row_kinds.moc"
