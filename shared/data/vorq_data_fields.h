#pragma once
// Typed fields of a data set: a name, a kind, a type and a size, and the
// value of the data set's current record converted to the field's type on
// every write. A string field keeps at most Size characters.

#include "variant.h"
#include "vorq_data_set.h"

#include <QString>

#include <memory>

namespace vorq {

class TVorqCustomDataSet;

class TVorqDataField : public TVorqField {
public:
    explicit TVorqDataField(TFieldType dataType);
    ~TVorqDataField() override;
    VORQ_CLASS_NAME(TVorqDataField)

    QString FieldName() const override { return FFieldName; }
    void SetFieldName(const QString& name);
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind);
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int size);
    // Position among the data set's fields; -1 when not attached.
    int Index() const;
    TVorqCustomDataSet* DataSet() const { return FDataSet; }

    // The current record's value; Null when there is none.
    Variant Value() const;
    // Raises when the data set is not being edited or the value does not convert.
    void SetValue(const Variant& value);
    bool IsNull() const { return Value().IsNullOrEmpty(); }
    QString AsString() const override;
    int AsInteger() const override;
    void SetAsString(const QString& value) { SetValue(Variant(value)); }
    void SetAsInteger(int value) { SetValue(Variant(value)); }

    // The value as the field keeps it; raises for a value of another kind.
    virtual Variant Convert(const Variant& value) const;

private:
    friend class TVorqCustomDataSet;
    void CheckInactive() const;

    QString FFieldName;
    TFieldKind FFieldKind = TFieldKind::fkData;
    TFieldType FDataType;
    int FSize = 0;
    TVorqCustomDataSet* FDataSet = nullptr;
};

class TStringField : public TVorqDataField {
public:
    TStringField();
    VORQ_CLASS_NAME(TStringField)
    Variant Convert(const Variant& value) const override;
};

class TIntegerField : public TVorqDataField {
public:
    TIntegerField() : TVorqDataField(TFieldType::ftInteger) {}
    VORQ_CLASS_NAME(TIntegerField)
};

class TBooleanField : public TVorqDataField {
public:
    TBooleanField() : TVorqDataField(TFieldType::ftBoolean) {}
    VORQ_CLASS_NAME(TBooleanField)
};

class TFloatField : public TVorqDataField {
public:
    TFloatField() : TVorqDataField(TFieldType::ftFloat) {}
    VORQ_CLASS_NAME(TFloatField)
};

class TCurrencyField : public TVorqDataField {
public:
    TCurrencyField() : TVorqDataField(TFieldType::ftCurrency) {}
    VORQ_CLASS_NAME(TCurrencyField)
};

class TDateField : public TVorqDataField {
public:
    TDateField() : TVorqDataField(TFieldType::ftDate) {}
    VORQ_CLASS_NAME(TDateField)
};

class TDateTimeField : public TVorqDataField {
public:
    TDateTimeField() : TVorqDataField(TFieldType::ftDateTime) {}
    VORQ_CLASS_NAME(TDateTimeField)
};

// A new field of the default class for the type; raises for ftUnknown.
std::unique_ptr<TVorqDataField> CreateDefaultField(TFieldType fieldType);

} // namespace vorq
