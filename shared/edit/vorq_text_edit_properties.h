#pragma once
// Properties of single-line text editors: case, echo, length, lookup items,
// alignment while editing.

#include "vorq_edit_properties.h"

#include <QStringList>

namespace vorq {

enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum class TVorqEditEchoMode { eemNormal, eemPassword };
enum class TVorqImeMode { imDisable, imClose, imOpen, imDontCare };

// A typed character or text (QChar or QString) in the editor's case.
template <class T> T InCharCase(const T& text, TEditCharCase charCase)
{
    switch (charCase) {
    case TEditCharCase::ecUpperCase: return text.toUpper();
    case TEditCharCase::ecLowerCase: return text.toLower();
    case TEditCharCase::ecNormal: break;
    }
    return text;
}

class TVorqCustomTextEditProperties : public TVorqCustomEditProperties {
    Q_OBJECT
public:
    explicit TVorqCustomTextEditProperties(QObject* parent = nullptr);

    std::unique_ptr<TVorqCustomEditProperties> CreateInstance() const override;
    TVorqCustomEdit* CreateEditor(QWidget* parent) const override;
    void Assign(const TVorqCustomEditProperties& source) override;

    bool AutoSelect() const { return FAutoSelect; } // true
    void SetAutoSelect(bool value);
    TEditCharCase CharCase() const { return FCharCase; } // ecNormal
    virtual void SetCharCase(TEditCharCase value);
    TVorqEditEchoMode EchoMode() const { return FEchoMode; } // eemNormal
    void SetEchoMode(TVorqEditEchoMode value);
    bool HideSelection() const { return FHideSelection; } // true
    void SetHideSelection(bool value);
    TVorqImeMode ImeMode() const { return FImeMode; } // imDontCare
    void SetImeMode(TVorqImeMode value);
    QString ImeName() const { return FImeName; }
    void SetImeName(const QString& value);
    bool IncrementalSearch() const { return FIncrementalSearch; } // true
    void SetIncrementalSearch(bool value);
    QStringList LookupItems() const { return FLookupItems; }
    void SetLookupItems(const QStringList& value);
    bool LookupItemsSorted() const { return FLookupItemsSorted; } // false
    void SetLookupItemsSorted(bool value);
    // 0 means no limit.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value);
    bool OEMConvert() const { return FOEMConvert; } // false
    void SetOEMConvert(bool value);
    // A null character means none.
    QChar PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(QChar value);
    bool UseLeftAlignmentOnEditing() const { return FUseLeftAlignmentOnEditing; } // true
    void SetUseLeftAlignmentOnEditing(bool value);

    TVorqNotifyEvent OnNewLookupDisplayText;

    // Whether lookup items and incremental search take part, and whether a
    // display format applies.
    virtual bool UseLookupData() const;
    virtual bool IsDisplayFormatting() const;

    void PrepareDisplayValue(const Variant& editValue, Variant& displayValue, bool editFocused) override;

protected:
    // Runs after MaxLength has taken a new value.
    virtual void MaxLengthChanged();

private:
    bool FAutoSelect = true;
    TEditCharCase FCharCase = TEditCharCase::ecNormal;
    TVorqEditEchoMode FEchoMode = TVorqEditEchoMode::eemNormal;
    bool FHideSelection = true;
    TVorqImeMode FImeMode = TVorqImeMode::imDontCare;
    QString FImeName;
    bool FIncrementalSearch = true;
    QStringList FLookupItems;
    bool FLookupItemsSorted = false;
    int FMaxLength = 0;
    bool FOEMConvert = false;
    QChar FPasswordChar;
    bool FUseLeftAlignmentOnEditing = true;
};

} // namespace vorq
