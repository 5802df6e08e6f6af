#pragma once
// The root of the library's own classes: a virtual destructor, so that an
// owner frees any subclass through a base pointer, and the class's name as the
// library's messages and settings sections spell it.

#include <QString>

namespace vorq {

class TObject {
public:
    TObject() = default;
    virtual ~TObject();
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    // The class name without a namespace, e.g. "TVorqItemList".
    virtual QString ClassName() const;
};

} // namespace vorq

// Declares ClassName() of a subclass as its own name.
#define VORQ_CLASS_NAME(name)                                                                                          \
    QString ClassName() const override                                                                                 \
    {                                                                                                                  \
        return QStringLiteral(#name);                                                                                  \
    }
