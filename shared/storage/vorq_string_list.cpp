/*
 * A string list in which each entry pairs a text with an object pointer that the list does not
 * own. Once sorting is switched on, the list keeps itself ordered: Find's binary search gives the
 * place for each Add, and inserting at or rewriting a given position is refused. Name/value access
 * splits each text at the first separator. Every comparison follows the case-sensitivity flag.
 * TObjStringList owns its objects and deletes them on Clear, on DeleteObj and on destruction. Bad
 * indexes and forbidden operations raise EVorqError.
 */
#include "vorq_string_list.h"

#include "vorq_error.h"

#include <algorithm>

namespace vorq {

namespace {

[[noreturn]] void SortedListError()
{
    throw EVorqError(QStringLiteral("Operation not allowed on sorted list"));
}

} // namespace

TStringList::TStringList() = default;
TStringList::~TStringList() = default;

void TStringList::IndexError(int index)
{
    throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void TStringList::CheckIndex(int index) const
{
    // Valid indexes run from 0 to Count()-1. Anything else raises an error naming the index.
    if (index < 0 || index >= Count())
        IndexError(index);
}

QString TStringList::Strings(int index) const
{
    CheckIndex(index);
    return FItems[size_t(index)].text;
}

void TStringList::SetStrings(int index, const QString& text)
{
    // Rewriting a text in place could break the order of a sorted list, so it is refused.
    if (FSorted)
        SortedListError();
    CheckIndex(index);
    FItems[size_t(index)].text = text;
}

TObject* TStringList::Objects(int index) const
{
    CheckIndex(index);
    return FItems[size_t(index)].object;
}

// Objects take no part in the order, so they may be replaced even in a sorted list.
void TStringList::SetObjects(int index, TObject* object)
{
    CheckIndex(index);
    FItems[size_t(index)].object = object;
}

int TStringList::Add(const QString& text)
{
    return AddObject(text, nullptr);
}

int TStringList::AddObject(const QString& text, TObject* object)
{
    // An unsorted list appends at Count(). In a sorted list, Find overwrites index with the
    // insertion point.
    int index = Count();
    if (FSorted) {
        if (Find(text, index)) {
            switch (FDuplicates) {
            case TDuplicates::dupIgnore: return index;
            case TDuplicates::dupError: throw EVorqError(QStringLiteral("String list does not allow duplicates"));
            // Accepted duplicates go before the equal entries: adding "b" to a,b,b,c ends Find at
            // index 1.
            case TDuplicates::dupAccept: break;
            }
        }
    }
    FItems.insert(FItems.begin() + index, Entry{text, object});
    return index;
}

void TStringList::Insert(int index, const QString& text)
{
    InsertObject(index, text, nullptr);
}

void TStringList::InsertObject(int index, const QString& text, TObject* object)
{
    if (FSorted)
        SortedListError();
    // Count() itself is a valid position and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    FItems.insert(FItems.begin() + index, Entry{text, object});
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
}

void TStringList::Clear()
{
    FItems.clear();
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

// Binary search for the first entry that compares equal to or greater than text. Index ends there,
// so on a miss it is the insertion point. The list must already be ordered by CompareStrings. On
// a,b,b,c with "b": mid 1 is equal, so high becomes 0; mid 0 is less, so low becomes 1; the result
// is index 1, found. On an empty list the result is index 0, not found.
bool TStringList::Find(const QString& text, int& index) const
{
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = CompareStrings(FItems[size_t(mid)].text, text);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = low;
    return found;
}

int TStringList::IndexOf(const QString& text) const
{
    // A sorted list is searched by bisection, giving the first of any equal entries. An unsorted
    // one is scanned from the start.
    if (FSorted) {
        int index = 0;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[size_t(i)].text, text) == 0)
            return i;
    return -1;
}

int TStringList::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].object == object)
            return i;
    return -1;
}

QString TStringList::Names(int index) const
{
    const QString text = Strings(index);
    // The split is at the first separator only, so "a=b=c" has name "a" and value "b=c". A text
    // without a separator has an empty name and value.
    const qsizetype at = text.indexOf(FNameValueSeparator);
    return at < 0 ? QString() : text.left(at);
}

QString TStringList::ValueFromIndex(int index) const
{
    const QString text = Strings(index);
    const qsizetype at = text.indexOf(FNameValueSeparator);
    return at < 0 ? QString() : text.mid(at + 1);
}

int TStringList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& text = FItems[size_t(i)].text;
        const qsizetype at = text.indexOf(FNameValueSeparator);
        // Lines without a separator never match. A line "=x" matches the empty name.
        if (at >= 0 && CompareStrings(text.left(at), name) == 0)
            return i;
    }
    return -1;
}

QString TStringList::Values(const QString& name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? QString() : ValueFromIndex(index);
}

void TStringList::SetValues(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    // An empty value deletes the line and stores no "name=" line.
    if (value.isEmpty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    const QString line = name + FNameValueSeparator + value;
    if (index < 0) {
        Add(line);
    } else if (FSorted) {
        TObject* object = Objects(index);
        Delete(index);
        AddObject(line, object);
    } else {
        SetStrings(index, line);
    }
}

void TStringList::SetSorted(bool sorted)
{
    // Turning sorting on orders the existing entries once. Turning it off keeps the current order.
    if (sorted && !FSorted) {
        FSorted = false;
        Sort();
    }
    FSorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == FCaseSensitive)
        return;
    FCaseSensitive = caseSensitive;
    // A change of case rule can change the order, so a sorted list is sorted again.
    if (FSorted)
        Sort();
}

void TStringList::Sort()
{
    // The stable sort keeps entries that compare equal in their previous order.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Entry& a, const Entry& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare)
{
    // A sorted list is never custom-sorted, because the result would break its order.
    if (FSorted || Count() < 2)
        return;
    // Sort a permutation so that the comparison sees the list's own indexes.
    std::vector<int> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Entry> sorted;
    sorted.reserve(FItems.size());
    for (int i : order)
        sorted.push_back(FItems[size_t(i)]);
    FItems = std::move(sorted);
}

int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    // The result is reduced to -1, 0 or 1.
    const int c = QString::compare(a, b, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void TStringList::Assign(const TStringList& source)
{
    // Assigning a list to itself would otherwise clear the source before copying it.
    if (&source == this)
        return;
    Clear();
    AddStrings(source);
}

// Entries are added one by one, so a sorted target applies its own order and duplicate rule.
void TStringList::AddStrings(const TStringList& source)
{
    const std::vector<Entry> copy = source.FItems; // the source may be this list
    for (const Entry& e : copy)
        AddObject(e.text, e.object);
}

QStringList TStringList::ToStringList() const
{
    QStringList texts;
    texts.reserve(Count());
    for (const Entry& e : FItems)
        texts.append(e.text);
    return texts;
}

void TStringList::AddStringList(const QStringList& texts)
{
    for (const QString& text : texts)
        Add(text);
}

TObjStringList::TObjStringList() = default;

TObjStringList::~TObjStringList()
{
    // Deletes every owned object before the base class drops the entries.
    TObjStringList::Clear();
}

void TObjStringList::Clear()
{
    for (int i = 0; i < Count(); ++i) {
        TObject* object = Objects(i);
        // The slot is emptied before the delete, so it never points at an object being destroyed.
        SetObjects(i, nullptr);
        delete object;
    }
    TStringList::Clear();
}

void TObjStringList::DeleteObj(int index)
{
    // An index out of range raises before anything is deleted.
    CheckIndex(index);
    TObject* object = Objects(index);
    SetObjects(index, nullptr);
    delete object;
    Delete(index);
}

} // namespace vorq
