#pragma once
// Test helpers: act on modal windows as they open, from the event loop, and
// find a box's buttons.

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vorq::test {

// The box's button with this caption, or null.
inline QPushButton* ButtonNamed(QWidget* box, const QString& caption)
{
    for (auto* b : box->findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

// Calls act(w) for every new active modal widget until act returns true for
// `count` of them; polls every 10 ms while alive.
class TModalDriver : public QObject {
    Q_OBJECT
public:
    using TAct = std::function<bool(QWidget*)>;
    explicit TModalDriver(TAct act) : FAct(std::move(act))
    {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == FLast)
                return;
            FLast = w;
            // Acted on from a fresh event, so that a box it opens can be driven too.
            QTimer::singleShot(0, w, [this, w] {
                if (FAct(w))
                    ++FHandled;
            });
        });
        FTimer.start(10);
    }
    int Handled() const { return FHandled; }
    void Forget() { FLast = nullptr; }

private:
    TAct FAct;
    QTimer FTimer;
    QPointer<QWidget> FLast;
    int FHandled = 0;
};

} // namespace vorq::test
