#pragma once
// Objects for the ownership tests: each counts its destructions, so that a
// test sees every owned object freed exactly once.

#include "vorq_object.h"

namespace vorq::test {

class CountedObject : public TObject {
public:
    explicit CountedObject(int& freed) : FFreed(freed) {}
    ~CountedObject() override { ++FFreed; }
    VORQ_CLASS_NAME(CountedObject)

private:
    int& FFreed;
};

} // namespace vorq::test
