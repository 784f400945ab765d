// CriteriaDialog: the first step of adding a criterion, asking which kind to add. The caller
// runs it with exec() and reads getType() once it was accepted.
#pragma once

#include "ui_CriteriaDialog.h"

#include <QDialog>

#include <cstdint>

class CriteriaDialog : public QDialog {
    Q_OBJECT

public:
    enum Type : int32_t { Feature = 0, VendorDevice = 1, DeviceConstant = 2 };

    explicit CriteriaDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    int32_t getType() const { return type; }

public slots:
    void featureToggled(bool on);
    void vendorDeviceToggled(bool on);
    void constantToggled(bool on);

private:
    Ui::CriteriaDialog ui;
    int32_t type = Feature;
};
