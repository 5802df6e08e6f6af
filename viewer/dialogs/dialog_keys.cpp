/*
 * Routes key presses from every bound control to one handler, so a form answers the same keys
 * wherever the focus is.
 */
#include "dialog_keys.h"

#include <QKeyEvent>
#include <QWidget>

namespace vorq {

TDialogKeyHandler::TDialogKeyHandler(QObject* parent, THandler handler) : QObject(parent), FHandler(std::move(handler))
{}

void TDialogKeyHandler::BindTo(std::initializer_list<QWidget*> controls)
{
    // Each control must be non-null; it keeps this object as its filter until one of the two is
    // destroyed.
    for (QWidget* control : controls)
        control->installEventFilter(this);
}

bool TDialogKeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    // The handler's result decides whether the key stops here or reaches the control; events on
    // objects that are not widgets pass through.
    return control && FHandler(control, static_cast<QKeyEvent*>(event));
}

bool IsEscKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Escape;
}

bool IsEnterKey(const QKeyEvent* event)
{
    // Covers both the main Return key and the keypad Enter.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace vorq
