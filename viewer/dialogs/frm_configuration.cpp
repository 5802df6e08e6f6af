/*
 * Builds the fixed-size dialog that holds the shop's address in one field inside a group box. Save
 * is the default button and accepts; Cancel rejects, and a key handler bound to the dialog and all
 * its controls presses Cancel on Esc. The address lives only in the public EditOrdana field, and
 * placement over the main form is redone on every show.
 */
#include "frm_configuration.h"

#include "dialog_keys.h"
#include "dialog_look.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace vorq {

TFrmConfiguration::TFrmConfiguration(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmConfiguration"));
    setWindowTitle(QStringLiteral("Konfiguracja"));
    MakeFixedDialog(this, 574, 130);
    SetBackground(this, DialogBackground());
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    GroupBoxOrdanaAddr = new QGroupBox(QStringLiteral("Adres sklepu"), this);
    GroupBoxOrdanaAddr->setObjectName(QStringLiteral("GroupBoxOrdanaAddr"));
    GroupBoxOrdanaAddr->setGeometry(8, 16, 555, 62);
    EditOrdana = new QLineEdit(GroupBoxOrdanaAddr);
    EditOrdana->setObjectName(QStringLiteral("EditOrdana"));
    EditOrdana->move(18, 24);
    // Only the width is fixed at 521; the height follows the font's size hint, so the field fits
    // inside the 62-pixel group box.
    EditOrdana->resize(521, EditOrdana->sizeHint().height());

    BtnSave = new QPushButton(QStringLiteral("Zapisz"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(152, 91, 75, 25);
    // As the default button, Save is what Enter triggers from the field, so Enter saves while Esc
    // cancels.
    BtnSave->setDefault(true);
    connect(BtnSave, &QPushButton::clicked, this, &QDialog::accept);

    BtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(350, 91, 75, 25);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(EditOrdana, BtnSave);
    setTabOrder(BtnSave, BtnCancel);

    auto* keys = new TDialogKeyHandler(this, [this](QWidget*, QKeyEvent* e) {
        if (!IsEscKey(e))
            return false;
        BtnCancel->click();
        return true;
    });
    // The dialog itself is bound too, so Esc cancels even when none of the child widgets has
    // focus.
    keys->BindTo({this, EditOrdana, BtnSave, BtnCancel});
}

void TFrmConfiguration::showEvent(QShowEvent* event)
{
    CenterOverMainForm(this);
    QDialog::showEvent(event);
}

} // namespace vorq
