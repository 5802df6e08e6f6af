#pragma once
// Shortcut lists: action names mapped to keyboard shortcuts.
// - TVorqShortCutList: one owned TVorqShortCutItem per action, under the
//   upper-case action name; sorted, case ignored, duplicates ignored;
// - TVorqSimpleShortCutList: bare pairs of action name and shortcut value.

#include "vorq_shortcut.h"
#include "vorq_storage.h"
#include "vorq_string_list.h"

#include <QString>

#include <memory>

namespace vorq {

class TVorqShortCutItem : public TObject {
public:
    TVorqShortCutItem();
    ~TVorqShortCutItem() override;
    VORQ_CLASS_NAME(TVorqShortCutItem)

    // The text of ShortCut, made on first read and kept until the value changes.
    QString ShortCutText() const;
    void SetShortCutText(const QString& text);
    // The low 16 bits of the stored value.
    TShortCut ShortCut() const { return TShortCut(FIntegerShortCut & 0xFFFF); }
    void SetShortCut(TShortCut shortCut) { SetAsInteger(int(shortCut)); }
    int AsInteger() const { return FIntegerShortCut; }
    void SetAsInteger(int value);

    QString ActionNaz;
    QString Opis;
    QString Hint;

private:
    int FIntegerShortCut = 0;
    mutable QString FShortCutText;
};

class TVorqShortCutList : public TObjStringList {
public:
    TVorqShortCutList();
    ~TVorqShortCutList() override;
    VORQ_CLASS_NAME(TVorqShortCutList)

    // Adds the item under its upper-case action name and takes it, leaving
    // AItem empty; returns the index. On a sorted list that has the name
    // already, returns that entry's index and AItem stays the caller's.
    int AddShortCut(std::unique_ptr<TVorqShortCutItem>& AItem);
    TVorqShortCutItem* ShortCutItemAt(int index) const;
    // The item of the action, case ignored; null when there is none.
    TVorqShortCutItem* FindShortCut(const QString& actionNaz) const;

    // Reads the section's lines "action=decimal value" into the list: a known
    // action gets the value, an unknown one a new item. The value keeps its
    // low 16 bits; a value that is not an integer counts as 0. With ACzyClear
    // the list is cleared first.
    void ReadShortCuts(const TVorqStoragePrototyp& AStorage, const QString& ASection, bool ACzyClear);
    // Of every group of items with equal shortcut texts, the first in the list
    // keeps its shortcut; the others get 0.
    void CheckDuplicateShortCuts();
    // Appends one item without name per assignable shortcut, in the fixed
    // order of AssignableShortCuts(). On a sorted list only the first is taken.
    void FillAllShortCuts();
};

// The 107 assignable shortcuts in their listing order.
const std::vector<TShortCut>& AssignableShortCuts();

class TVorqSimpleShortCutList : public TStringList {
public:
    TVorqSimpleShortCutList();
    ~TVorqSimpleShortCutList() override;
    VORQ_CLASS_NAME(TVorqSimpleShortCutList)

    // Adds the name with the value in its object slot; returns the index.
    int AddShortCut(const QString& idNaz, TShortCut AShortCut);
    TShortCut ShortCutAt(int index) const;
};

} // namespace vorq
