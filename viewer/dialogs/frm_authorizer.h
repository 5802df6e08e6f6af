#pragma once
// The login dialog: login and password, OK and Cancel, no caption bar.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vorq {

class TFrmAuthorizer : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAuthorizer(QWidget* parent = nullptr);

    QLabel* ImgBackground;
    QLabel* LblLogin;
    QLineEdit* EditLogin;
    QLabel* LblPass;
    QLineEdit* EditPass;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace vorq
