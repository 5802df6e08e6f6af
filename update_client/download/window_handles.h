#pragma once
// Window handles for posted messages. A window registers itself and gets a
// handle; any thread may post an event to a handle. Events go to a receiver
// that lives until the process ends and reach the window only while it is
// registered, so a message posted after the window is gone is dropped.

#include <QObject>

namespace vorq {

using TWindowHandle = quint32;

class TWindowHandles {
public:
    // On the UI thread.
    static TWindowHandle Register(QObject* window);
    static void Unregister(TWindowHandle handle);
    // From any thread; takes the event. Never blocks on the receiver.
    static void PostMessage(TWindowHandle handle, QEvent* event);
};

} // namespace vorq
