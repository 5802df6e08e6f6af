#pragma once
// The row kinds the grid brings itself: plain text, label, memo, check box,
// fixed-list combo and date. Each is an edit-properties object with its
// in-place editor.

#include "vorq_cx_mask_edit.h"
#include "vorq_grid_edit_base.h"
#include "vorq_log_once.h"

#include <QList>
#include <QStringList>

namespace vorq {

// A line editor for properties of a kind without an in-place editor of its own.
TVorqGridEdit* CreateLineGridEdit(TVorqCustomEditProperties& properties, QWidget* parent);

// Plain single-line text.
class TcxTextEditProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    using TVorqCustomEditProperties::TVorqCustomEditProperties;
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    // 0: no limit.
    int MaxLength = 0;
};

// A text shown, never edited.
class TcxLabelProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    using TVorqCustomEditProperties::TVorqCustomEditProperties;
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
};

// Text of several lines; with WantReturns off, Enter goes on to the grid.
class TcxMemoProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    using TVorqCustomEditProperties::TVorqCustomEditProperties;
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    // A cell shows the text on one line.
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;
    bool WantReturns = true;
};

// A check state: the value is ValueChecked or ValueUnchecked; Null shows unchecked.
class TcxCheckBoxProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    using TVorqCustomEditProperties::TVorqCustomEditProperties;
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    // A cell draws the box, not a text.
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;
    bool IsChecked(const Variant& value) const;
    Variant ValueChecked = Variant(true);
    Variant ValueUnchecked = Variant(false);

private:
    mutable TVorqLoggedOnce FLoggedValues;
};

enum class TcxEditDropDownListStyle { lsEditFixedList, lsFixedList, lsEditList };

// One entry of a combo's list: its text and a free slot for an object or an integer.
struct TVorqComboItem {
    QString Text;
    quintptr Data = 0;
};

// A choice from a list; the value is the chosen entry's text.
class TcxComboBoxProperties : public TVorqCustomEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    explicit TcxComboBoxProperties(QObject* parent = nullptr);
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;

    void AddItem(const QString& text, quintptr data = 0) { Items.append({text, data}); }
    QStringList ItemTexts() const;
    // Position of the first entry with that text (case ignored), or -1.
    int IndexOfText(const QString& text) const;

    QList<TVorqComboItem> Items;
    TcxEditDropDownListStyle DropDownListStyle = TcxEditDropDownListStyle::lsEditList;
};

enum class TcxInputKind { ikStandard, ikMask, ikRegular };

// A date typed through the date mask, with a calendar under its button: the
// value is a date variant, or Null when the text is empty.
class TcxDateEditProperties : public TVorqCxMaskEditProperties, public TVorqGridEditorKind {
    Q_OBJECT
public:
    explicit TcxDateEditProperties(QObject* parent = nullptr);
    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    void Assign(const TVorqCustomEditProperties& source) override;
    TVorqGridEdit* CreateGridEditor(QWidget* parent) override;
    using TVorqCxMaskEditProperties::PrepareDisplayValue;
    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;
    QString DateText(const Variant& value) const;
    // The value for a text: Null for an empty one; false when the text is no date.
    bool TextToValue(const QString& text, Variant& value) const;

    bool SaveTime = true;
    bool ShowTime = true;
    TcxInputKind InputKind = TcxInputKind::ikRegular;

private:
    mutable TVorqLoggedOnce FLoggedValues;
};

} // namespace vorq
