/*
 * Checks the feature dialog: the list it fills from a profile database, where the focus starts,
 * and the row and require-or-disallow choice it returns. Most tests share the kit's database; one
 * loads a small database from a temporary folder to control the exact bytes. Choices are made
 * while the dialog runs modally and read after it has closed, when the dialog object still holds
 * them.
 */
#include "FeatureDialog.h"

#include "DialogTestSupport.h"
#include "TempDir.h"
#include "profiles/ProfileDatabase.h"

#include <QListWidget>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using GuiTest::clickCancel;
using GuiTest::clickOk;
using GuiTest::execWith;

QListWidget* list(FeatureDialog& dialog) { return dialog.findChild<QListWidget*>("featureList"); }

TEST(FeatureDialog, ListsTheFeatureDescriptionsInOrder) {
    const Brenn::ProfileDatabase& database = GuiTest::kitDatabase();
    FeatureDialog dialog(database);
    EXPECT_EQ(dialog.objectName(), "FeatureDialog");
    EXPECT_EQ(dialog.windowTitle(), "Select feature");
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 250));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 250));
    const auto& features = database.featureDefinitions();
    // At least three features are needed, because another test selects row 2.
    ASSERT_GT(features.size(), 2);
    ASSERT_EQ(list(dialog)->count(), features.size());
    for (int i = 0; i < features.size(); ++i)
        EXPECT_EQ(list(dialog)->item(i)->text(), features[i].description.c_str()) << i;
    EXPECT_EQ(dialog.getCurrentRow(), -1);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("requireRadio")->isChecked());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("disallowRadio")->isChecked());
}

// Shown, the dialog's keys go to the list first: the arrow keys choose a feature.
TEST(FeatureDialog, OpensWithTheFocusOnTheList) {
    FeatureDialog dialog(GuiTest::kitDatabase());
    QWidget* focused = nullptr;
    GuiTest::whenModal([&](QWidget* shown) {
        // Read while the dialog is up, since the question is where the focus lies when it opens;
        // the dialog is then rejected so that exec() returns.
        focused = shown->focusWidget();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(focused, list(dialog));
    // The focus chose nothing; the arrow keys do.
    EXPECT_EQ(dialog.getCurrentRow(), -1);
    // The same dialog runs a second time, now with a key press and no call that sets the row.
    int result = execWith(dialog, [&](QDialog& shown) {
        QTest::keyClick(list(dialog), Qt::Key_Down);
        clickOk(shown);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Any row will do: the test is about the key reaching the list, not about which feature comes
    // first.
    EXPECT_GE(dialog.getCurrentRow(), 0);
}

// Bytes outside ASCII and commas inside a description reach the list unchanged.
TEST(FeatureDialog, DescriptionsKeepEveryByte) {
    TestSupport::TempDir dir;
    // The description is all that follows the first comma, so "Sound/MIDI, general" keeps its own
    // comma. The constant in the middle is no feature, which is why three lines give two rows. The
    // byte e9 is an accented e in Latin-1 and must show as U+00E9.
    dir.write("vendors/definitions.txt",
              "VL_PROF_SUPPORT_A,Sound/MIDI, general\n"
              "VL_PROF_CONST_X,ScreenSize/X,pixels\n"
              "VL_PROF_BUG_B,Bug/Caf\xe9 menu\n");
    Brenn::ProfileDatabase database;
    ASSERT_TRUE(database.load((dir.path() + "/vendors").c_str()));
    FeatureDialog dialog(database);
    ASSERT_EQ(list(dialog)->count(), 2);
    EXPECT_EQ(list(dialog)->item(0)->text(), "Sound/MIDI, general");
    EXPECT_EQ(list(dialog)->item(1)->text(), QString::fromUtf8("Bug/Caf\u00e9 menu"));
}

TEST(FeatureDialog, ReturnsRowAndChoice) {
    struct Case {
        int row;
        const char* radio;
        bool require;
    };
    // The first case leaves the radio that is checked at the start; the second clicks it again in
    // a new dialog. Row 0 also shows that the first row is told apart from -1, no row.
    const Case cases[] = {{2, "disallowRadio", false}, {0, "requireRadio", true}};
    for (const Case& c : cases) {
        FeatureDialog dialog(GuiTest::kitDatabase());
        int result = execWith(dialog, [&](QDialog& shown) {
            list(dialog)->setCurrentRow(c.row);
            dialog.findChild<QRadioButton*>(c.radio)->click();
            clickOk(shown);
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.radio;
        EXPECT_EQ(dialog.getCurrentRow(), c.row) << c.radio;
        EXPECT_EQ(dialog.isRequire(), c.require) << c.radio;
    }
}

TEST(FeatureDialog, OkWithoutRowAndCancel) {
    FeatureDialog untouched(GuiTest::kitDatabase());
    // OK is accepted with nothing selected, so code using the dialog has to expect row -1 even
    // after Accepted.
    EXPECT_EQ(execWith(untouched, clickOk), QDialog::Accepted);
    EXPECT_EQ(untouched.getCurrentRow(), -1);

    FeatureDialog cancelled(GuiTest::kitDatabase());
    int result = execWith(cancelled, [&](QDialog& shown) {
        // A row is selected first, so the rejection does not depend on an untouched list.
        list(cancelled)->setCurrentRow(1);
        clickCancel(shown);
    });
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(FeatureDialog, TextsFitTheirPlaces) {
    FeatureDialog dialog(GuiTest::kitDatabase());
    GuiTest::expectTextsFit(dialog);
}

} // namespace
