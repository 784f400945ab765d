/*
 * Drives a ConstantDialog through its real widgets and checks the row, comparison and value it
 * reports afterwards. Each run goes through execWith, which opens the dialog modally and runs the
 * test's steps from inside its event loop; the getters are read once it has closed. A typed value
 * is converted when editing of the field finishes, so the helpers move the focus in and out of it.
 * Warnings go to a ScriptedBoxes recorder where a test installs one, and to a real message box in
 * one test.
 */
#include "ConstantDialog.h"

#include "DialogTestSupport.h"
#include "profiles/ProfileDatabase.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using GuiTest::clickOk;
using GuiTest::execWith;

// Widgets are found by object name, so renaming one in the form makes this return null and the
// tests crash on it.
QListWidget* list(ConstantDialog& dialog) { return dialog.findChild<QListWidget*>("constantList"); }

QLineEdit* valueEdit(ConstantDialog& dialog) { return dialog.findChild<QLineEdit*>("valueEdit"); }

// Focus moves only inside the active window, and a dialog just shown may not be active yet on a
// busy machine: the value field would then never see its editing finish.
void focus(ConstantDialog& dialog, QWidget* widget) {
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    widget->setFocus();
}

// Types `text` into the value field and leaves it, as a user tabbing on would.
void enterValue(ConstantDialog& dialog, const QString& text) {
    QLineEdit* edit = valueEdit(dialog);
    focus(dialog, edit);
    // Typing replaces the selection; without it the digits would join the text already there, such
    // as the initial "0".
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Moving the focus to the list is what ends the editing and has the dialog convert the text.
    focus(dialog, list(dialog));
}

TEST(ConstantDialog, FormAsDesigned) {
    const Brenn::ProfileDatabase& database = GuiTest::kitDatabase();
    ConstantDialog dialog(database);
    EXPECT_EQ(dialog.objectName(), "ConstantDialog");
    EXPECT_EQ(dialog.windowTitle(), "Constant criterion");
    EXPECT_EQ(dialog.size(), QSize(351, 277));
    EXPECT_EQ(valueEdit(dialog)->text(), "0");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("gtRadio")->isChecked());
    const auto& constants = database.constantDefinitions();
    // At least two constants are needed, because another test selects row 1.
    ASSERT_GT(constants.size(), 1);
    ASSERT_EQ(list(dialog)->count(), constants.size());
    for (int i = 0; i < constants.size(); ++i)
        EXPECT_EQ(list(dialog)->item(i)->text(), constants[i].c_str()) << i;
    // A current row of -1 means that nothing is selected in the list.
    EXPECT_EQ(dialog.getCurrentRow(), -1);
}

TEST(ConstantDialog, DefaultsAreGreaterThanZero) {
    ConstantDialog dialog(GuiTest::kitDatabase());
    int result = execWith(dialog, [&](QDialog& shown) {
        // Only a row is chosen here, so the comparison and value checked below are the ones the
        // dialog starts with.
        list(dialog)->setCurrentRow(1);
        clickOk(shown);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.getCurrentRow(), 1);
    EXPECT_EQ(dialog.getOp(), Brenn::GT);
    EXPECT_EQ(dialog.getValue(), 0);
}

TEST(ConstantDialog, ComparisonAndValue) {
    struct Case {
        const char* radio;
        Brenn::ConstantOp op;
        const char* text;
        int value;
    };
    // The greater-than radio is checked from the start, so it comes last: by then another radio is
    // checked and the click really switches back. The texts also cover a negative number and
    // 2147483647, the largest 32-bit int, which must still convert.
    const Case cases[] = {
        {"ltRadio", Brenn::LT, "176", 176},
        {"eqRadio", Brenn::EQ, "-5", -5},
        {"neRadio", Brenn::NE, "2147483647", 2147483647},
        {"gtRadio", Brenn::GT, "208", 208},
    };
    // One dialog for all cases, so every radio is also switched away from.
    ConstantDialog dialog(GuiTest::kitDatabase());
    GuiTest::ScriptedBoxes boxes;
    dialog.setMessageBoxes(&boxes);
    for (const Case& c : cases) {
        int result = execWith(dialog, [&](QDialog& shown) {
            dialog.findChild<QRadioButton*>(c.radio)->click();
            enterValue(dialog, c.text);
            clickOk(shown);
        });
        EXPECT_EQ(result, QDialog::Accepted) << c.radio;
        EXPECT_EQ(dialog.getOp(), c.op) << c.radio;
        EXPECT_EQ(dialog.getValue(), c.value) << c.text;
    }
    // The recorder served all four cases, so one warning in any of them fails here.
    EXPECT_TRUE(boxes.shown.empty());
}

TEST(ConstantDialog, ValueThatDoesNotConvertWarnsAndCountsAsZero) {
    // Digits followed by a letter, no digits at all, a number too large for a 32-bit int (2 to the
    // power of 32) and a fraction: the whole text has to be an integer in range, so "12a" does not
    // count as 12.
    const char* const texts[] = {"12a", "abc", "4294967296", "1.5"};
    for (const char* text : texts) {
        // A new recorder and dialog for each text keep the box count below at one per case.
        GuiTest::ScriptedBoxes boxes;
        ConstantDialog dialog(GuiTest::kitDatabase());
        dialog.setMessageBoxes(&boxes);
        int result = execWith(dialog, [&](QDialog& shown) {
            // A good value goes in first, so the 0 expected at the end shows that the bad text
            // replaced the 7 and did not merely leave an initial 0 in place.
            enterValue(dialog, "7");
            enterValue(dialog, text);
            EXPECT_TRUE(shown.isVisible()) << text;
            clickOk(shown);
        });
        EXPECT_EQ(result, QDialog::Accepted) << text;
        EXPECT_EQ(dialog.getValue(), 0) << text;
        // Exactly one box: neither the 7 nor the click on OK may add another. The assertion stops
        // the test here because the next lines read the first element.
        ASSERT_EQ(boxes.shown.size(), 1u) << text;
        EXPECT_EQ(boxes.shown[0].kind, "warning");
        EXPECT_EQ(boxes.shown[0].title, "VeloraBuild");
        EXPECT_EQ(boxes.shown[0].text, "Unable to convert");
    }
}

// Return in the value field finishes the edit: a number goes through OK at once, anything else
// warns and keeps the dialog open for another try.
TEST(ConstantDialog, ReturnInTheValueField) {
    GuiTest::ScriptedBoxes boxes;
    ConstantDialog dialog(GuiTest::kitDatabase());
    dialog.setMessageBoxes(&boxes);
    int result = execWith(dialog, [&](QDialog& shown) {
        QLineEdit* edit = valueEdit(dialog);
        focus(dialog, edit);
        edit->selectAll();
        QTest::keyClicks(edit, "12a");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(shown.isVisible());
        // Return on "12a" must warn once, not once for the key and again for the finished edit.
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(dialog.getValue(), 0);
        edit->selectAll();
        QTest::keyClicks(edit, "96");
        // No click on OK follows. If this Return did not close the dialog, execWith would report
        // the steps as unfinished and reject it.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.getValue(), 96);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// The same through the real box, answered as a user would; it stands on the dialog.
TEST(ConstantDialog, RealWarningBoxOnTopOfTheDialog) {
    ConstantDialog dialog(GuiTest::kitDatabase());
    QString title, text;
    QWidget* parent = nullptr;
    // The watcher has to exist before the dialog runs, as the steps block inside the box until it
    // is answered. The ConstantDialog is modal too but is no QMessageBox, so polling passes over
    // it. The watcher's 5 s count from here.
    GuiTest::ModalAnswer box([](QWidget* modal) { return qobject_cast<QMessageBox*>(modal); },
                             [&](QWidget* modal) {
                                 auto* message = static_cast<QMessageBox*>(modal);
                                 title = message->windowTitle();
                                 text = message->text();
                                 // Title, text and parent are copied out while the box is still
                                 // up; the checks run after it has been answered.
                                 parent = message->parentWidget();
                                 // This click ends the box's own event loop and lets enterValue
                                 // return to the steps.
                                 message->button(QMessageBox::Ok)->click();
                             });
    int result = execWith(dialog, [&](QDialog& shown) {
        enterValue(dialog, "x1");
        clickOk(shown);
    });
    EXPECT_TRUE(box.answered());
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(title, "VeloraBuild");
    EXPECT_EQ(text, "Unable to convert");
    EXPECT_EQ(parent, &dialog);
    EXPECT_EQ(dialog.getValue(), 0);
}

TEST(ConstantDialog, TextsFitTheirPlaces) {
    ConstantDialog dialog(GuiTest::kitDatabase());
    GuiTest::expectTextsFit(dialog);
}

} // namespace
