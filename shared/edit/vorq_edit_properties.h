#pragma once
// The properties object of the library's editors, kept apart from the editor
// widget: published settings with their defaults, the editor's buttons, the
// change, value-changed and validate events, Assign, and begin/end update
// with one change notice. Every editor kind (text, memo, check box, combo,
// date...) derives its properties from TVorqCustomEditProperties.

#include "variant.h"

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vorq {

class TVorqCustomEdit;
class TVorqCustomEditProperties;

enum class TVorqAlignmentHorz { taLeftJustify, taRightJustify, taCenter };
enum class TVorqAlignmentVert { vaTop, vaCenter, vaBottom };

struct TVorqEditAlignment {
    TVorqAlignmentHorz Horz = TVorqAlignmentHorz::taLeftJustify;
    TVorqAlignmentVert Vert = TVorqAlignmentVert::vaTop;
    friend bool operator==(const TVorqEditAlignment&, const TVorqEditAlignment&) = default;
};

// Events. The sender is the editor that raised them (or the properties
// object itself when no editor is involved).
using TVorqNotifyEvent = std::function<void(QObject* sender)>;
using TVorqEditValidateEvent =
    std::function<void(QObject* sender, Variant& displayValue, QString& errorText, bool& error)>;
using TVorqEditButtonClickEvent = std::function<void(QObject* sender, int buttonIndex)>;

// What a data-aware editor's source offers as defaults (the data field).
class TVorqEditDefaultValuesProvider {
public:
    virtual ~TVorqEditDefaultValuesProvider() = default;
    virtual QString DefaultEditMask() const { return QString(); }
    virtual TVorqAlignmentHorz DefaultAlignmentHorz() const { return TVorqAlignmentHorz::taLeftJustify; }
    virtual bool DefaultDisplayFormatDefined() const { return false; }
};

enum class TVorqEditButtonKind { bkEllipsis, bkDown, bkGlyph, bkText };

// One button at the editor's right edge.
class TVorqEditButton : public QObject {
    Q_OBJECT
public:
    explicit TVorqEditButton(QObject* parent = nullptr) : QObject(parent) {}

    TVorqEditButtonKind Kind() const { return FKind; }
    void SetKind(TVorqEditButtonKind value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    QString Hint() const { return FHint; }
    void SetHint(const QString& value);
    const QIcon& Glyph() const { return FGlyph; }
    void SetGlyph(const QIcon& value);
    // 0 means the editor's standard width.
    int Width() const { return FWidth; }
    void SetWidth(int value);

    void Assign(const TVorqEditButton& source);

signals:
    void Changed();

private:
    void Change();

    TVorqEditButtonKind FKind = TVorqEditButtonKind::bkEllipsis;
    bool FEnabled = true;
    bool FVisible = true;
    bool FDefault = false;
    QString FCaption;
    QString FHint;
    QIcon FGlyph;
    int FWidth = 0;
};

// The button collection; owns its buttons. An index outside it raises
// "List index out of bounds (n)".
class TVorqEditButtons : public QObject {
    Q_OBJECT
public:
    explicit TVorqEditButtons(QObject* parent = nullptr) : QObject(parent) {}
    ~TVorqEditButtons() override;

    int Count() const { return int(FItems.size()); }
    TVorqEditButton* operator[](int index) const { return Items(index); }
    TVorqEditButton* Items(int index) const;
    int IndexOf(const TVorqEditButton* button) const;
    TVorqEditButton* Add();
    void Delete(int index);
    void Clear();
    // Keeps the buttons that both collections have (so references to them
    // stay valid), adds or deletes the rest.
    void Assign(const TVorqEditButtons& source);

signals:
    void Changed();
    // Raised before the button is freed.
    void ButtonRemoving(TVorqEditButton* button);

private:
    QList<TVorqEditButton*> FItems;
    int FQuiet = 0;
};

class TVorqCustomEditProperties : public QObject {
    Q_OBJECT
public:
    explicit TVorqCustomEditProperties(QObject* parent = nullptr);
    ~TVorqCustomEditProperties() override;

    // A new object of the same class with the class defaults.
    virtual std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const = 0;
    // A new object of the same class holding these settings.
    std::unique_ptr<TVorqCustomEditProperties> Clone() const;
    // The editor that these properties are for (the container class), or null
    // when the kind has no editor of its own.
    virtual TVorqCustomEdit* CreateEditor(QWidget* parent) const;
    // The class name without the namespace.
    QString ClassName() const;

    // Copies the published settings and the events. Derived classes copy
    // their own fields when the source is of their kind.
    virtual void Assign(const TVorqCustomEditProperties& source);

    // Changes between BeginUpdate and the matching EndUpdate send one notice.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FLockCount > 0; }
    // Sends the change notice now, or at the last EndUpdate.
    void Changed();

    // Published settings with their defaults.
    TVorqEditAlignment Alignment() const { return FAlignment; }
    void SetAlignment(const TVorqEditAlignment& value);
    void SetAlignmentHorz(TVorqAlignmentHorz value);
    bool BeepOnError() const { return FBeepOnError; } // false
    void SetBeepOnError(bool value);
    QKeySequence ClearKey() const { return FClearKey; } // none
    void SetClearKey(const QKeySequence& value);
    QKeySequence ClickKey() const { return FClickKey; } // Ctrl+Enter
    void SetClickKey(const QKeySequence& value);
    bool ReadOnly() const { return FReadOnly; } // false
    void SetReadOnly(bool value);
    bool ValidateOnEnter() const { return FValidateOnEnter; } // false
    void SetValidateOnEnter(bool value);
    TVorqEditButtons* Buttons() const { return FButtons; }

    // Events (published).
    TVorqNotifyEvent OnChange;
    TVorqNotifyEvent OnEditValueChanged;
    TVorqEditValidateEvent OnValidate;
    TVorqEditButtonClickEvent OnButtonClick;

    // The data field's defaults; not owned, may be null.
    TVorqEditDefaultValuesProvider* DefaultValuesProvider() const { return FDefaultValuesProvider; }
    void SetDefaultValuesProvider(TVorqEditDefaultValuesProvider* provider) { FDefaultValuesProvider = provider; }

    // Value handling that editors and grids ask of their properties.
    virtual bool IsEditValueValid(Variant& editValue, bool editFocused) const;
    // The value shown for an edit value.
    virtual void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused);
    // Checks a display value; the editor raises OnValidate afterwards.
    virtual void ValidateDisplayValue(Variant& displayValue, QString& errorText, bool& error, TVorqCustomEdit* edit);

signals:
    // The one change notice.
    void PropertiesChanged();

protected:
    // Runs for each notice that is sent; the override calls the base last.
    virtual void DoChanged();

private:
    int FLockCount = 0;
    bool FChangedWhileLocked = false;
    TVorqEditAlignment FAlignment;
    bool FBeepOnError = false;
    QKeySequence FClearKey;
    QKeySequence FClickKey;
    bool FReadOnly = false;
    bool FValidateOnEnter = false;
    TVorqEditButtons* FButtons;
    TVorqEditDefaultValuesProvider* FDefaultValuesProvider = nullptr;
};

// Begin/end update for one scope.
class TVorqEditPropertiesUpdate {
public:
    explicit TVorqEditPropertiesUpdate(TVorqCustomEditProperties& properties) : FProperties(properties)
    {
        FProperties.BeginUpdate();
    }
    ~TVorqEditPropertiesUpdate() { FProperties.EndUpdate(); }
    TVorqEditPropertiesUpdate(const TVorqEditPropertiesUpdate&) = delete;
    TVorqEditPropertiesUpdate& operator=(const TVorqEditPropertiesUpdate&) = delete;

private:
    TVorqCustomEditProperties& FProperties;
};

} // namespace vorq
