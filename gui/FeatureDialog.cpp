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
}
