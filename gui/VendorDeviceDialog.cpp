#include "VendorDeviceDialog.h"

#include "KitIcon.h"
#include "QtText.h"
#include "profiles/Criterion.h"
#include "profiles/ProfileDatabase.h"

#include <cstdio>

namespace {

// The database's own bytes, kept beside the shown text: a name that is not UTF-8 would not
// convert back to them.
constexpr int kNameRole = Qt::UserRole + 1;

QTreeWidgetItem* checkableItem(const VLUtil::String& name) {
    auto* item = new QTreeWidgetItem(QStringList(toQString(name)));
    item->setData(0, kNameRole, QByteArray(name.c_str(), name.length()));
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

} // namespace

VendorDeviceDialog::VendorDeviceDialog(const Brenn::ProfileDatabase& database,
                                       QWidget* parent,
                                       Qt::WindowFlags flags)
    : QDialog(parent, flags), database(database) {
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
    chooseVendor(true);
    connect(ui.deviceRadio, &QRadioButton::toggled, this, &VendorDeviceDialog::chooseDevice);
    connect(ui.vendorRadio, &QRadioButton::toggled, this, &VendorDeviceDialog::chooseVendor);
    connect(ui.treeWidget, &QTreeWidget::itemChanged, this, &VendorDeviceDialog::itemChanged);
    checkedItem = nullptr;
}

// The items are filled in before they join the tree, so building it emits no itemChanged.
void VendorDeviceDialog::clearTree() {
    checkedItem = nullptr;
    ui.treeWidget->clear();
}

void VendorDeviceDialog::chooseVendor(bool on) {
    if (!on) {
        chooseDevice(true);
        return;
    }
    clearTree();
    // A flat list: no room kept for expanding marks.
    ui.treeWidget->setRootIsDecorated(false);
    const VLUtil::Vector<Brenn::Vendor*>& vendors = database.vendors();
    for (int32_t i = 0; i < vendors.size(); ++i)
        ui.treeWidget->addTopLevelItem(checkableItem(vendors[i]->getName()));
}

void VendorDeviceDialog::chooseDevice(bool on) {
    std::printf("choosing device 1!!!\n");
    if (!on) {
        chooseVendor(true);
        return;
    }
    std::printf("choosing device 2!!!\n");
    clearTree();
    const VLUtil::Vector<Brenn::Vendor*>& vendors = database.vendors();
    for (int32_t i = 0; i < vendors.size(); ++i) {
        auto* vendorItem = new QTreeWidgetItem(QStringList(toQString(vendors[i]->getName())));
        const VLUtil::Vector<Brenn::Device*>& devices = vendors[i]->getDevices();
        for (int32_t j = 0; j < devices.size(); ++j)
            vendorItem->addChild(checkableItem(devices[j]->getName()));
        ui.treeWidget->addTopLevelItem(vendorItem);
    }
    // The devices are what is to be checked, so they are shown at once.
    ui.treeWidget->setRootIsDecorated(true);
    ui.treeWidget->expandAll();
}

void VendorDeviceDialog::itemChanged(QTreeWidgetItem* item, int column) {
    if (item->checkState(column) != Qt::Checked) {
        checkedItem = nullptr;
        return;
    }
    // Unchecking the old item comes back here and clears checkedItem before it is replaced.
    if (checkedItem && checkedItem != item)
        checkedItem->setCheckState(0, Qt::Unchecked);
    checkedItem = item;
}

Brenn::Criterion* VendorDeviceDialog::createCriterion() const {
    if (!checkedItem)
        return nullptr;
    const QByteArray bytes = checkedItem->data(0, kNameRole).toByteArray();
    VLUtil::String name(bytes.constData(), static_cast<int32_t>(bytes.size()));
    bool isVendor = ui.vendorRadio->isChecked();
    if (ui.requireRadio->isChecked())
        return new Brenn::Is(isVendor, name);
    return new Brenn::Not(isVendor, name);
}
