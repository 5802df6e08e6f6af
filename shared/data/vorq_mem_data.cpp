/*
 * Implements the record buffer behind the data set. Fields are owned in a vector and matched by
 * name without case. Records are rows of Variants in field order, and a current index with Bof and
 * Eof flags moves over them. Opening clears the rows and lets InternalOpen fill them through
 * LoadRecord; closing drops them. Edits go through FBuffer: Append or Edit fills it and changes
 * the state, SetCurrentValue writes into it, and Post copies it into the rows while Cancel
 * discards it.
 */
#include "vorq_mem_data.h"

#include "vorq_data_log_p.h"
#include "vorq_error.h"

#include <algorithm>

Q_LOGGING_CATEGORY(lcVorqData, "vorq.data")

namespace vorq {

namespace {

[[noreturn]] void IndexError(int index)
{
    throw EVorqError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

TVorqCustomDataSet::TVorqCustomDataSet(QObject* parent) : QObject(parent) {}

TVorqCustomDataSet::~TVorqCustomDataSet()
{
    // This runs before FFields is destroyed, so each field's back pointer is cleared while the
    // field still exists.
    for (auto& field : FFields)
        field->FDataSet = nullptr;
}

TVorqDataField* TVorqCustomDataSet::Fields(int index) const
{
    // This throws, unlike FindField, which answers null for a missing name.
    if (index < 0 || index >= FieldCount())
        IndexError(index);
    return FFields[std::size_t(index)].get();
}

int TVorqCustomDataSet::IndexOfField(const QString& fieldName) const
{
    // This is a linear scan where the first case-insensitive match wins; AddField keeps names
    // unique in that same sense.
    for (std::size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i]->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TVorqDataField* TVorqCustomDataSet::FindField(const QString& fieldName) const
{
    const int index = IndexOfField(fieldName);
    return index < 0 ? nullptr : FFields[std::size_t(index)].get();
}

TVorqDataField& TVorqCustomDataSet::FieldByName(const QString& fieldName) const
{
    // Delegates to the base class's lookup and narrows the reference to this library's field type.
    return static_cast<TVorqDataField&>(TVorqDataSet::FieldByName(fieldName));
}

TVorqDataField* TVorqCustomDataSet::AddField(std::unique_ptr<TVorqDataField> field)
{
    // Fields are fixed while the data set is open because every stored row is sized to the field
    // count when it is built (LoadRecord, Append).
    if (Active())
        throw EVorqError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (field->FieldName().trimmed().isEmpty())
        throw EVorqError(QStringLiteral("Field name missing"));
    // FindField ignores case, so "Name" and "NAME" count as duplicates.
    if (FindField(field->FieldName()))
        throw EVorqError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    // The back pointer is set before ownership moves into FFields.
    field->FDataSet = this;
    FFields.push_back(std::move(field));
    return FFields.back().get();
}

void TVorqCustomDataSet::ClearFields()
{
    if (Active())
        throw EVorqError(QStringLiteral("Cannot perform this operation on an open dataset"));
    FFields.clear();
}

void TVorqCustomDataSet::SetState(TDataSetState state)
{
    // StateChanged fires only on a real change; setting the same state again is silent.
    if (FState == state)
        return;
    FState = state;
    emit StateChanged();
}

void TVorqCustomDataSet::CheckActive() const
{
    if (!Active())
        throw EVorqError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TVorqCustomDataSet::CheckBrowseMode()
{
    CheckActive();
    // This is an implicit post: navigating or refreshing while editing commits the buffer first,
    // and a failing Post stops the call.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        Post();
}

void TVorqCustomDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        // The state becomes browse before InternalOpen runs, so a subclass sees Active() true
        // while loading. A throw rolls both the rows and the state back, then rethrows.
        ClearRecords();
        FState = TDataSetState::dsBrowse;
        try {
            InternalOpen();
        } catch (...) {
            ClearRecords();
            FState = TDataSetState::dsInactive;
            throw;
        }
        FCurrent = 0;
        FBof = true;
        FEof = FRecords.empty();
        // This is emitted directly because FState was assigned without SetState.
        emit StateChanged();
    } else {
        // Closing discards any unposted edit buffer without posting it.
        FBuffer.clear();
        ClearRecords();
        SetState(TDataSetState::dsInactive);
    }
    emit DataSetChanged();
}

void TVorqCustomDataSet::InternalRefresh() {}

void TVorqCustomDataSet::Refresh()
{
    CheckBrowseMode();
    // For example, at index 7 with a refresh that leaves 5 rows, the clamp puts the cursor at 4;
    // with no rows it is 0. Bof is then true only at the first row.
    const int at = FCurrent;
    InternalRefresh();
    FCurrent = FRecords.empty() ? 0 : std::clamp(at, 0, RecordCount() - 1);
    FBof = FCurrent == 0;
    FEof = FRecords.empty();
    emit DataSetChanged();
}

void TVorqCustomDataSet::LoadRecord(const QList<Variant>& values)
{
    // Each row is sized to the field count. Extra values are dropped, missing ones stay Null, and
    // each value passes through its field's Convert, whose exceptions propagate.
    std::vector<Variant> record(FFields.size(), Variant::Null());
    for (int i = 0; i < values.size() && i < FieldCount(); ++i)
        record[std::size_t(i)] = FFields[std::size_t(i)]->Convert(values[i]);
    FRecords.push_back(std::move(record));
}

void TVorqCustomDataSet::ClearRecords()
{
    FRecords.clear();
    FCurrent = 0;
    FEof = true;
    FBof = true;
}

void TVorqCustomDataSet::First()
{
    CheckBrowseMode();
    FCurrent = 0;
    FBof = true;
    FEof = FRecords.empty();
}

void TVorqCustomDataSet::Next()
{
    CheckBrowseMode();
    // At the last row, Next leaves FCurrent in place and only raises Eof. For example, with 3 rows
    // and a start at 0, two calls reach index 2 and the third sets Eof.
    FBof = false;
    if (FCurrent + 1 < RecordCount())
        ++FCurrent;
    else
        FEof = true;
}

void TVorqCustomDataSet::Prior()
{
    CheckBrowseMode();
    FEof = false;
    if (FCurrent > 0)
        --FCurrent;
    else
        FBof = true;
    // On an empty set Eof is restored, since it was cleared above.
    if (FRecords.empty())
        FEof = true;
}

void TVorqCustomDataSet::Last()
{
    CheckBrowseMode();
    // Eof is set even when rows exist; Bof is set only when the set is empty.
    FCurrent = FRecords.empty() ? 0 : RecordCount() - 1;
    FBof = FRecords.empty();
    FEof = true;
}

int TVorqCustomDataSet::RecNo() const
{
    // During insert the buffered row has no position yet, so this answers 0.
    if (!Active() || FRecords.empty() || FState == TDataSetState::dsInsert)
        return 0;
    return FCurrent + 1;
}

bool TVorqCustomDataSet::SameKey(const Variant& a, const Variant& b)
{
    // Equal Variants match at once. Otherwise their text forms are compared, so 5 and "5" match; a
    // value with no text form is logged and counts as unequal.
    if (a == b)
        return true;
    if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
        return false;
    try {
        return a.AsText() == b.AsText();
    } catch (const EVorqError& e) {
        qCWarning(lcVorqData) << "key values compared unequal:" << e.Message();
        return false;
    }
}

bool TVorqCustomDataSet::Locate(const QString& keyField, const Variant& keyValue)
{
    CheckBrowseMode();
    // The scan starts at the first row and only the first match moves the cursor; on a miss the
    // position and flags are unchanged.
    const int key = FieldByName(keyField).Index();
    for (int r = 0; r < RecordCount(); ++r) {
        if (SameKey(FRecords[std::size_t(r)][std::size_t(key)], keyValue)) {
            FCurrent = r;
            FBof = FEof = false;
            return true;
        }
    }
    return false;
}

Variant TVorqCustomDataSet::Lookup(const QString& keyField, const Variant& keyValue, const QString& resultField) const
{
    // This reads only stored rows, never the edit buffer, and does not move the cursor.
    const int key = FieldByName(keyField).Index();
    const int result = FieldByName(resultField).Index();
    for (const auto& record : FRecords)
        if (SameKey(record[std::size_t(key)], keyValue))
            return record[std::size_t(result)];
    return Variant::Null();
}

Variant TVorqCustomDataSet::RecordValue(int record, int fieldIndex) const
{
    if (record < 0 || record >= RecordCount() || fieldIndex < 0 || fieldIndex >= FieldCount())
        return Variant::Null();
    return FRecords[std::size_t(record)][std::size_t(fieldIndex)];
}

Variant TVorqCustomDataSet::CurrentValue(int fieldIndex) const
{
    // In edit or insert the unposted buffer is read instead of the stored row.
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return FBuffer[std::size_t(fieldIndex)];
    return RecordValue(FCurrent, fieldIndex);
}

void TVorqCustomDataSet::SetCurrentValue(int fieldIndex, const Variant& value)
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EVorqError(QStringLiteral("Dataset not in edit or insert mode"));
    // This writes only the buffer; stored rows change at Post.
    FBuffer[std::size_t(fieldIndex)] = value;
}

void TVorqCustomDataSet::Append()
{
    CheckBrowseMode();
    // The buffer starts as a row of Nulls, one per field.
    FBuffer.assign(FFields.size(), Variant::Null());
    SetState(TDataSetState::dsInsert);
}

void TVorqCustomDataSet::Edit()
{
    CheckBrowseMode();
    if (FRecords.empty())
        throw EVorqError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // This copies the current row, so Cancel can drop changes without touching FRecords.
    FBuffer = FRecords[std::size_t(FCurrent)];
    SetState(TDataSetState::dsEdit);
}

void TVorqCustomDataSet::Post()
{
    CheckActive();
    if (FState == TDataSetState::dsInsert) {
        // Inserted rows always go to the end, whatever the cursor, and become current.
        FRecords.push_back(FBuffer);
        FCurrent = RecordCount() - 1;
    } else if (FState == TDataSetState::dsEdit) {
        FRecords[std::size_t(FCurrent)] = FBuffer;
    } else {
        throw EVorqError(QStringLiteral("Dataset not in edit or insert mode"));
    }
    FBuffer.clear();
    FBof = FEof = false;
    SetState(TDataSetState::dsBrowse);
    emit DataSetChanged();
}

void TVorqCustomDataSet::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    FBuffer.clear();
    SetState(TDataSetState::dsBrowse);
}

void TVorqCustomDataSet::Delete()
{
    CheckActive();
    // A pending edit is discarded, not posted, before the current row is deleted.
    Cancel();
    if (FRecords.empty())
        throw EVorqError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FRecords.erase(FRecords.begin() + FCurrent);
    // For example, deleting index 2 of 3 rows leaves 2 rows, so the cursor moves to 1; deleting
    // the only row leaves it at 0 with Eof set.
    if (FCurrent >= RecordCount())
        FCurrent = std::max(0, RecordCount() - 1);
    FEof = FRecords.empty();
    emit DataSetChanged();
}

void TdxMemData::AppendRecord(const QList<Variant>& values)
{
    // The table opens implicitly; Append then posts any pending edit of another record first.
    if (!Active())
        Open();
    Append();
    try {
        // A value past the field count makes Fields throw its index error, and the catch cancels
        // the buffer so no partial row is posted.
        for (int i = 0; i < values.size(); ++i)
            Fields(i)->SetValue(values[i]);
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

TVorqDataField* AddMemDataField(TdxMemData& table, const QString& fieldName, TFieldKind fieldKind, TFieldType fieldType,
                                int fieldSize)
{
    // The size keeps the field class's default unless fieldSize is positive.
    std::unique_ptr<TVorqDataField> field = CreateDefaultField(fieldType);
    field->SetFieldKind(fieldKind);
    field->SetFieldName(fieldName);
    if (fieldSize > 0)
        field->SetSize(fieldSize);
    return table.AddField(std::move(field));
}

} // namespace vorq
