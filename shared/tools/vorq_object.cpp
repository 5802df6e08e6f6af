/*
 * Gives the root class its destructor definition and its own name.
 */
#include "vorq_object.h"

namespace vorq {

TObject::~TObject() = default;

QString TObject::ClassName() const
{
    return QStringLiteral("TObject");
}

} // namespace vorq
