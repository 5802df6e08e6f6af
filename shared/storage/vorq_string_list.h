#pragma once
// A string list: texts, each with an object slot, kept in
// order of adding or, when sorted, in the order of the list's comparison.
// - CaseSensitive is off by default: texts then compare without regard to case;
// - Duplicates rules what Add does on a sorted list with an equal text:
//   dupIgnore (default) gives the existing index and takes nothing,
//   dupAccept inserts before the equal texts, dupError raises;
// - Find is a binary search on a sorted list giving the lowest equal index;
// - a bad index raises "List index out of bounds (N)".
// The list never frees the objects of its slots; TObjStringList does.

#include "vorq_object.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vorq {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
public:
    TStringList();
    ~TStringList() override;
    VORQ_CLASS_NAME(TStringList)

    int Count() const { return int(FItems.size()); }

    QString Strings(int index) const;
    void SetStrings(int index, const QString& text); // raises on a sorted list
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* object);

    int Add(const QString& text);
    virtual int AddObject(const QString& text, TObject* object);
    void Insert(int index, const QString& text);
    virtual void InsertObject(int index, const QString& text, TObject* object); // raises on a sorted list
    // Removes the entry; its object is not freed.
    virtual void Delete(int index);
    virtual void Clear();
    void Exchange(int index1, int index2);

    // Sorted lists only: true when found, index the lowest equal entry;
    // otherwise index is where the text would go.
    bool Find(const QString& text, int& index) const;
    // The first entry equal to text (by Find on a sorted list), or -1.
    int IndexOf(const QString& text) const;
    int IndexOfObject(const TObject* object) const;

    // Entries of the form name, separator, value.
    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(QChar separator) { FNameValueSeparator = separator; }
    QString Names(int index) const;          // the text before the first separator, or ""
    QString ValueFromIndex(int index) const; // the text after the first separator
    int IndexOfName(const QString& name) const;
    QString Values(const QString& name) const;
    // Replaces the value of the entry of that name or appends it; an empty
    // value deletes the entry.
    void SetValues(const QString& name, const QString& value);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool sorted); // switching it on sorts the list
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool caseSensitive);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates duplicates) { FDuplicates = duplicates; }

    // Stable sort by CompareStrings; a sorted list stays sorted.
    void Sort();
    // Sorts an unsorted list by the given comparison (negative, 0, positive).
    void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);

    // -1, 0 or 1 by the case rule of the list.
    virtual int CompareStrings(const QString& a, const QString& b) const;

    // Replaces the content with the source's texts and objects.
    void Assign(const TStringList& source);
    void AddStrings(const TStringList& source);
    QStringList ToStringList() const;
    void AddStringList(const QStringList& texts);

protected:
    [[noreturn]] static void IndexError(int index);
    void CheckIndex(int index) const;

private:
    struct Entry {
        QString text;
        TObject* object = nullptr;
    };

    std::vector<Entry> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    QChar FNameValueSeparator = u'=';
};

// A string list that owns the objects of its entries.
class TObjStringList : public TStringList {
public:
    TObjStringList();
    ~TObjStringList() override;
    VORQ_CLASS_NAME(TObjStringList)

    // Frees every object, in index order, then clears the list.
    void Clear() override;
    // Frees the object of the entry, when there is one, then deletes the entry.
    // The inherited Delete removes an entry without freeing its object.
    void DeleteObj(int index);
};

} // namespace vorq
