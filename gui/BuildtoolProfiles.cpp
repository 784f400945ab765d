// The profile tree and the criteria panel: the devices the project is built for, grouped by
// vendor, the target device, and the criteria with their add and delete flows.
#include "Buildtool.h"

#include "KitIcon.h"

#include "ConstantDialog.h"
#include "CriteriaDialog.h"
#include "FeatureDialog.h"
#include "QtText.h"
#include "VendorDeviceDialog.h"

#include "config/CommandExecutor.h"

#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

namespace {

const char kScreenWidthConstant[] = "ScreenSize/X,pixels";
const char kScreenHeightConstant[] = "ScreenSize/Y,pixels";

// A tree item's user data: the device it shows, 0 for a vendor item.
QVariant deviceData(Brenn::Device* device) {
    return QVariant::fromValue(reinterpret_cast<quintptr>(device));
}

Brenn::Device* deviceOf(const QTreeWidgetItem* item) {
    return reinterpret_cast<Brenn::Device*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// The device of the one selected item; nullptr for a vendor item or any other selection.
Brenn::Device* selectedDevice(const QTreeWidget& tree) {
    QList<QTreeWidgetItem*> selected = tree.selectedItems();
    return selected.size() == 1 ? deviceOf(selected.first()) : nullptr;
}

// The vendor's folder as the database found it on disk: the icon path is that folder followed
// by "/icon.png". The kit's folders need not be spelt the way older kits spelt them
// ("Vendors"), and a file system that tells case apart finds only the real spelling.
VLUtil::String vendorFolder(const Brenn::Vendor& vendor) {
    const VLUtil::String& icon = vendor.getIconPath();
    return icon.substr(0, icon.findLastOf('/'));
}

QTreeWidgetItem* newVendorItem(const Brenn::Vendor& vendor, const QIcon* icon) {
    auto* item = new QTreeWidgetItem(QStringList(toQString(vendor.getName())));
    if (icon != nullptr)
        item->setIcon(0, *icon);
    item->setData(0, Qt::UserRole, deviceData(nullptr));
    return item;
}

// The tree's items for the selected devices, made apart from the tree: one item per vendor
// (found again through a vendor-to-item map, so each device costs one lookup) holding its
// devices in selection order. The target's item, if it is listed, shows the target icon.
struct DeviceItems {
    QList<QTreeWidgetItem*> vendors;
    QTreeWidgetItem* targetVendor = nullptr; // the target's vendor item, when listed
};

using VendorIcons = std::map<VLUtil::String, std::unique_ptr<QIcon>>;

DeviceItems makeDeviceItems(const VLUtil::Vector<Brenn::Device*>& devices,
                            const Brenn::Device* target,
                            const VendorIcons& vendorIcons,
                            const QIcon& phoneIcon,
                            const QIcon& targetIcon) {
    DeviceItems items;
    std::unordered_map<const Brenn::Vendor*, QTreeWidgetItem*> itemOfVendor;
    for (Brenn::Device* device : devices) {
        const Brenn::Vendor& vendor = *device->getVendor();
        QTreeWidgetItem*& vendorItem = itemOfVendor[&vendor];
        if (vendorItem == nullptr) {
            auto icon = vendorIcons.find(vendor.getName());
            vendorItem =
                newVendorItem(vendor, icon != vendorIcons.end() ? icon->second.get() : nullptr);
            items.vendors.append(vendorItem);
        }
        auto* item = new QTreeWidgetItem(QStringList(toQString(device->getName())));
        item->setData(0, Qt::UserRole, deviceData(device));
        bool isTarget = items.targetVendor == nullptr && device == target;
        item->setIcon(0, isTarget ? targetIcon : phoneIcon);
        if (isTarget)
            items.targetVendor = vendorItem;
        vendorItem->addChild(item);
    }
    return items;
}

Brenn::Criterion* askFeature(Gui::DialogRunner& runner, const Brenn::ProfileDatabase& database) {
    FeatureDialog dialog(database);
    if (runner.exec(dialog) != QDialog::Accepted)
        return nullptr;
    int row = dialog.getCurrentRow();
    if (row < 0 || row >= database.featureDefinitions().size())
        return nullptr;
    const VLUtil::String& feature = database.featureDefinitions()[row].description;
    if (dialog.isRequire())
        return new Brenn::Has(feature);
    return new Brenn::Lacks(feature);
}

Brenn::Criterion* askVendorDevice(Gui::DialogRunner& runner,
                                  const Brenn::ProfileDatabase& database) {
    std::printf("Selected VENDOR/DEVICE!\n");
    VendorDeviceDialog dialog(database);
    if (runner.exec(dialog) != QDialog::Accepted)
        return nullptr;
    return dialog.createCriterion();
}

Brenn::Criterion* askConstant(Gui::DialogRunner& runner, const Brenn::ProfileDatabase& database) {
    std::printf("Selected CONSTANT!\n");
    ConstantDialog dialog(database);
    if (runner.exec(dialog) != QDialog::Accepted)
        return nullptr;
    int row = dialog.getCurrentRow();
    if (row < 0 || row >= database.constantDefinitions().size())
        return nullptr;
    return new Brenn::Constant(
        dialog.getOp(), database.constantDefinitions()[row], dialog.getValue(), true);
}

} // namespace

void Buildtool::loadVendorIcons() {
    vendorIcons.clear();
    for (const Brenn::Vendor* vendor : manager.getProfileDatabase().vendors())
        vendorIcons[vendor->getName()] =
            std::make_unique<QIcon>(Gui::fileIcon(toQString(vendor->getIconPath())));
}

void Buildtool::buildProfileTree() {
    std::printf("Buildtool::buildProfileTree()\n");
    QTreeWidget* tree = ui.profileTree;
    bool targetFound = targetDevice == nullptr;
    {
        // One repaint and no selection signals for the whole rebuild, however many devices.
        const QSignalBlocker blocker(tree);
        tree->setUpdatesEnabled(false);
        tree->clear();
        loadVendorIcons();
        tree->setHeaderLabel(tr("Devices"));
        DeviceItems items = makeDeviceItems(
            manager.selectDevices(), targetDevice, vendorIcons, phoneIcon, targetPhoneIcon);
        tree->addTopLevelItems(items.vendors);
        if (items.targetVendor != nullptr) {
            items.targetVendor->setExpanded(true);
            targetFound = true;
        }
        tree->sortItems(0, Qt::AscendingOrder);
        tree->setUpdatesEnabled(true);
    }
    // The box comes after the tree is whole, so that it is not shown over a half-built one.
    if (!targetFound) {
        targetDevice = nullptr;
        seams.boxes->warning(tr("Target phone unavailable"),
                             tr("The selected target device no longer meets the selected "
                                "criteria and has been removed."));
    }
    std::printf("END Buildtool::buildProfileTree()\n");
}

void Buildtool::criteriaChanged() {
    std::printf("Builtool::criteriaChanged()\n");
    ui.criteriaList->clear();
    Brenn::Project* project = manager.getProject();
    if (project != nullptr) {
        const VLUtil::Vector<Brenn::Criterion*>& criteria = project->getCriteria();
        for (int32_t i = 0; i < criteria.size(); ++i) {
            VLUtil::String description = criteria[i]->getDescription();
            std::printf("adding criterion: '%s'\n", description.c_str());
            auto* item = new QListWidgetItem(toQString(description), ui.criteriaList);
            item->setData(Qt::UserRole, i);
        }
    }
    buildProfileTree();
    std::printf("END Builtool::criteriaChanged()\n");
}

void Buildtool::addCriterionClicked(bool checked) {
    (void)checked;
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    CriteriaDialog typeDialog;
    if (seams.dialogs->exec(typeDialog) != QDialog::Accepted) {
        std::printf("Cancelled criteria adding...\n");
        return;
    }
    const Brenn::ProfileDatabase& database = manager.getProfileDatabase();
    Brenn::Criterion* criterion = nullptr;
    switch (typeDialog.getType()) {
    case CriteriaDialog::Feature:
        criterion = askFeature(*seams.dialogs, database);
        break;
    case CriteriaDialog::VendorDevice:
        criterion = askVendorDevice(*seams.dialogs, database);
        break;
    case CriteriaDialog::DeviceConstant:
        criterion = askConstant(*seams.dialogs, database);
        break;
    default:
        break;
    }
    if (criterion == nullptr)
        return;
    project->addCriterion(criterion);
    criteriaChanged();
}

void Buildtool::deleteCriterionClicked(bool checked) {
    (void)checked;
    Brenn::Project* project = manager.getProject();
    if (project == nullptr)
        return;
    // Each by its row at the moment it goes: the rows below move up as the list shrinks.
    for (QListWidgetItem* item : ui.criteriaList->selectedItems()) {
        int row = ui.criteriaList->row(item);
        std::printf("removing criterion %d\n", row);
        delete project->removeCriterion(row);
        delete ui.criteriaList->takeItem(row);
    }
    buildProfileTree();
}

void Buildtool::profileMenuRequested(QPoint pos) {
    std::printf("Profile menu requested!!\n");
    if (ui.profileTree->topLevelItemCount() == 0)
        return;
    if (selectedDevice(*ui.profileTree) == nullptr)
        return;
    deviceItemMenu.popup(ui.profileTree->mapToGlobal(pos) + QPoint(0, 16));
}

void Buildtool::viewProfile() {
    Brenn::Device* device = selectedDevice(*ui.profileTree);
    if (device == nullptr)
        return;
    VLUtil::String path =
        vendorFolder(*device->getVendor()) + "/" + device->getName() + "/profile.h";
    // A failed start is not reported; without a "*profile" association nothing starts. A
    // viewer that starts and then opens nothing is.
    VLUtil::String command = manager.getCommandLine(path, 0, true);
    if (!command.isEmpty())
        startEditor(command, path, false);
}

void Buildtool::useAsTarget() {
    Brenn::Device* device = selectedDevice(*ui.profileTree);
    if (device == nullptr)
        return;
    int32_t width = device->constantValue(kScreenWidthConstant);
    int32_t height = device->constantValue(kScreenHeightConstant);
    // A missing (or negative, which criteria treat as missing) height would reach the emulator
    // as a size of -1, so it falls back like a missing width.
    if (width < 0 || height < 0) {
        seams.boxes->warning(tr("Screen size unavailable"),
                             tr("The selected device lacks information about screen size - the "
                                "emulator will default to 240x320"));
        width = 240;
        height = 320;
    }
    VLUtil::String widthText = VLUtil::integerToString(width, 10);
    VLUtil::String heightText = VLUtil::integerToString(height, 10);
    ui.lineScreenWidth->setText(toQString(widthText));
    ui.lineScreenHeight->setText(toQString(heightText));
    targetDevice = device;
    if (Brenn::Project* project = manager.getProject()) {
        project->setProperty("targetDevice", device->getName());
        project->setProperty("targetVendor", device->getVendor()->getName());
        project->setProperty("screenWidth", widthText);
        project->setProperty("screenHeight", heightText);
    }
    buildProfileTree();
}
