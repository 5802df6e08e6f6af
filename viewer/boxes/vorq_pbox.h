#pragma once
// The progress box: labels, progress bars and buttons that a long job on the
// UI thread updates and polls for a user stop.

#include "vorq_text_measure.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vorq {

enum TVorqPBoxFlag : quint8 {
    vpboxNoUserExit = 1u << 0,
    vpboxNoMessageProc = 1u << 1,
    vpboxPosDesktopCenter = 1u << 2,
    vpboxPosMainFormCenter = 1u << 3,
    vpboxNoFrame = 1u << 4,
};
Q_DECLARE_FLAGS(TVorqPBoxFlagi, TVorqPBoxFlag)

class TVorqPBox : public QDialog {
    Q_OBJECT
public:
    // measure: null for the default measure; otherwise it must outlive the box.
    explicit TVorqPBox(QWidget* owner = nullptr, const TVorqTextMeasure* measure = nullptr);
    ~TVorqPBox() override;

    bool AutoWidthToLabelText = false;

    QLabel* AddLabel(const QString& nazwa);
    QProgressBar* AddProgressBar(const QString& nazwa);
    QPushButton* AddButton(const QString& text);
    void Arrange();
    void ShowModalnie();

    void SetProgress(int pos, const QString& naz = QString());
    void SetProgressMinMax(int mi, int ma, const QString& naz = QString());
    void SetLabel(const QString& txt, const QString& naz = QString());

    bool UserStop() const { return FWynik != 0; }
    void SetUserStop(bool stop) { FWynik = stop ? -1 : 0; }
    int UserStopBy() const { return FWynik; }
    TVorqPBoxFlagi Flagi() const { return FFlagi; }
    void SetFlagi(TVorqPBoxFlagi flags);
    // Processes the pending input of the box's own controls, drops other
    // windows' input, then answers UserStop.
    bool Terminated();
    void SetTerminated(bool stop) { SetUserStop(stop); }

    bool Arranged() const { return FArranged; }
    QFrame* Panel() const { return FPanel; }
    const QList<QWidget*>& Elements() const { return FElementList; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename T> T* Find(const QString& naz) const;
    void AfterUpdate();
    void EnableDisabledWindows();
    void AutoSizeLabel(QLabel* label);

    QList<QWidget*> FElementList;
    int FWynik = 0;
    int FPionSpace = 10;
    int FPozSpace = 10;
    int FButtonIlo = 0;
    TVorqPBoxFlagi FFlagi;
    QList<QPointer<QWidget>> FDisWindowsList;
    QFrame* FPanel = nullptr;
    bool FArranged = false;
    const TVorqTextMeasure* FMeasure;
};

// Dispatches the pending paint work of the thread.
void ProcessPaintMessages();
// Processes pending events, delivering input only to the control and its
// children; input for any other window is dropped.
void ProcessControlMessages(QWidget* control);

// Wraps the text to the width in the font and joins the lines with CR.
// Blank separators mean " .,/\;:" and CR.
QString WrapTextToString(const QFont& font, const QString& text, int maxWidth, const QString& separators,
                         const TVorqTextMeasure& measure = TVorqTextMeasure::Default());

} // namespace vorq

Q_DECLARE_OPERATORS_FOR_FLAGS(vorq::TVorqPBoxFlagi)
