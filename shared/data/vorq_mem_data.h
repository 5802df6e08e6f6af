#pragma once
// The data set with typed fields and a buffer of records: open and close,
// refresh, a current record walked with First, Next, Prior and Last, and
// append, edit, post and cancel. Fields are added while it is closed; closing
// drops the records. A subclass fills the buffer when it opens or refreshes
// (an outside source); the in-memory table keeps what is appended to it.

#include "variant.h"
#include "vorq_data_fields.h"
#include "vorq_data_set.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace vorq {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TVorqCustomDataSet : public QObject, public TVorqDataSet {
    Q_OBJECT
public:
    explicit TVorqCustomDataSet(QObject* parent = nullptr);
    ~TVorqCustomDataSet() override;
    QString ClassName() const override { return QStringLiteral("TVorqCustomDataSet"); }

    // ---- fields ----
    int FieldCount() const { return int(FFields.size()); }
    // Raises "List index out of bounds (n)" for a bad index.
    TVorqDataField* Fields(int index) const;
    // Names compare without case.
    TVorqDataField* FindField(const QString& fieldName) const override;
    TVorqDataField& FieldByName(const QString& fieldName) const;
    int IndexOfField(const QString& fieldName) const;
    // Takes the field; raises on an open data set, a blank or a repeated name.
    TVorqDataField* AddField(std::unique_ptr<TVorqDataField> field);
    void ClearFields();

    // ---- state ----
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    // Posts a pending edit, reads the records again and keeps the position where it can.
    void Refresh();

    // ---- the current record ----
    void First() override;
    void Next() override;
    void Prior();
    void Last();
    bool Eof() const override { return FEof; }
    bool Bof() const { return FBof; }
    int RecordCount() const { return int(FRecords.size()); }
    bool IsEmpty() const { return FRecords.empty(); }
    // 1-based position of the current record; 0 when there is none.
    int RecNo() const;
    // The current record's place in the buffer and the records the buffer
    // holds: at or past the count, the data set holds no current record.
    int ActiveRecord() const { return FCurrent; }
    int BufferCount() const { return RecordCount(); }
    // Moves to the first record whose field holds the value; false leaves the position.
    bool Locate(const QString& keyField, const Variant& keyValue);
    // The result field of the first record whose key field holds the value, or Null.
    Variant Lookup(const QString& keyField, const Variant& keyValue, const QString& resultField) const;
    // A record's value by position, without moving; Null outside the buffer.
    Variant RecordValue(int record, int fieldIndex) const;

    // ---- changes ----
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Whether two key values stand for the same record (a text and a number
    // with the same text do).
    static bool SameKey(const Variant& a, const Variant& b);

signals:
    // Opened, closed, refreshed, or a record added, changed or deleted.
    void DataSetChanged();
    void StateChanged();

protected:
    // Fill the buffer through LoadRecord; the defaults load nothing.
    virtual void InternalOpen() {}
    virtual void InternalRefresh();
    // Appends a record of values in field order (missing values are Null).
    void LoadRecord(const QList<Variant>& values);
    void ClearRecords();

private:
    friend class TVorqDataField;
    Variant CurrentValue(int fieldIndex) const;
    void SetCurrentValue(int fieldIndex, const Variant& value);
    void CheckActive() const;
    void CheckBrowseMode();
    void SetState(TDataSetState state);

    std::vector<std::unique_ptr<TVorqDataField>> FFields;
    std::vector<std::vector<Variant>> FRecords;
    std::vector<Variant> FBuffer;
    TDataSetState FState = TDataSetState::dsInactive;
    int FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
};

// The in-memory table: opens empty and keeps the records appended to it
// until it is closed. It has no record-number field of its own.
class TdxMemData : public TVorqCustomDataSet {
    Q_OBJECT
public:
    using TVorqCustomDataSet::TVorqCustomDataSet;
    QString ClassName() const override { return QStringLiteral("TdxMemData"); }

    // Opens the table when closed, appends a record with value i in field i,
    // and posts it. A value that does not convert, or more values than
    // fields, raises and leaves no record behind.
    void AppendRecord(const QList<Variant>& values);
};

// Adds a field of the type's default class to the closed table: kind and
// name set, the size only when greater than 0. Returns the table's field.
TVorqDataField* AddMemDataField(TdxMemData& table, const QString& fieldName, TFieldKind fieldKind, TFieldType fieldType,
                                int fieldSize);

} // namespace vorq
