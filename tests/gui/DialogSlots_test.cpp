/*
 * Compares the slots that five dialogs declare, by signature and order, with a fixed list, using
 * only Qt's static meta-objects. No dialog is created, so neither a profile database nor an event
 * loop is needed. Adding, removing, renaming or reordering a slot in one of these classes means
 * changing the table here.
 */
#include "ConfigDialog.h"
#include "ConstantDialog.h"
#include "CriteriaDialog.h"
#include "FeatureDialog.h"
#include "VendorDeviceDialog.h"

#include <QMetaMethod>

#include <gtest/gtest.h>

namespace {

// The methods each dialog's own meta-object declares, in order.
QStringList ownMethods(const QMetaObject& meta) {
    QStringList methods;
    // Method indexes run on from the base classes; starting at the offset leaves out what QDialog
    // and its bases declare.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    return methods;
}

TEST(DialogSlots, DeclaredInOrder) {
    struct Case {
        const QMetaObject& meta;
        const char* className;
        QStringList methods;
    };
    // Signatures are in Qt's normalized form, hence no space after the comma in itemChanged. An
    // empty list states that the class declares no methods of its own.
    const Case cases[] = {
        {CriteriaDialog::staticMetaObject,
         "CriteriaDialog",
         {"featureToggled(bool)", "vendorDeviceToggled(bool)", "constantToggled(bool)"}},
        {FeatureDialog::staticMetaObject, "FeatureDialog", {}},
        {ConstantDialog::staticMetaObject,
         "ConstantDialog",
         {"gtToggled(bool)",
          "ltToggled(bool)",
          "eqToggled(bool)",
          "neToggled(bool)",
          "valueEditingFinished()"}},
        {VendorDeviceDialog::staticMetaObject,
         "VendorDeviceDialog",
         {"chooseDevice(bool)", "chooseVendor(bool)", "itemChanged(QTreeWidgetItem*,int)"}},
        {ConfigDialog::staticMetaObject, "ConfigDialog", {"accept()"}},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.meta.className(), c.className);
        EXPECT_EQ(ownMethods(c.meta), c.methods) << c.className;
        // The signature alone does not tell a slot from a signal or an invokable method, so the
        // kind is checked separately.
        for (int i = c.meta.methodOffset(); i < c.meta.methodCount(); ++i)
            EXPECT_EQ(c.meta.method(i).methodType(), QMetaMethod::Slot) << c.className << i;
    }
}

} // namespace
