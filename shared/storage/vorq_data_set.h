#pragma once
// The small data-access interface that item lists read records from: a data
// set walked with First, Next and Eof, and fields found by name (case
// ignored) that give their value as text and as integer.

#include "vorq_object.h"

#include <QString>

namespace vorq {

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum class TFieldType { ftUnknown, ftString, ftInteger, ftBoolean, ftFloat, ftCurrency, ftDate, ftDateTime };

class TVorqField : public TObject {
public:
    ~TVorqField() override;
    VORQ_CLASS_NAME(TVorqField)

    virtual QString FieldName() const = 0;
    virtual QString AsString() const = 0;
    // Raises when the value is not an integer.
    virtual int AsInteger() const = 0;
};

class TVorqDataSet : public TObject {
public:
    ~TVorqDataSet() override;
    VORQ_CLASS_NAME(TVorqDataSet)

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    // The field of that name in the current record's layout; null when none.
    virtual TVorqField* FindField(const QString& fieldName) const = 0;

    // FindField, raising "Field '<name>' not found" when there is none.
    TVorqField& FieldByName(const QString& fieldName) const;
};

} // namespace vorq
