#pragma once
// The about box.

#include <QDialog>

class QLabel;
class QPushButton;

namespace vorq {

// The maker's web page behind the about box's link.
QString MakerWebAddress();
// The engine the viewer runs on, as the about box names it.
QString EngineDescription();

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);

    QLabel* Image2;
    QLabel* cxLabel2;
    QLabel* Label1;
    QLabel* cxLabel1;
    QLabel* Lblwww;
    QPushButton* BtnOK;

    void LblwwwClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace vorq
