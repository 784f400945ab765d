// FeatureDialog: picks one feature of the profile database and whether it is required or
// disallowed. Rows of the list follow featureDefinitions(), so the caller maps
// getCurrentRow() back to a description by index. The database is not owned and must outlive
// the dialog.
#pragma once

#include "ui_FeatureDialog.h"

#include <QDialog>

namespace Brenn {
class ProfileDatabase;
}

class FeatureDialog : public QDialog {
    Q_OBJECT

public:
    explicit FeatureDialog(const Brenn::ProfileDatabase& database,
                           QWidget* parent = nullptr,
                           Qt::WindowFlags flags = {});

    // The chosen row of the feature list, -1 when none. The chosen row is the selected one: the
    // list, given the focus when the dialog opens, makes its first row current without choosing
    // it.
    int getCurrentRow() const;
    bool isRequire() const { return ui.requireRadio->isChecked(); }

private:
    Ui::FeatureDialog ui;
    const Brenn::ProfileDatabase& database;
};
