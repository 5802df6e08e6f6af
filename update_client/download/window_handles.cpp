/*
 * Sends events to windows by number, from any thread. Register stores a guarded pointer under a
 * fresh handle in one relay object, which is created once and never freed. PostMessage wraps the
 * event and posts it to the relay, so the sender never waits. The relay's event handler runs on
 * the relay's thread, looks the handle up under the lock and delivers the inner event
 * synchronously. If the handle was unregistered or the window has been destroyed, the event is
 * dropped.
 */
#include "window_handles.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>

namespace vorq {

namespace {

class TRelayedMessage : public QEvent {
public:
    static QEvent::Type Kind()
    {
        // Registered once, on the first call, so every relayed message shares one type.
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    TRelayedMessage(TWindowHandle handle, QEvent* message) : QEvent(Kind()), Handle(handle), Message(message) {}
    const TWindowHandle Handle;
    // Owns the posted event, so it is freed together with the relay event whether or not it is
    // delivered.
    const std::unique_ptr<QEvent> Message;
};

// Lives until the process ends (never freed), on the UI thread.
class TMessageRelay : public QObject {
public:
    static TMessageRelay* Instance()
    {
        static TMessageRelay* relay = [] {
            auto* made = new TMessageRelay;
            // Moved to the application's thread, so relayed events are handled there no matter
            // which thread first asked for the relay.
            if (QCoreApplication::instance())
                made->moveToThread(QCoreApplication::instance()->thread());
            return made;
        }();
        return relay;
    }

    TWindowHandle Add(QObject* window)
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Handles count up from 1 and are never reused while the counter lasts.
        const TWindowHandle handle = ++FLast;
        FWindows.insert(handle, window);
        return handle;
    }
    void Remove(TWindowHandle handle)
    {
        std::lock_guard<std::mutex> guard(FLock);
        FWindows.remove(handle);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != TRelayedMessage::Kind())
            return QObject::event(event);
        auto* relayed = static_cast<TRelayedMessage*>(event);
        QPointer<QObject> window;
        {
            std::lock_guard<std::mutex> guard(FLock);
            window = FWindows.value(relayed->Handle);
        }
        // A null pointer means either an unknown handle or a destroyed window; either way the
        // event is dropped.
        if (window)
            QCoreApplication::sendEvent(window, relayed->Message.get());
        return true;
    }

private:
    std::mutex FLock;
    QHash<TWindowHandle, QPointer<QObject>> FWindows;
    TWindowHandle FLast = 0;
};

} // namespace

TWindowHandle TWindowHandles::Register(QObject* window)
{
    return TMessageRelay::Instance()->Add(window);
}

void TWindowHandles::Unregister(TWindowHandle handle)
{
    TMessageRelay::Instance()->Remove(handle);
}

void TWindowHandles::PostMessage(TWindowHandle handle, QEvent* event)
{
    // Qt takes ownership of the posted wrapper; the call returns without waiting for delivery.
    QCoreApplication::postEvent(TMessageRelay::Instance(), new TRelayedMessage(handle, event));
}

} // namespace vorq
