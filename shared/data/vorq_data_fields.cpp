/*
 * Implements the typed field. Its setters refuse to work while the owning data set is open, and
 * SetFieldName also refuses a name that another field of that set already uses. A field finds its
 * own position by searching the data set's field list, and reads and writes the current record's
 * value through that position. Every write goes through the virtual Convert, which turns the value
 * into the field's type; TStringField overrides it to cut text to Size characters.
 * CreateDefaultField maps each known type to its field class.
 */
#include "vorq_data_fields.h"

#include "vorq_error.h"
#include "vorq_mem_data.h"

#include <cmath>

namespace vorq {

TVorqDataField::TVorqDataField(TFieldType dataType) : FDataType(dataType) {}

TVorqDataField::~TVorqDataField() = default;

// Only an attached, active data set blocks changes; a field not yet added to a data set can be set
// up freely.
void TVorqDataField::CheckInactive() const
{
    if (FDataSet && FDataSet->Active())
        throw EVorqError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TVorqDataField::SetFieldName(const QString& name)
{
    CheckInactive();
    // The second comparison lets a field be given its own name again. Matching is up to FindField,
    // and the tests show it ignores case, so "id" clashes with "ID".
    if (FDataSet && FDataSet->FindField(name) && FDataSet->FindField(name) != this)
        throw EVorqError(QStringLiteral("Duplicate field name '%1'").arg(name));
    FFieldName = name;
}

void TVorqDataField::SetFieldKind(TFieldKind kind)
{
    CheckInactive();
    FFieldKind = kind;
}

void TVorqDataField::SetSize(int size)
{
    CheckInactive();
    FSize = size;
}

// This is a linear search by pointer on every call, so Value and SetValue each cost one pass over
// the field list. A field that was never added gets -1.
int TVorqDataField::Index() const
{
    if (!FDataSet)
        return -1;
    for (int i = 0; i < FDataSet->FieldCount(); ++i)
        if (FDataSet->Fields(i) == this)
            return i;
    return -1;
}

Variant TVorqDataField::Value() const
{
    const int index = Index();
    return index < 0 ? Variant::Null() : FDataSet->CurrentValue(index);
}

// The value is converted before it is stored. A value that will not convert, such as the text "x"
// for an integer field, raises here before the data set is touched. The data set itself raises
// when it is not in edit or insert mode, as the tests show.
void TVorqDataField::SetValue(const Variant& value)
{
    const int index = Index();
    if (index < 0)
        throw EVorqError(QStringLiteral("Field '%1' has no dataset").arg(FFieldName));
    FDataSet->SetCurrentValue(index, Convert(value));
}

// Null and empty read as an empty string here, and as 0 in AsInteger, instead of raising.
QString TVorqDataField::AsString() const
{
    const Variant value = Value();
    return value.IsNullOrEmpty() ? QString() : value.AsText();
}

int TVorqDataField::AsInteger() const
{
    const Variant value = Value();
    return value.IsNullOrEmpty() ? 0 : value.AsInteger();
}

Variant TVorqDataField::Convert(const Variant& value) const
{
    // Null or empty input stays Null whatever the type, so clearing a field never reaches the type
    // conversions.
    if (value.IsNullOrEmpty())
        return Variant::Null();
    switch (FDataType) {
    case TFieldType::ftString: return Variant(value.AsText());
    case TFieldType::ftInteger: return Variant(value.AsInteger());
    case TFieldType::ftBoolean: return Variant(value.AsBoolean());
    case TFieldType::ftFloat: return Variant(value.AsFloat());
    case TFieldType::ftCurrency: return Variant(value.AsCurrency());
    // A date keeps only whole days, so 45000.75 becomes 45000.0, while a date-time keeps the
    // fraction.
    case TFieldType::ftDate: return Variant::FromDate(std::floor(value.AsDate()));
    case TFieldType::ftDateTime: return Variant::FromDate(value.AsDate());
    case TFieldType::ftUnknown: break;
    }
    // ftUnknown passes the value through unchanged.
    return value;
}

TStringField::TStringField() : TVorqDataField(TFieldType::ftString)
{
    // Twenty characters is the default limit; a size set later replaces it.
    SetSize(20);
}

Variant TStringField::Convert(const Variant& value) const
{
    if (value.IsNullOrEmpty())
        return Variant::Null();
    QString text = value.AsText();
    // A size of 0 or less means no limit; with Size 3, "abcdef" is stored as "abc".
    if (Size() > 0 && text.size() > Size())
        text.truncate(Size());
    return Variant(text);
}

std::unique_ptr<TVorqDataField> CreateDefaultField(TFieldType fieldType)
{
    switch (fieldType) {
    case TFieldType::ftString: return std::make_unique<TStringField>();
    case TFieldType::ftInteger: return std::make_unique<TIntegerField>();
    case TFieldType::ftBoolean: return std::make_unique<TBooleanField>();
    case TFieldType::ftFloat: return std::make_unique<TFloatField>();
    case TFieldType::ftCurrency: return std::make_unique<TCurrencyField>();
    case TFieldType::ftDate: return std::make_unique<TDateField>();
    case TFieldType::ftDateTime: return std::make_unique<TDateTimeField>();
    case TFieldType::ftUnknown: break;
    }
    // Only ftUnknown falls out of the switch, so this error is raised for it alone.
    throw EVorqError(QStringLiteral("Field type not supported"));
}

} // namespace vorq
