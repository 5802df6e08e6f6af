/*
 * FieldByName turns a null answer from the subclass's FindField into an error that names the
 * missing field.
 */
#include "vorq_data_set.h"

#include "vorq_error.h"

namespace vorq {

TVorqField::~TVorqField() = default;
TVorqDataSet::~TVorqDataSet() = default;

TVorqField& TVorqDataSet::FieldByName(const QString& fieldName) const
{
    TVorqField* field = FindField(fieldName);
    if (!field)
        throw EVorqError(QStringLiteral("Field '%1' not found").arg(fieldName));
    return *field;
}

} // namespace vorq
