/*
 * Fills a list with the database's constants and stores the chosen comparison and value as the
 * user edits, so both are read back from members. Each radio button's signal writes the
 * comparison, and finishing an edit converts the number. An Enter that follows a failed conversion
 * is kept from closing the dialog.
 */
#include "ConstantDialog.h"

#include "Dialogs.h"
#include "KitIcon.h"
#include "QtText.h"
#include "profiles/ProfileDatabase.h"

#include <QKeyEvent>
#include <QMessageBox>

ConstantDialog::ConstantDialog(const Brenn::ProfileDatabase& database,
                               QWidget* parent,
                               Qt::WindowFlags flags)
    : QDialog(parent, flags), database(database) {
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
    const VLUtil::Vector<VLUtil::String>& constants = database.constantDefinitions();
    for (int32_t i = 0; i < constants.size(); ++i)
        ui.constantList->addItem(toQString(constants[i]));
    connect(ui.gtRadio, &QRadioButton::toggled, this, &ConstantDialog::gtToggled);
    connect(ui.ltRadio, &QRadioButton::toggled, this, &ConstantDialog::ltToggled);
    connect(ui.eqRadio, &QRadioButton::toggled, this, &ConstantDialog::eqToggled);
    connect(ui.neRadio, &QRadioButton::toggled, this, &ConstantDialog::neToggled);
    connect(ui.valueEdit, &QLineEdit::editingFinished, this, &ConstantDialog::valueEditingFinished);
}

// The signal also fires for the button being switched off. Acting on the switch-on alone makes the
// order of the two signals irrelevant.
void ConstantDialog::gtToggled(bool on) {
    if (on)
        op = Brenn::GT;
}

void ConstantDialog::ltToggled(bool on) {
    if (on)
        op = Brenn::LT;
}

void ConstantDialog::eqToggled(bool on) {
    if (on)
        op = Brenn::EQ;
}

void ConstantDialog::neToggled(bool on) {
    if (on)
        op = Brenn::NE;
}

void ConstantDialog::valueEditingFinished() {
    bool converted = false;
    // Decimal only: "12" gives 12, while an empty field, "0x10" or "3000000000" (too large for an
    // int) fails, warns and leaves 0.
    value = ui.valueEdit->text().toInt(&converted, 10);
    valueRejected = !converted;
    if (!converted) {
        value = 0;
        QString title = tr("VeloraBuild");
        QString text = tr("Unable to convert");
        if (boxes)
            boxes->warning(title, text);
        else
            QMessageBox::warning(this, title, text, QMessageBox::Ok);
    }
}

// The value field has already handled the key (and warned) when it reaches the dialog.
void ConstantDialog::keyPressEvent(QKeyEvent* event) {
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Passed on, this Enter could press the default button and accept the dialog with the 0 stored
    // for the bad text.
    if (enter && valueRejected && focusWidget() == ui.valueEdit) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
