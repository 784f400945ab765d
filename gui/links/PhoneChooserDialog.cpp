/*
 * Runs the search behind the device list. The first show queues startDiscovery(), which creates
 * one discovery agent and keeps it; from then on the agent's signals drive the dialog, adding rows
 * through addDevice() and ending in searchEnded() or discoveryFailed(). foundBySearch ties the two
 * halves together: addDevice() records each address and searchEnded() drops the rows whose address
 * is missing from it. The address stored in a row, not its text, identifies the device.
 */
#include "PhoneChooserDialog.h"

#include <QBluetoothLocalDevice>
#include <QPushButton>
#include <QTimer>

#include <cerrno>

namespace {

constexpr int kAddressRole = Qt::UserRole;

// Turns Qt's error into the errno value that failure() hands out; a switched-off adapter, for
// instance, gives ENETDOWN. Errors without a case of their own become EIO.
int errnoFor(QBluetoothDeviceDiscoveryAgent::Error error) {
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
        return ENODEV;
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
        return ENETDOWN;
    case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
        return EACCES;
    case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
    case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
        return ENOTSUP;
    default:
        return EIO;
    }
}

// `detail` is used only by the general text; the two adapter cases tell the user what to do
// instead. A free function has no tr() of its own, so the dialog's is used to keep the texts in
// its translation context.
QString textFor(QBluetoothDeviceDiscoveryAgent::Error error, const QString& detail) {
    switch (error) {
    case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
        return PhoneChooserDialog::tr("No Bluetooth adapter was found on this computer. Connect "
                                      "or switch on an adapter, then try again.");
    case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
        return PhoneChooserDialog::tr("The Bluetooth adapter is switched off. Switch it on, "
                                      "then search again.");
    default:
        return PhoneChooserDialog::tr("The search for Bluetooth devices failed: %1").arg(detail);
    }
}

} // namespace

PhoneChooserDialog::PhoneChooserDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
    ui.setupUi(this);
    ui.buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Select"));
    // Stays off until the first search has ended, because showing the dialog starts one by itself.
    ui.searchButton->setEnabled(false);
    connect(ui.searchButton, &QPushButton::clicked, this, &PhoneChooserDialog::startDiscovery);
    connect(ui.deviceList, &QListWidget::itemSelectionChanged, this, [this] { updateOkButton(); });
    connect(ui.deviceList, &QListWidget::itemActivated, this, [this] { accept(); });
    updateOkButton();
}

void PhoneChooserDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show starts a search; showing the dialog again keeps the list, and the button
    // starts further searches.
    if (!started) {
        started = true;
        // After the first paint, so the dialog is on the screen while the adapter is asked.
        QTimer::singleShot(0, this, &PhoneChooserDialog::startDiscovery);
    }
}

void PhoneChooserDialog::startDiscovery() {
    failureCode = 0;
    // Asking for the adapters first is quick even without a Bluetooth service; the agent would
    // otherwise report a missing adapter only after its own attempts.
    if (QBluetoothLocalDevice::allDevices().isEmpty()) {
        // No agent has been made at this point, so a later press of the button simply asks for the
        // adapters again.
        fail(ENODEV, textFor(QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError, {}));
        return;
    }
    // Made once and reused: connecting again for every search would deliver each signal several
    // times.
    if (agent == nullptr) {
        agent = new QBluetoothDeviceDiscoveryAgent(this);
        if (searchMilliseconds >= 0)
            agent->setLowEnergyDiscoveryTimeout(searchMilliseconds);
        connect(agent,
                &QBluetoothDeviceDiscoveryAgent::deviceDiscovered,
                this,
                &PhoneChooserDialog::addDevice);
        connect(agent,
                &QBluetoothDeviceDiscoveryAgent::deviceUpdated,
                this,
                [this](const QBluetoothDeviceInfo& device) { addDevice(device); });
        connect(agent,
                &QBluetoothDeviceDiscoveryAgent::finished,
                this,
                &PhoneChooserDialog::searchEnded);
        connect(agent,
                &QBluetoothDeviceDiscoveryAgent::errorOccurred,
                this,
                &PhoneChooserDialog::discoveryFailed);
    }
    if (agent->error() != QBluetoothDeviceDiscoveryAgent::NoError) {
        discoveryFailed(agent->error());
        return;
    }
    // Comes before start(), so a signal sent from within start() finds the search already marked
    // as begun and its ending is not overwritten.
    searchBegun();
    ui.statusLabel->setText(tr("Searching for Bluetooth devices..."));
    agent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
}

void PhoneChooserDialog::searchBegun() {
    // Only the record is emptied; the rows of the last search stay visible and can be chosen while
    // the new one runs.
    foundBySearch.clear();
    setSearching(true);
}

void PhoneChooserDialog::searchEnded() {
    // Goes from the last row up, since taking a row out shifts those below it: after row 1 of 3
    // goes, only the already checked row has moved. takeItem() gives up ownership, hence the
    // delete.
    for (int row = ui.deviceList->count() - 1; row >= 0; --row) {
        if (!foundBySearch.contains(ui.deviceList->item(row)->data(kAddressRole).toString()))
            delete ui.deviceList->takeItem(row);
    }
    updateOkButton();
    // Called after the removal, because its text depends on how many rows are left.
    discoveryFinished();
}

void PhoneChooserDialog::addDevice(const QBluetoothDeviceInfo& device) {
    const QString address = device.address().toString();
    const QString name = device.name().isEmpty() ? tr("(no name)") : device.name();
    const QString text = name + "\n" + address;
    // Recorded before the loop, which returns early for a known device; otherwise searchEnded()
    // would drop a row that had just been found again.
    foundBySearch.insert(address);
    for (int row = 0; row < ui.deviceList->count(); ++row) {
        QListWidgetItem* item = ui.deviceList->item(row);
        if (item->data(kAddressRole).toString() == address) {
            // Changing the row in place keeps its position and selection, for example when the
            // name arrives after the address.
            item->setText(text);
            return;
        }
    }
    auto* item = new QListWidgetItem(deviceIcon, text, ui.deviceList);
    item->setData(kAddressRole, address);
    // The first device is selected in advance. This must follow setData(): the selection signal
    // runs updateOkButton(), which reads the address from the row and would leave OK off without
    // it.
    if (ui.deviceList->count() == 1)
        ui.deviceList->setCurrentItem(item);
}

QBluetoothAddress PhoneChooserDialog::chosenAddress() const {
    const QList<QListWidgetItem*> selected = ui.deviceList->selectedItems();
    if (selected.size() != 1)
        return QBluetoothAddress();
    return QBluetoothAddress(selected.first()->data(kAddressRole).toString());
}

void PhoneChooserDialog::discoveryFailed(QBluetoothDeviceDiscoveryAgent::Error error) {
    fail(errnoFor(error), textFor(error, agent != nullptr ? agent->errorString() : QString()));
}

void PhoneChooserDialog::discoveryFinished() {
    setSearching(false);
    ui.statusLabel->setText(ui.deviceList->count() == 0
                                ? tr("No Bluetooth devices were found. Make sure the phone's "
                                     "Bluetooth is on and that it can be seen, then search "
                                     "again.")
                                : tr("Choose the phone to send to."));
}

void PhoneChooserDialog::fail(int code, const QString& text) {
    // Rows found so far are kept, as only searchEnded() removes any.
    failureCode = code;
    setSearching(false);
    ui.statusLabel->setText(text);
}

void PhoneChooserDialog::setSearching(bool searching) {
    // A maximum of 0 makes Qt show a busy bar without a percentage; 1 of 1 ends that state before
    // the bar is hidden.
    ui.progressBar->setMaximum(searching ? 0 : 1);
    ui.progressBar->setValue(searching ? -1 : 1);
    ui.progressBar->setVisible(searching);
    ui.searchButton->setEnabled(!searching);
}

void PhoneChooserDialog::updateOkButton() {
    ui.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!chosenAddress().isNull());
}
