#pragma once
// The message box: buttons given as captions, an optional icon and an
// optional count-down; ShowMBox returns the 1-based number of the pressed
// button, 0 when the box closed without one.

#include "vorq_text_measure.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace vorq {

enum TVorqMBoxFlag : quint16 {
    vmboxNoEscExit = 1u << 0,
    vmboxColorNormal = 1u << 1,
    vmboxCenter = 1u << 2,
    vmboxToolFrame = 1u << 3,
    vmboxIcoAsk = 1u << 4,
    vmboxIcoInfo = 1u << 5,
    vmboxIcoWorning = 1u << 6,
    vmboxIcoError = 1u << 7,
    vmboxIcoWinLogo = 1u << 8,
    vmboxIcoApp = 1u << 9,
    vmboxPosDesktopCenter = 1u << 10,
    vmboxPosMainFormCenter = 1u << 11,
};
Q_DECLARE_FLAGS(TVorqMBoxFlagi, TVorqMBoxFlag)

class TVorqMBox : public QDialog {
    Q_OBJECT
public:
    // measure: null for the default measure; otherwise it must outlive the box.
    explicit TVorqMBox(QWidget* owner = nullptr, const TVorqTextMeasure* measure = nullptr);
    ~TVorqMBox() override;

    void Setup(const QString& text, const QString& title, int timeOut, TVorqMBoxFlagi flags,
               const QStringList& captions);
    void Arrange();

    int Wynik() const { return FWynik; }
    int TimeOut() const { return FTimeOut; }
    TVorqMBoxFlagi Flagi() const { return FFlagi; }
    const QList<QPushButton*>& Buttons() const { return FButtonsList; }
    QFrame* Panel() const { return FPanel; }
    QLabel* TextLabel() const { return FLabel; }
    QLabel* Image() const { return FImage; }
    QTimer* Timer() const { return FTimer; }

    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ButtonClicked(int number);
    void TimerTick();
    void ApplyIcon();
    QStringList TextLines() const;
    // Wraps the lines too wide for the box to fit its screen.
    void WrapToScreen(int imageWidth);

    QLabel* FLabel = nullptr;
    QList<QPushButton*> FButtonsList;
    QFrame* FPanel = nullptr;
    QTimer* FTimer = nullptr;
    TVorqMBoxFlagi FFlagi;
    int FWynik = 0;
    int FTimeOut = 0;
    QString FOrygTitle;
    QLabel* FImage = nullptr;
    const TVorqTextMeasure* FMeasure;
};

int ShowMBox(const QString& text, const QStringList& buttons, const QString& title, TVorqMBoxFlagi flags = {},
             int timeOut = 0);

} // namespace vorq

Q_DECLARE_OPERATORS_FOR_FLAGS(vorq::TVorqMBoxFlagi)
