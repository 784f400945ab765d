// The device dialog of "Select phone": lists the Bluetooth devices that Qt Bluetooth's discovery
// finds (a busy bar while it searches, Cancel at any time) and lets the user choose one. Without
// an adapter, or when the search fails, it says so in the dialog at once; OK stays off until a
// device is chosen. The search starts when the dialog is shown, so a dialog that is only filled
// in (by a test) never touches Bluetooth. Qt's discovery reports no device that goes away, so
// each search that ends drops the devices it did not find again (a phone switched off or out of
// reach since the last search).
//
// It lives in libvl_gui_links.so (../Links.h). GUI thread only.
#pragma once

#include "Links.h"

#include "ui_PhoneChooserDialog.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QDialog>
#include <QSet>
#include <QString>

class PhoneChooserDialog : public QDialog, public Gui::PhoneSearch {
    Q_OBJECT

public:
    explicit PhoneChooserDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QDialog& dialog() override { return *this; }
    quint64 chosenDevice() const override { return chosenAddress().toUInt64(); }
    // Shown beside each device found; none until set.
    void setDeviceIcon(const QIcon& icon) { deviceIcon = icon; }

    // The device of the selected row; a null address when none is selected.
    QBluetoothAddress chosenAddress() const;
    // 0, or why no device could be looked for (an errno value: ENODEV without an adapter).
    int failure() const override { return failureCode; }
    // How long a search goes on; Qt's own time until set (tests shorten it). Before the first.
    void setSearchMilliseconds(int milliseconds) { searchMilliseconds = milliseconds; }

public slots:
    void startDiscovery();
    // One device found; a device found again updates its row.
    void addDevice(const QBluetoothDeviceInfo& device);
    // The search has begun: what it finds is what stays when it ends.
    void searchBegun();
    // The search has ended: the devices it did not find go from the list.
    void searchEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void discoveryFailed(QBluetoothDeviceDiscoveryAgent::Error error);
    void discoveryFinished();
    void fail(int code, const QString& text);
    void setSearching(bool searching);
    void updateOkButton();

    Ui::PhoneChooserDialog ui;
    QBluetoothDeviceDiscoveryAgent* agent = nullptr;
    QIcon deviceIcon;
    int failureCode = 0;
    bool started = false;
    int searchMilliseconds = -1;
    // The addresses the running (or last) search found.
    QSet<QString> foundBySearch;
};
