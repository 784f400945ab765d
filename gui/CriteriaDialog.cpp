/*
 * Keeps the criterion type and its explanatory label in step with three radio buttons. A slot
 * ignores its button being switched off and otherwise writes both together, so the stored type
 * matches the text shown.
 */
#include "CriteriaDialog.h"

#include "KitIcon.h"

CriteriaDialog::CriteriaDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
    connect(ui.featureRadio, &QRadioButton::toggled, this, &CriteriaDialog::featureToggled);
    connect(
        ui.vendorDeviceRadio, &QRadioButton::toggled, this, &CriteriaDialog::vendorDeviceToggled);
    connect(ui.constantRadio, &QRadioButton::toggled, this, &CriteriaDialog::constantToggled);
    // Called by hand because the form was set up before the connections, so no signal has filled
    // in the description for the starting type.
    featureToggled(true);
}

void CriteriaDialog::featureToggled(bool on) {
    if (!on)
        return;
    ui.description->setText(
        tr("Add a criterion based on the availability or absence of a feature."));
    type = Feature;
}

void CriteriaDialog::vendorDeviceToggled(bool on) {
    if (!on)
        return;
    ui.description->setText(tr("Add a criterion excluding devices based on model or vendor."));
    type = VendorDevice;
}

void CriteriaDialog::constantToggled(bool on) {
    if (!on)
        return;
    ui.description->setText(tr("Add a criterion based on the value of a certain constant."));
    type = DeviceConstant;
}
