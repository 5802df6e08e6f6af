#pragma once
// One key handler bound to a form and its focusable controls, as the forms
// answer Esc (and, in the login dialog, Enter) wherever the focus is.

#include <QObject>

#include <functional>
#include <initializer_list>

class QKeyEvent;
class QWidget;

namespace vorq {

class TDialogKeyHandler : public QObject {
    Q_OBJECT
public:
    // handler: returns true when it consumed the key; gets the control that had it.
    using THandler = std::function<bool(QWidget* control, QKeyEvent* event)>;

    TDialogKeyHandler(QObject* parent, THandler handler);
    void BindTo(std::initializer_list<QWidget*> controls);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    THandler FHandler;
};

bool IsEscKey(const QKeyEvent* event);
bool IsEnterKey(const QKeyEvent* event);

} // namespace vorq
