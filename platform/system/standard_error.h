#pragma once
// The process's standard error set aside: the processes it starts (a browser
// engine's page processes) write to /dev/null, the program's own lines to the
// standard error it was started with.

#include "unique_fd.h"

#include <QByteArray>

namespace vorq {

class TStandardErrorAside {
public:
    // Keeps a descriptor of the current standard error (not inherited by
    // children) and points descriptor 2 at /dev/null. When either step fails
    // the standard error stays as it is (logged once).
    TStandardErrorAside();
    // Points descriptor 2 back at the kept one.
    ~TStandardErrorAside();
    TStandardErrorAside(const TStandardErrorAside&) = delete;
    TStandardErrorAside& operator=(const TStandardErrorAside&) = delete;

    // Writes the bytes whole to the kept standard error (descriptor 2 when
    // none is kept).
    void Write(const QByteArray& bytes) const;
    // The kept standard error (descriptor 2 when none is kept).
    int Descriptor() const;

private:
    UniqueFd FKept;
};

} // namespace vorq
