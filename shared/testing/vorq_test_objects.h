#pragma once
// Test helpers of the library's tests: an object that counts its
// destructions, so that a test sees every owned object freed exactly once,
// the message of the error a call raises, and a list's lines in one text.

#include "vorq_error.h"
#include "vorq_object.h"

#include <QString>

#include <functional>

namespace vorq::test {

class CountedObject : public TObject {
public:
    explicit CountedObject(int& freed) : FFreed(freed) {}
    ~CountedObject() override { ++FFreed; }
    VORQ_CLASS_NAME(CountedObject)

private:
    int& FFreed;
};

// The message of the EVorqError that f raises, or "ok" when it raises none.
inline QString Caught(const std::function<void()>& f)
{
    try {
        f();
        return QStringLiteral("ok");
    } catch (const EVorqError& e) {
        return e.Message();
    }
}

// The message of the EVorqError that f raises, or an empty text when it raises none.
inline QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EVorqError& e) {
        return e.Message();
    }
    return QString();
}

// A string list's lines joined by "|".
template <class TList> QString Joined(const TList& list)
{
    return list.ToStringList().join(u'|');
}

} // namespace vorq::test
