// ConstantDialog: picks a device constant of the profile database, a comparison and a value.
// Rows of the list follow constantDefinitions(), so the caller maps getCurrentRow() back to a
// description by index. The database is not owned and must outlive the dialog.
#pragma once

#include "ui_ConstantDialog.h"

#include "profiles/Criterion.h"

#include <QDialog>

#include <cstdint>

namespace Brenn {
class ProfileDatabase;
}
namespace Gui {
class MessageBoxes;
}

class ConstantDialog : public QDialog {
    Q_OBJECT

public:
    explicit ConstantDialog(const Brenn::ProfileDatabase& database,
                            QWidget* parent = nullptr,
                            Qt::WindowFlags flags = {});

    // The current row of the constant list, -1 when none.
    int getCurrentRow() const { return ui.constantList->currentRow(); }
    Brenn::ConstantOp getOp() const { return op; }
    // The value as of the last time the value field was left; 0 when it did not convert.
    int32_t getValue() const { return value; }

    // Where the "Unable to convert" box goes (not owned); by default, and after nullptr, a
    // real box on top of this dialog.
    void setMessageBoxes(Gui::MessageBoxes* messageBoxes) { boxes = messageBoxes; }

public slots:
    void gtToggled(bool on);
    void ltToggled(bool on);
    void eqToggled(bool on);
    void neToggled(bool on);
    void valueEditingFinished();

private:
    Ui::ConstantDialog ui;
    const Brenn::ProfileDatabase& database;
    Brenn::ConstantOp op = Brenn::GT;
    int32_t value = 0;
    Gui::MessageBoxes* boxes = nullptr;
};
