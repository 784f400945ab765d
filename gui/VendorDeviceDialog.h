// VendorDeviceDialog: picks one vendor or one device of the profile database to require or
// to disallow. At most one item of the tree is checked at a time; createCriterion() turns it
// into a Brenn::Is or Brenn::Not. The database is not owned and must outlive the dialog.
#pragma once

#include "ui_VendorDeviceDialog.h"

#include <QDialog>

class QTreeWidgetItem;

namespace Brenn {
class Criterion;
class ProfileDatabase;
} // namespace Brenn

class VendorDeviceDialog : public QDialog {
    Q_OBJECT

public:
    explicit VendorDeviceDialog(const Brenn::ProfileDatabase& database,
                                QWidget* parent = nullptr,
                                Qt::WindowFlags flags = {});

    // A new criterion for the checked item, owned by the caller; nullptr when none is checked.
    Brenn::Criterion* createCriterion() const;
    // The checked vendor or device item, nullptr when none; it belongs to the tree.
    QTreeWidgetItem* getCheckedItem() const { return checkedItem; }

public slots:
    void chooseDevice(bool on);
    void chooseVendor(bool on);
    void itemChanged(QTreeWidgetItem* item, int column);

private:
    void clearTree();

    QTreeWidgetItem* checkedItem = nullptr;
    Ui::DeviceVendor ui;
    const Brenn::ProfileDatabase& database;
};
