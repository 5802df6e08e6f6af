/*
 * Declares the shop-address dialog. Its widgets are public members, so the address field can be
 * set before showing and read after Save accepts.
 */
#pragma once
// The shop-address dialog.

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vorq {

class TFrmConfiguration : public QDialog {
    Q_OBJECT
public:
    explicit TFrmConfiguration(QWidget* parent = nullptr);

    QGroupBox* GroupBoxOrdanaAddr;
    QLineEdit* EditOrdana;
    QPushButton* BtnSave;
    QPushButton* BtnCancel;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace vorq
