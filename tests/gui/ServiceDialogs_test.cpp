// The feedback and invitation dialogs: their object names, texts, places and sizes, and that
// every text fits its place in the desktop's font.
#include "DialogTestSupport.h"
#include "FeedbackDialog.h"
#include "InviteDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

struct Place {
    const char* name;
    QRect geometry; // for labels only the top left corner and the height are fixed
};

// A missing widget ends this function at ASSERT_NE, which needs a void return type, so the
// remaining places go unchecked while the calling test carries on.
void expectPlaces(QWidget& dialog, const std::vector<Place>& places) {
    for (const Place& place : places) {
        QWidget* widget = dialog.findChild<QWidget*>(place.name);
        ASSERT_NE(widget, nullptr) << place.name;
        // A label may grow with the desktop's font: {20, 10, 131, 16} asks for the corner at (20,
        // 10) and a width of 131 or more. Every other widget must match its rectangle exactly.
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            EXPECT_EQ(widget->pos(), place.geometry.topLeft()) << place.name;
            EXPECT_GE(widget->width(), place.geometry.width()) << place.name;
        } else {
            EXPECT_EQ(widget->geometry(), place.geometry) << place.name;
        }
    }
}

TEST(FeedbackDialog, HoldsTheFormsWidgetsInTheirPlaces) {
    FeedbackDialog dialog;
    EXPECT_EQ(dialog.objectName(), "FeedbackDialog");
    EXPECT_EQ(dialog.windowTitle(), "Send feedback");
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog, which lets the
    // widgets have fixed places.
    EXPECT_EQ(dialog.minimumSize(), QSize(400, 327));
    EXPECT_EQ(dialog.maximumSize(), QSize(400, 327));
    expectPlaces(dialog,
                 {{"label", {20, 10, 131, 16}},
                  {"comboId", {20, 30, 131, 21}},
                  {"label_2", {20, 60, 71, 16}},
                  {"lineMessage", {20, 80, 361, 201}},
                  {"buttonBox", {40, 290, 341, 32}}});
    EXPECT_EQ(dialog.findChild<QLabel*>("label")->text(), "My feedback pertains to:");
    auto* kinds = dialog.findChild<QComboBox*>("comboId");
    QStringList items;
    for (int i = 0; i < kinds->count(); ++i)
        items << kinds->itemText(i);
    EXPECT_EQ(items, QStringList({"(please select)", "Comment", "Suggestion", "Bug"}));
    // Index 0 is the "(please select)" entry, so a fresh dialog has no kind chosen and an empty
    // message.
    EXPECT_EQ(dialog.kindIndex(), 0);
    EXPECT_EQ(dialog.message(), "");
    GuiTest::expectTextsFit(dialog);
}

TEST(InviteDialog, HoldsTheFormsWidgetsInTheirPlacesWithTheLetterFilledIn) {
    // The address given here has to come back at the end of the letter, which is checked below
    // through message().
    InviteDialog dialog("http://web.test/");
    EXPECT_EQ(dialog.objectName(), "Dialog");
    EXPECT_EQ(dialog.windowTitle(), "Invite a friend!");
    EXPECT_EQ(dialog.minimumSize(), QSize(500, 464));
    EXPECT_EQ(dialog.maximumSize(), QSize(500, 464));
    expectPlaces(dialog,
                 {{"label", {30, 60, 141, 16}},
                  {"lineEmail", {30, 80, 441, 20}},
                  {"label_2", {30, 110, 121, 16}},
                  {"lineMessage", {30, 140, 441, 261}},
                  {"buttonBox", {130, 420, 341, 32}}});
    // This label is not in the list of places above, so it is looked up and checked for null here
    // before its text is read.
    auto* intro = dialog.findChild<QLabel*>("label_4");
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->wordWrap());
    EXPECT_TRUE(intro->text().startsWith("Use this form to invite your friends to try Velora."));
    EXPECT_EQ(dialog.invitee(), "");
    EXPECT_TRUE(dialog.message().startsWith("Hi,\n\n"));
    // Ties the end of the letter to the constructor's argument, including the final line break.
    EXPECT_TRUE(dialog.message().endsWith("at http://web.test/\n"));
    GuiTest::expectTextsFit(dialog);
}

} // namespace
