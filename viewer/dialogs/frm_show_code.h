#pragma once
// The window that shows the per-computer authorization code.

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

namespace vorq {

class TFrmShowCode : public QDialog {
    Q_OBJECT
public:
    // Fills the code from the global settings object.
    explicit TFrmShowCode(QWidget* parent = nullptr);

    QTextEdit* EditAuthserial;
    QPushButton* BtnCopyToClipboard;
    QLabel* cxLabel1;
    QPushButton* BtnClose;

    void BtnCopyToClipboardClick();

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace vorq
