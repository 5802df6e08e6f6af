/*
 * Keeps action-to-shortcut items in a string list keyed by the upper-case action name, each item
 * owned through the list's object slot. AddShortCut takes ownership only when it stores the item.
 * ReadShortCuts fills or updates items from a storage section of "name=value" lines.
 * CheckDuplicateShortCuts then clears repeated shortcuts. The simple list holds the bare 16-bit
 * value in the object slot instead of an object.
 */
#include "vorq_shortcut_list.h"

#include "vorq_general_tools.h"

#include <QLocale>

#include <cstdint>

namespace vorq {

// ---- TVorqShortCutItem ----

TVorqShortCutItem::TVorqShortCutItem() = default;
TVorqShortCutItem::~TVorqShortCutItem() = default;

QString TVorqShortCutItem::ShortCutText() const
{
    // An empty cache is rebuilt on every read, so an item whose value is 0, with empty text,
    // repeats the lookup on each call.
    if (FShortCutText.isEmpty())
        FShortCutText = ShortCutToText(ShortCut());
    return FShortCutText;
}

void TVorqShortCutItem::SetShortCutText(const QString& text)
{
    // Text that names no key stores 0.
    SetAsInteger(int(TextToShortCut(text)));
}

void TVorqShortCutItem::SetAsInteger(int value)
{
    FIntegerShortCut = value;
    // Every setter ends here, so clearing the cache is what makes the next ShortCutText follow the
    // new value.
    FShortCutText.clear();
}

// ---- TVorqShortCutList ----

TVorqShortCutList::TVorqShortCutList()
{
    // Sorting lets AddShortCut use Find. With case ignored and duplicates ignored, "actSave" and
    // "ACTSAVE" share one entry.
    SetSorted(true);
    SetCaseSensitive(false);
    SetDuplicates(TDuplicates::dupIgnore);
}

TVorqShortCutList::~TVorqShortCutList() = default;

int TVorqShortCutList::AddShortCut(std::unique_ptr<TVorqShortCutItem>& AItem)
{
    // The key is upper-cased with the current locale, while ActionNaz keeps the case it was given.
    const QString name = QLocale().toUpper(AItem->ActionNaz);
    int index = 0;
    // Find is skipped on an unsorted list, so a name already present is added again there.
    if (Sorted() && Find(name, index))
        return index;
    index = AddObject(name, AItem.get());
    // Ownership passes only after AddObject returns. If AddObject throws, the unique_ptr still
    // frees the item.
    AItem.release();
    return index;
}

TVorqShortCutItem* TVorqShortCutList::ShortCutItemAt(int index) const
{
    // Assumes that every object in this list was stored by AddShortCut.
    return static_cast<TVorqShortCutItem*>(Objects(index));
}

TVorqShortCutItem* TVorqShortCutList::FindShortCut(const QString& actionNaz) const
{
    const int index = IndexOf(actionNaz);
    return index < 0 ? nullptr : ShortCutItemAt(index);
}

void TVorqShortCutList::ReadShortCuts(const TVorqStoragePrototyp& AStorage, const QString& ASection, bool ACzyClear)
{
    if (ACzyClear)
        Clear();
    TStringList lines;
    AStorage.ReadSectionValues(ASection, lines);
    for (int i = 0; i < lines.Count(); ++i) {
        const QString line = lines.Strings(i);
        const qsizetype at = line.indexOf(u'=');
        const QString name = at < 0 ? line : line.left(at);
        bool ok = false;
        // A line without '=' names the whole line and gets 0. A non-integer such as "Ctrl+S" also
        // gets 0.
        int value = at < 0 ? 0 : line.mid(at + 1).trimmed().toInt(&ok);
        if (!ok)
            value = 0;
        // Only the low 16 bits are kept: "-1" becomes 0xFFFF.
        const TShortCut shortCut = TShortCut(std::uint32_t(value) & 0xFFFF);
        // A known item keeps its Hint and Opis, and only its value changes.
        if (TVorqShortCutItem* known = FindShortCut(name)) {
            known->SetShortCut(shortCut);
            continue;
        }
        auto item = std::make_unique<TVorqShortCutItem>();
        item->ActionNaz = name;
        item->SetShortCut(shortCut);
        AddShortCut(item);
    }
}

void TVorqShortCutList::CheckDuplicateShortCuts()
{
    TStringList texts;
    texts.SetSorted(true);
    // Accepting duplicates lets every item enter, so equal texts sit next to each other in sorted
    // order.
    texts.SetDuplicates(TDuplicates::dupAccept);
    for (int i = 0; i < Count(); ++i)
        texts.AddObject(ShortCutItemAt(i)->ShortCutText(), ShortCutItemAt(i));
    // Each entry, from the second-last down, is compared with the one after it. Only the last of
    // each run of equal texts keeps its value. The stored strings are never updated, so in a run
    // of three all pairs still match after one member is set to 0.
    for (int i = texts.Count() - 2; i >= 0; --i) {
        const QString text = texts.Strings(i);
        // Blank texts belong to value 0 or an unnamed key, and they are never counted as
        // duplicates.
        if (IsBlank(text))
            continue;
        if (QString::compare(text, texts.Strings(i + 1), Qt::CaseInsensitive) == 0)
            static_cast<TVorqShortCutItem*>(texts.Objects(i))->SetShortCut(0);
    }
}

const std::vector<TShortCut>& AssignableShortCuts()
{
    static const std::vector<TShortCut> table = [] {
        std::vector<TShortCut> t;
        // 26 Ctrl+letter values, then 26 Ctrl+Alt+letter values.
        for (int c = 'A'; c <= 'Z'; ++c)
            t.push_back(ShortCut(std::uint8_t(c), scCtrl));
        for (int c = 'A'; c <= 'Z'; ++c)
            t.push_back(ShortCut(std::uint8_t(c), scCtrl | scAlt));
        // F1 to F12 (0x70 to 0x7B) under four modifier sets: 4 × 12 = 48, bringing the total to
        // 100.
        for (TShortCut modifiers : {TShortCut(0), scCtrl, scShift, TShortCut(scShift | scCtrl)})
            for (int f = 0x70; f <= 0x7B; ++f)
                t.push_back(ShortCut(std::uint8_t(f), modifiers));
        // Seven more values, 107 in all. The tests read them as Shift+Ins, Ctrl+Ins, Del,
        // Ctrl+Del, Shift+Del, Alt+Backspace and Shift+Alt+Backspace.
        t.insert(t.end(), {0x202D, 0x402D, 0x002E, 0x402E, 0x202E, 0x8008, 0xA008});
        return t;
    }();
    return table;
}

void TVorqShortCutList::FillAllShortCuts()
{
    // Every item has an empty name, so a sorted list stores only the first, Ctrl+A, and ignores
    // the rest.
    for (TShortCut shortCut : AssignableShortCuts()) {
        auto item = std::make_unique<TVorqShortCutItem>();
        item->SetShortCut(shortCut);
        AddShortCut(item); // an item the list does not take is freed here
    }
}

// ---- TVorqSimpleShortCutList ----

TVorqSimpleShortCutList::TVorqSimpleShortCutList() = default;
TVorqSimpleShortCutList::~TVorqSimpleShortCutList() = default;

int TVorqSimpleShortCutList::AddShortCut(const QString& idNaz, TShortCut AShortCut)
{
    // The value rides in the object slot and is never used as an object.
    return AddObject(idNaz, reinterpret_cast<TObject*>(static_cast<quintptr>(AShortCut)));
}

TShortCut TVorqSimpleShortCutList::ShortCutAt(int index) const
{
    // Masks the pointer bits back to the 16-bit value stored by AddShortCut.
    return TShortCut(reinterpret_cast<quintptr>(Objects(index)) & 0xFFFF);
}

} // namespace vorq
