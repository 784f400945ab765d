#include "FeatureDialog.h"

#include "KitIcon.h"
#include "QtText.h"
#include "profiles/ProfileDatabase.h"

FeatureDialog::FeatureDialog(const Brenn::ProfileDatabase& database,
                             QWidget* parent,
                             Qt::WindowFlags flags)
    : QDialog(parent, flags), database(database) {
    ui.setupUi(this);
    Gui::keepWindowIcon(*this);
    const VLUtil::Vector<Brenn::FeatureDefinition>& features = database.featureDefinitions();
    for (int32_t i = 0; i < features.size(); ++i)
        ui.featureList->addItem(toQString(features[i].description));
    // Choosing a feature is what the dialog is for; the arrow keys should reach the list at once
    // (the button box, first in the form, would take the focus otherwise).
    ui.featureList->setFocus();
}

int FeatureDialog::getCurrentRow() const {
    const QList<QListWidgetItem*> chosen = ui.featureList->selectedItems();
    return chosen.isEmpty() ? -1 : ui.featureList->row(chosen.first());
}
