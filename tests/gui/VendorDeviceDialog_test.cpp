/*
 * Drives the vendor/device dialog through its tree and radio buttons and compares what it shows
 * with the kit's profile database. The small helpers at the top find the dialog's widgets by
 * object name and read the check boxes, and the tests build on them. Switching between vendor and
 * device mode refills the tree and drops the current choice, so tests choose the mode first and
 * tick an item afterwards. The criterion is then taken from the dialog once OK has closed it.
 */
#include "VendorDeviceDialog.h"

#include "DialogTestSupport.h"
#include "profiles/Criterion.h"
#include "profiles/ProfileDatabase.h"

#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using GuiTest::clickOk;
using GuiTest::execWith;

QTreeWidget* tree(VendorDeviceDialog& dialog) {
    return dialog.findChild<QTreeWidget*>("treeWidget");
}

QRadioButton* radio(VendorDeviceDialog& dialog, const char* name) {
    return dialog.findChild<QRadioButton*>(name);
}

// An item has a check box only if a check state was ever set on it. checkState() cannot tell, as
// it answers Unchecked for an item without a box as well.
bool hasCheckBox(QTreeWidgetItem* item) { return item->data(0, Qt::CheckStateRole).isValid(); }

// The names of the checked items, in tree order.
QStringList checkedNames(QTreeWidget* widget) {
    QStringList names;
    // The iterator visits a parent before its children, and items without a check box count as
    // unchecked, so vendor rows in device mode add nothing.
    for (QTreeWidgetItemIterator it(widget); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked)
            names << (*it)->text(0);
    }
    return names;
}

// Returns the first vendor with at least `count` devices, or null when the database has none, so
// callers must check.
const Brenn::Vendor* vendorWithDevices(const Brenn::ProfileDatabase& database, int count) {
    for (int i = 0; i < database.vendors().size(); ++i) {
        if (database.vendors()[i]->getDevices().size() >= count)
            return database.vendors()[i];
    }
    return nullptr;
}

TEST(VendorDeviceDialog, StartsWithTheVendorsInDatabaseOrder) {
    const Brenn::ProfileDatabase& database = GuiTest::kitDatabase();
    VendorDeviceDialog dialog(database);
    EXPECT_EQ(dialog.objectName(), "DeviceVendor");
    EXPECT_EQ(dialog.windowTitle(), "Vendor/Device criterion");
    EXPECT_EQ(dialog.size(), QSize(397, 319));
    EXPECT_TRUE(radio(dialog, "vendorRadio")->isChecked());
    EXPECT_TRUE(radio(dialog, "requireRadio")->isChecked());
    const auto& vendors = database.vendors();
    ASSERT_GE(vendors.size(), 2);
    // Asserted, not merely expected: the loop below indexes both lists with the same i, and
    // topLevelItem() gives null past the end.
    ASSERT_EQ(tree(dialog)->topLevelItemCount(), vendors.size());
    for (int i = 0; i < vendors.size(); ++i) {
        QTreeWidgetItem* item = tree(dialog)->topLevelItem(i);
        EXPECT_EQ(item->text(0), vendors[i]->getName().c_str()) << i;
        EXPECT_TRUE(hasCheckBox(item)) << i;
        EXPECT_EQ(item->checkState(0), Qt::Unchecked) << i;
        EXPECT_EQ(item->childCount(), 0) << i;
    }
    EXPECT_EQ(dialog.getCheckedItem(), nullptr);
}

// Ticking a second item must untick the first. The dialog's own answer and the boxes in the tree
// are compared separately, since the two could drift apart.
TEST(VendorDeviceDialog, AtMostOneItemIsChecked) {
    VendorDeviceDialog dialog(GuiTest::kitDatabase());
    QTreeWidgetItem* first = tree(dialog)->topLevelItem(0);
    QTreeWidgetItem* second = tree(dialog)->topLevelItem(1);
    first->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.getCheckedItem(), first);
    second->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.getCheckedItem(), second);
    EXPECT_EQ(checkedNames(tree(dialog)), QStringList(second->text(0)));

    second->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(dialog.getCheckedItem(), nullptr);
    EXPECT_TRUE(checkedNames(tree(dialog)).isEmpty());
    // OK is accepted with nothing ticked, and the criterion is then null. Code that uses the
    // dialog has to expect null even after Accepted.
    EXPECT_EQ(execWith(dialog, clickOk), QDialog::Accepted);
    EXPECT_EQ(dialog.createCriterion(), nullptr);
}

TEST(VendorDeviceDialog, DeviceModeListsDevicesUnderTheirVendors) {
    const Brenn::ProfileDatabase& database = GuiTest::kitDatabase();
    VendorDeviceDialog dialog(database);
    // A vendor is ticked before the switch so that there is a choice for device mode to forget.
    tree(dialog)->topLevelItem(0)->setCheckState(0, Qt::Checked);
    radio(dialog, "deviceRadio")->click();
    EXPECT_EQ(dialog.getCheckedItem(), nullptr);
    EXPECT_TRUE(checkedNames(tree(dialog)).isEmpty());
    const auto& vendors = database.vendors();
    ASSERT_EQ(tree(dialog)->topLevelItemCount(), vendors.size());
    for (int i = 0; i < vendors.size(); ++i) {
        QTreeWidgetItem* vendorItem = tree(dialog)->topLevelItem(i);
        EXPECT_EQ(vendorItem->text(0), vendors[i]->getName().c_str()) << i;
        EXPECT_FALSE(hasCheckBox(vendorItem)) << i;
        EXPECT_TRUE(vendorItem->isExpanded()) << i;
        const auto& devices = vendors[i]->getDevices();
        ASSERT_EQ(vendorItem->childCount(), devices.size()) << i;
        for (int j = 0; j < devices.size(); ++j) {
            EXPECT_EQ(vendorItem->child(j)->text(0), devices[j]->getName().c_str()) << i << j;
            EXPECT_TRUE(hasCheckBox(vendorItem->child(j))) << i << j;
        }
    }

    // Back to vendors: the device checked meanwhile is forgotten as well.
    tree(dialog)->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
    radio(dialog, "vendorRadio")->click();
    EXPECT_EQ(dialog.getCheckedItem(), nullptr);
    EXPECT_EQ(tree(dialog)->topLevelItem(0)->childCount(), 0);
}

TEST(VendorDeviceDialog, BuildsIsOrNotForTheCheckedItem) {
    const Brenn::ProfileDatabase& database = GuiTest::kitDatabase();
    const Brenn::Vendor* vendor = vendorWithDevices(database, 2);
    ASSERT_NE(vendor, nullptr);
    // The second device, so that a dialog that simply took the first one would fail.
    const Brenn::Device* device = vendor->getDevices()[1];
    QString vendorName = vendor->getName().c_str();
    QString deviceName = device->getName().c_str();
    struct Case {
        bool deviceMode;
        bool disallow;
        QString description;
    };
    // The device belongs to the vendor, so it satisfies both the vendor and the device criterion.
    // Evaluating it must therefore give true, false, true, false down the rows.
    const Case cases[] = {
        {false, false, "Vendor is " + vendorName},
        {false, true, "Vendor isn't " + vendorName},
        {true, false, "Device is " + deviceName},
        {true, true, "Device isn't " + deviceName},
    };
    for (const Case& c : cases) {
        VendorDeviceDialog dialog(database);
        int result = execWith(dialog, [&](QDialog& shown) {
            if (c.deviceMode)
                radio(dialog, "deviceRadio")->click();
            if (c.disallow)
                radio(dialog, "disallowRadio")->click();
            QString name = c.deviceMode ? deviceName : vendorName;
            // Devices sit one level below their vendors, hence the recursive match. The name must
            // occur once in the whole tree, or the tick could land on another item.
            auto found = tree(dialog)->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            found[0]->setCheckState(0, Qt::Checked);
            clickOk(shown);
        });
        ASSERT_EQ(result, QDialog::Accepted);
        // createCriterion() hands over a raw pointer that the test owns from here on.
        std::unique_ptr<Brenn::Criterion> criterion(dialog.createCriterion());
        ASSERT_NE(criterion, nullptr) << c.description.toStdString();
        EXPECT_EQ(QString(criterion->getDescription().c_str()), c.description);
        // The criterion must select what it says, not only read right.
        EXPECT_EQ(criterion->evaluate(*device), !c.disallow) << c.description.toStdString();
    }
}

// An item is ticked first, so that the rejection is seen to come from Cancel and not from an empty
// choice.
TEST(VendorDeviceDialog, CancelIsRejected) {
    VendorDeviceDialog dialog(GuiTest::kitDatabase());
    int result = execWith(dialog, [&](QDialog& shown) {
        tree(dialog)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        GuiTest::clickCancel(shown);
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(VendorDeviceDialog, TextsFitTheirPlaces) {
    VendorDeviceDialog dialog(GuiTest::kitDatabase());
    GuiTest::expectTextsFit(dialog);
}

} // namespace
