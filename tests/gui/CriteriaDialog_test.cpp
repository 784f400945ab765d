/*
 * Checks the dialog that asks for the kind of criterion: its fixed form, the type it returns and
 * the description that follows the chosen radio. The two helpers look widgets up by object name,
 * and execWith runs the dialog modally while the steps click in it. The type is read after the
 * dialog has closed, the description while it is still open.
 */
#include "CriteriaDialog.h"

#include "DialogTestSupport.h"

#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using GuiTest::clickCancel;
using GuiTest::clickOk;
using GuiTest::execWith;

// Returns null for a name the form does not have, and the callers use the result unchecked.
QRadioButton* radio(CriteriaDialog& dialog, const char* name) {
    return dialog.findChild<QRadioButton*>(name);
}

QString description(CriteriaDialog& dialog) {
    return dialog.findChild<QLabel*>("description")->text();
}

TEST(CriteriaDialog, FormAsDesigned) {
    CriteriaDialog dialog;
    EXPECT_EQ(dialog.objectName(), "CriteriaDialog");
    EXPECT_EQ(dialog.windowTitle(), "Select type of criterion");
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(346, 211));
    EXPECT_EQ(dialog.maximumSize(), QSize(346, 211));
    EXPECT_EQ(radio(dialog, "featureRadio")->text(), "Feature");
    // The trailing space belongs to the expected text.
    EXPECT_EQ(radio(dialog, "vendorDeviceRadio")->text(), "Vendor/Device ");
    EXPECT_EQ(radio(dialog, "constantRadio")->text(), "Device constant condition");
    EXPECT_EQ(radio(dialog, "constantRadio")->geometry(), QRect(20, 50, 311, 18));
    EXPECT_TRUE(radio(dialog, "featureRadio")->isChecked());
    EXPECT_EQ(description(dialog),
              "Add a criterion based on the availability or absence of a feature.");
}

TEST(CriteriaDialog, OkAtOnceChoosesFeature) {
    CriteriaDialog dialog;
    // No radio is clicked, so no toggle happens: the type has to be right from construction.
    EXPECT_EQ(execWith(dialog, clickOk), QDialog::Accepted);
    EXPECT_EQ(dialog.getType(), CriteriaDialog::Feature);
}

TEST(CriteriaDialog, EachRadioSetsTypeAndDescription) {
    struct Case {
        const char* radio;
        int type;
        const char* text;
    };
    // The feature radio is already checked in a new dialog and clicking it would toggle nothing,
    // so it comes last. The types are plain numbers, which pins the values 0, 1 and 2 and not just
    // the enumerator names.
    const Case cases[] = {
        {"vendorDeviceRadio", 1, "Add a criterion excluding devices based on model or vendor."},
        {"constantRadio", 2, "Add a criterion based on the value of a certain constant."},
        {"featureRadio", 0, "Add a criterion based on the availability or absence of a feature."},
    };
    CriteriaDialog dialog;
    // One dialog for all cases, so each radio is also left again for the next one.
    for (const Case& c : cases) {
        int result = execWith(dialog, [&](QDialog& shown) {
            radio(dialog, c.radio)->click();
            // Checked before OK, since the description must change with the click itself.
            EXPECT_EQ(description(dialog), c.text) << c.radio;
            clickOk(shown);
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.radio;
        EXPECT_EQ(dialog.getType(), c.type) << c.radio;
    }
}

TEST(CriteriaDialog, CancelIsRejected) {
    CriteriaDialog dialog;
    int result = execWith(dialog, [&](QDialog& shown) {
        // Another type is chosen first, so Cancel is tried on a changed dialog.
        radio(dialog, "constantRadio")->click();
        clickCancel(shown);
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(CriteriaDialog, TextsFitTheirPlaces) {
    CriteriaDialog dialog;
    GuiTest::expectTextsFit(dialog);
}

} // namespace
