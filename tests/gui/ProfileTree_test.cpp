// The profile tree and the criteria panel through the window's real widgets: the devices of a
// small database of the test's own, the target device, the device menu, and criteria added
// through the real dialogs and deleted from the list.
#include "GuiTestSupport.h"

#include "ChildProcess.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using GuiTest::child;
using GuiTest::GuiKit;
using TestSupport::captureStdout;

// One device of the fixture database. profileHeader() turns a row into the profile.h the
// application reads, so a negative size means the screen constant is missing from the file, not
// that it holds a negative number.
struct FixtureDevice {
    const char* vendor;
    const char* name;
    int width; // -1: the header leaves the constant out
    int height;
    // Names separated by single spaces. Each one becomes its own VL_PROF_SUPPORT_ define, so a
    // name has to match a definitions.txt entry without that prefix.
    const char* features;
};

// Made in this order. Neither it nor its reverse is alphabetical, for vendors or for the
// devices of a vendor, so the tree's order cannot come from the folders'.
const FixtureDevice kDevices[] = {
    {"Mira", "M20", 176, 208, "CAMERA"},
    {"Bexa", "Bolt", 240, 320, "TOUCH"},
    {"Zorin", "Z9", 352, 416, ""},
    {"Mira", "A7", 128, 160, "CAMERA"},
    {"Aldo", "Pico", -1, 160, ""},
    {"Kest", "K2", 176, -1, ""},
    {"Bexa", "Arc", 176, 220, ""},
    {"Dorn", "D1", 208, 208, "CAMERA TOUCH"},
    {"Zorin", "Alpha", 240, 320, "TOUCH"},
    {"Quill", "Q", 320, 240, ""},
    {"Mira", "Mx", 240, 320, ""},
    {"Bexa", "Cyan", 128, 128, ""},
    {"Zorin", "Neo", 176, 208, ""},
};
// The whole fixture in the format of treeText(), sorted by vendor and then by device. It has to be
// changed together with kDevices. M20 comes before Mx because digits sort before letters.
const char kAllDevices[] =
    "Aldo:Pico|Bexa:Arc,Bolt,Cyan|Dorn:D1|Kest:K2|Mira:A7,M20,Mx|Quill:Q|Zorin:Alpha,Neo,Z9";
// Every vendor but Quill has an icon, each in its own colour.
const char* const kVendorsWithIcons[] = {"Mira", "Bexa", "Zorin", "Aldo", "Kest", "Dorn"};
// Plain greys, so neither can be mistaken for a vendor icon, which has a fully saturated hue.
// colourOf() compares exact colours, which works because PNG keeps them without loss.
const QColor kPhoneColour(20, 20, 20);
const QColor kTargetColour(250, 250, 250);

// Steps of 40 degrees give the six icons the hues 0 to 200. Qt accepts hues from 0 to 359, so this
// spacing holds up to index 8 (320); index 9 would ask for 360 and get an invalid colour.
QColor vendorColour(int index) { return QColor::fromHsv(index * 40, 255, 255); }

// Saving an image does not create folders, so the parent comes first. The function returns void
// because ASSERT_TRUE needs that. A failed save ends only this function, and the caller goes on
// with the failure recorded.
void writeIcon(const std::string& path, const QColor& colour) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

// "#rrggbb" of a colour, "none" for the invalid one.
std::string name(const QColor& colour) {
    return colour.isValid() ? colour.name().toStdString() : "none";
}

// The colour at the middle of an icon; "none" for an empty one.
std::string colourOf(const QIcon& icon) {
    if (icon.isNull())
        return "none";
    // The icons are 16x16 and filled with a single colour, so one pixel away from the edges
    // identifies the whole picture.
    return name(icon.pixmap(16, 16).toImage().pixelColor(8, 8));
}

// Writes only the defines the device has. For Dorn's D1 that is SUPPORT_CAMERA, SUPPORT_TOUCH and
// both sizes of 208; for Pico the X line is absent and Y is 160.
std::string profileHeader(const FixtureDevice& device) {
    std::string header = "#ifndef PROFILE_H\n#define PROFILE_H\n";
    std::string features = device.features;
    for (size_t at = 0; at < features.size();) {
        // The clamp makes the last name end at the string's end. Without it, find() would return
        // npos, npos + 1 would wrap to 0 and the loop would start over. "CAMERA TOUCH" has 12
        // characters: the first pass takes 0 to 6, the second 7 to 12, and at = 13 stops the loop.
        size_t end = std::min(features.find(' ', at), features.size());
        header += "#define VL_PROF_SUPPORT_" + features.substr(at, end - at) + "\n";
        at = end + 1;
    }
    // Zero counts as a size and would be written; only a negative value leaves the define out.
    // Width and height are tested separately, so a device can lack just one of them.
    if (device.width >= 0)
        header += "#define VL_PROF_CONST_SCREENSIZE_X " + std::to_string(device.width) + "\n";
    if (device.height >= 0)
        header += "#define VL_PROF_CONST_SCREENSIZE_Y " + std::to_string(device.height) + "\n";
    return header + "#endif\n";
}

// A copy of the kit whose profile database is the fixture above, and whose phone and target
// icons are told apart by colour.
class ProfileKit {
public:
    // Puts the complete database and the icons on disk. Tests call window() afterwards, so a
    // window finds the finished fixture. A test that needs further files in the kit has to write
    // them before window() too.
    ProfileKit() {
        std::string root = kit.kit() + "/profiles/vendors";
        // Removes the vendors the kit came with. The tests compare the text of the entire tree, so
        // one leftover vendor folder would fail nearly all of them.
        fs::remove_all(root);
        // The order of these lines matters to the dialog tests, which pick list rows by number:
        // Camera is feature row 0, Input/Touch is row 1 and ScreenSize/X is constant row 0.
        // HeapSize is defined here but set by no device, which kOneCriterion depends on.
        kit.dir().write("kit/profiles/vendors/definitions.txt",
                        "VL_PROF_SUPPORT_CAMERA,Camera\n"
                        "VL_PROF_SUPPORT_TOUCH,Input/Touch\n"
                        "VL_PROF_CONST_SCREENSIZE_X,ScreenSize/X,pixels\n"
                        "VL_PROF_CONST_SCREENSIZE_Y,ScreenSize/Y,pixels\n"
                        "VL_PROF_CONST_HEAPSIZE,HeapSize,kilobytes\n");
        for (const FixtureDevice& device : kDevices) {
            std::string folder =
                std::string("kit/profiles/vendors/") + device.vendor + "/" + device.name;
            kit.dir().write(folder + "/runtime.txt", "profiles\\runtimes\\1\n");
            kit.dir().write(folder + "/profile.h", profileHeader(device));
        }
        // The position in the list decides the colour, and the first test works the expected
        // colour out again from the same position. Reordering the list is harmless; inserting a
        // colour by hand is not.
        for (int i = 0; i < int(std::size(kVendorsWithIcons)); ++i)
            writeIcon(root + "/" + kVendorsWithIcons[i] + "/icon.png", vendorColour(i));
        writeIcon(kit.kit() + "/bin/gfx/phone.png", kPhoneColour);
        writeIcon(kit.kit() + "/bin/gfx/phoneTarget.png", kTargetColour);
    }

    // A project file with these criteria elements and extra properties; returns its path.
    std::string project(const std::string& criteria, const std::string& properties = "") {
        // The path is fixed, so a second call on the same kit overwrites the first project file.
        // The 240x320 screen is the starting value against which the target tests see whether a
        // size was taken over.
        return kit.dir().write("p/P.vlp",
                               "<Project name=\"P\">\n<Configuration>\n"
                               "<Property name=\"configType\" value=\"app\"/>\n"
                               "<Property name=\"screenWidth\" value=\"240\"/>\n"
                               "<Property name=\"screenHeight\" value=\"320\"/>\n" +
                                   properties + "</Configuration>\n<Criteria>\n" + criteria +
                                   "</Criteria>\n</Project>\n");
    }

    // Builds the main window and swallows what it prints meanwhile, so later captures hold only
    // the step under test. Tests declare the kit before the window, which makes the window go
    // first at the end of the scope, while the kit behind its seams still exists.
    std::unique_ptr<Buildtool> window(const std::string& projectPath,
                                      Gui::DialogRunner* dialogs = nullptr) {
        Gui::Seams seams = kit.seams();
        // With no runner given, the kit's own stays in place and dialogs are answered by
        // kit.dialogs.answer without a modal loop. The criteria tests pass the real runner
        // instead.
        if (dialogs != nullptr)
            seams.dialogs = dialogs;
        std::unique_ptr<Buildtool> made;
        captureStdout([&] { made = std::make_unique<Buildtool>(projectPath.c_str(), seams); });
        return made;
    }

    // Counts exact title matches among all boxes shown since the kit was made. The count is never
    // reset, so a second warning shows as 2.
    int boxesTitled(const QString& title) const {
        const auto titles = kit.boxes.titles();
        return int(std::count(titles.begin(), titles.end(), title));
    }

    // Public because the tests reach through it for the recorded boxes, the dialog answers and the
    // temporary directory.
    GuiKit kit;
};

QTreeWidget* profileTree(Buildtool& window) { return child<QTreeWidget>(window, "profileTree"); }

// A device item carries its Brenn::Device pointer as an integer under Qt::UserRole. An item
// without such data, as a vendor is expected to be, gives an invalid variant, which converts to 0
// and so to nullptr. The pointer is only borrowed.
Brenn::Device* deviceOf(const QTreeWidgetItem* item) {
    return reinterpret_cast<Brenn::Device*>(item->data(0, Qt::UserRole).value<quintptr>());
}

// "Vendor:device,device|Vendor:..." in the tree's order.
std::string treeText(const QTreeWidget& tree) {
    // Reads the items and not the painted view, so devices under a collapsed vendor are included.
    // Separators go in front of each entry but the first, which is why an empty tree gives an
    // empty string.
    std::string text;
    for (int v = 0; v < tree.topLevelItemCount(); ++v) {
        const QTreeWidgetItem* vendor = tree.topLevelItem(v);
        text += (v ? "|" : "") + vendor->text(0).toStdString() + ":";
        for (int d = 0; d < vendor->childCount(); ++d)
            text += (d ? "," : "") + vendor->child(d)->text(0).toStdString();
    }
    return text;
}

QTreeWidgetItem* vendorItem(QTreeWidget& tree, const char* vendor) {
    // Without Qt::MatchRecursive only top-level items are searched, so a device sharing a vendor's
    // name could not be returned. No match and several matches both give nullptr.
    auto found = tree.findItems(vendor, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

QTreeWidgetItem* deviceItem(QTreeWidget& tree, const char* vendor, const char* device) {
    QTreeWidgetItem* parent = vendorItem(tree, vendor);
    // A vendor that was not found skips the loop and ends in the same failure report as a missing
    // device. The failure does not stop the test, and selectOnly() accepts the nullptr that
    // follows.
    for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == device)
            return parent->child(i);
    ADD_FAILURE() << "no device item " << vendor << "/" << device;
    return nullptr;
}

void selectOnly(QTreeWidget& tree, QTreeWidgetItem* item) {
    // setSelected() can add to an existing selection, so the old one is cleared first. With
    // nullptr the tree is left with nothing selected, a state one of the tests asks for.
    tree.clearSelection();
    if (item != nullptr)
        item->setSelected(true);
}

// Makes a std::string so that the gtest comparisons with literals compare characters, and not the
// addresses of two C strings.
std::string text(const VLUtil::String& value) { return value.c_str(); }

TEST(ProfileTree, ListsVendorsAndDevicesAlphabeticallyWhateverTheFolderOrder) {
    ProfileKit kit;
    auto window = kit.window(kit.project(""));
    // Checks the premise first: if the vendors already arrive sorted from the folders, a sorted
    // tree would prove nothing about the window's own sorting. The assertion then stops the test
    // instead of letting it pass for the wrong reason.
    std::vector<std::string> folderOrder;
    for (const Brenn::Vendor* vendor : window->projectManager().getProfileDatabase().vendors())
        folderOrder.push_back(vendor->getName().c_str());
    ASSERT_FALSE(std::is_sorted(folderOrder.begin(), folderOrder.end()))
        << "the file system listed the vendors sorted; the fixture shows nothing";

    QTreeWidget* tree = profileTree(*window);
    EXPECT_EQ(tree->headerItem()->text(0), "Devices");
    EXPECT_EQ(treeText(*tree), kAllDevices);
    const Brenn::ProfileDatabase& database = window->projectManager().getProfileDatabase();
    for (int v = 0; v < tree->topLevelItemCount(); ++v) {
        QTreeWidgetItem* vendor = tree->topLevelItem(v);
        std::string vendorName = vendor->text(0).toStdString();
        EXPECT_EQ(deviceOf(vendor), nullptr) << vendorName;
        // Repeats the constructor's rule for icon colours: Zorin is at index 2 and must show hue
        // 80. Quill is not in the list, gets the invalid colour and so must compare equal to
        // "none", the result for an empty icon.
        auto withIcon =
            std::find(std::begin(kVendorsWithIcons), std::end(kVendorsWithIcons), vendorName);
        QColor expected = withIcon == std::end(kVendorsWithIcons)
                              ? QColor()
                              : vendorColour(int(withIcon - std::begin(kVendorsWithIcons)));
        EXPECT_EQ(colourOf(vendor->icon(0)), name(expected)) << vendorName;
        EXPECT_FALSE(vendor->isExpanded()) << vendorName;
        for (int d = 0; d < vendor->childCount(); ++d) {
            QTreeWidgetItem* device = vendor->child(d);
            // Compares pointers, not names: the item must refer to the very object the database
            // holds, because the target device is later compared by pointer as well.
            EXPECT_EQ(
                deviceOf(device),
                database.findDevice(vendorName.c_str(), device->text(0).toStdString().c_str()));
            EXPECT_EQ(colourOf(device->icon(0)), name(kPhoneColour))
                << device->text(0).toStdString();
            EXPECT_EQ(device->childCount(), 0);
        }
    }
    // A rebuild puts the items in at once and sorts once: no insertion per vendor or device.
    int insertions = 0;
    int layouts = 0;
    // Connected after the window has built its tree for the first time, so the counters see the
    // rebuild below and nothing else. One rowsInserted can cover all seven vendors only if they go
    // in together with their devices already attached.
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    QObject::connect(tree->model(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    EXPECT_EQ(captureStdout([&] { window->buildProfileTree(); }),
              "Buildtool::buildProfileTree()\nEND Buildtool::buildProfileTree()\n");
    EXPECT_EQ(treeText(*tree), kAllDevices);
    EXPECT_EQ(insertions, 1);
    EXPECT_EQ(layouts, 1);
}

// Criteria combine with "and", and a vendor with no device left disappears from the tree. In the
// second case Mira's three devices go by vendor and Bolt, D1 and Alpha by touch, which leaves
// seven of the thirteen. In the third, Pico has no width and is dropped because allowUndefined is
// false.
TEST(ProfileTree, ShowsTheDevicesThatMeetEveryCriterion) {
    struct Case {
        const char* criteria;
        const char* tree;
    };
    const Case cases[] = {
        {"<Has feature=\"Camera\"/>", "Dorn:D1|Mira:A7,M20"},
        {"<Vendor isNot=\"Mira\"/><Lacks feature=\"Input/Touch\"/>",
         "Aldo:Pico|Bexa:Arc,Cyan|Kest:K2|Quill:Q|Zorin:Neo,Z9"},
        {"<Constant op=\"EQ\" name=\"ScreenSize/X,pixels\" value=\"176\" "
         "allowUndefined=\"false\"/>",
         "Bexa:Arc|Kest:K2|Mira:M20|Zorin:Neo"},
        {"<Has feature=\"Camera\"/><Lacks feature=\"Camera\"/>", ""},
    };
    for (const Case& c : cases) {
        ProfileKit kit;
        auto window = kit.window(kit.project(c.criteria));
        EXPECT_EQ(treeText(*profileTree(*window)), c.tree) << c.criteria;
        // Filtering devices away, even all of them, is a normal result and must not raise a
        // message box.
        EXPECT_TRUE(kit.kit.boxes.shown.empty()) << c.criteria;
    }
}

TEST(ProfileTree, WithoutAProjectShowsOnlyItsHeader) {
    ProfileKit kit;
    auto window = kit.window("");
    // Shows that the database is loaded, so the empty tree below comes from the missing project
    // and not from missing devices.
    ASSERT_FALSE(window->projectManager().getProfileDatabase().vendors().isEmpty());
    QTreeWidget* tree = profileTree(*window);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->headerItem()->text(0), "Devices");
    // The slot is called directly with a position where no item lies. It still prints its trace
    // line, but the menu must stay hidden.
    EXPECT_EQ(captureStdout([&] { window->profileMenuRequested(QPoint(5, 5)); }),
              "Profile menu requested!!\n");
    EXPECT_FALSE(window->deviceMenu().isVisible());
}

TEST(ProfileTree, UseAsTargetExpandsItsVendorAndGivesOnlyItTheTargetIcon) {
    ProfileKit kit;
    auto window = kit.window(kit.project(""));
    QTreeWidget* tree = profileTree(*window);
    const Brenn::ProfileDatabase& database = window->projectManager().getProfileDatabase();
    // Two targets from different vendors, one after the other. The second round shows that the
    // first is undone: Mira must be collapsed again and M20 must be back to the plain phone icon.
    for (auto [vendor, device] : {std::pair{"Mira", "M20"}, std::pair{"Zorin", "Neo"}}) {
        // The item is looked up afresh in each round, because useAsTarget() rebuilds the tree, as
        // the trace below confirms. Item pointers from before a rebuild must not be kept.
        selectOnly(*tree, deviceItem(*tree, vendor, device));
        std::string trace = captureStdout([&] { window->useAsTarget(); });
        EXPECT_NE(trace.find("END Buildtool::buildProfileTree()"), std::string::npos);
        EXPECT_EQ(window->getTargetDevice(), database.findDevice(vendor, device));
        for (int v = 0; v < tree->topLevelItemCount(); ++v) {
            // This local hides the helper function of the same name until the end of the loop
            // body, so the helper cannot be called in here.
            QTreeWidgetItem* vendorItem = tree->topLevelItem(v);
            EXPECT_EQ(vendorItem->isExpanded(), vendorItem->text(0) == vendor)
                << vendorItem->text(0).toStdString();
            for (int d = 0; d < vendorItem->childCount(); ++d) {
                QTreeWidgetItem* item = vendorItem->child(d);
                bool isTarget = deviceOf(item) == window->getTargetDevice();
                EXPECT_EQ(colourOf(item->icon(0)), name(isTarget ? kTargetColour : kPhoneColour))
                    << item->text(0).toStdString();
            }
        }
    }
    EXPECT_TRUE(kit.kit.boxes.shown.empty());
}

// A device lacking either dimension gets the default for both. Pico has a height of 160 and K2 a
// width of 176, yet both must end at 240x320, so a half-applied size would be noticed. The line
// edits and the project properties have to agree.
TEST(ProfileTree, UseAsTargetTakesTheScreenSizeOrWarnsAndUsesTheDefault) {
    struct Case {
        const char* vendor;
        const char* device;
        const char* width;
        const char* height;
        bool warns;
    };
    const Case cases[] = {
        {"Mira", "M20", "176", "208", false},
        {"Zorin", "Z9", "352", "416", false},
        {"Aldo", "Pico", "240", "320", true}, // no width
        {"Kest", "K2", "240", "320", true},   // no height
    };
    for (const Case& c : cases) {
        ProfileKit kit;
        auto window = kit.window(kit.project(""));
        QTreeWidget* tree = profileTree(*window);
        selectOnly(*tree, deviceItem(*tree, c.vendor, c.device));
        captureStdout([&] { window->useAsTarget(); });
        EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), c.width) << c.device;
        EXPECT_EQ(child<QLineEdit>(*window, "lineScreenHeight")->text(), c.height) << c.device;
        Brenn::Project* project = window->projectManager().getProject();
        EXPECT_EQ(text(project->getProperty("screenWidth")), c.width) << c.device;
        EXPECT_EQ(text(project->getProperty("screenHeight")), c.height) << c.device;
        EXPECT_EQ(text(project->getProperty("targetDevice")), c.device);
        EXPECT_EQ(text(project->getProperty("targetVendor")), c.vendor);
        // The missing size is only a warning: the device becomes the target all the same.
        EXPECT_NE(window->getTargetDevice(), nullptr) << c.device;
        if (!c.warns) {
            EXPECT_TRUE(kit.kit.boxes.shown.empty()) << c.device;
            continue;
        }
        // Has to be an ASSERT, since the lines after it index the first box.
        ASSERT_EQ(kit.kit.boxes.shown.size(), 1u) << c.device;
        EXPECT_EQ(kit.kit.boxes.shown[0].kind, "warning");
        EXPECT_EQ(kit.kit.boxes.shown[0].title, "Screen size unavailable");
        EXPECT_EQ(kit.kit.boxes.shown[0].text,
                  "The selected device lacks information about screen size - the emulator will "
                  "default to 240x320");
    }
}

TEST(ProfileTree, UseAsTargetWithAVendorOrNothingSelectedDoesNothing) {
    ProfileKit kit;
    auto window = kit.window(kit.project(""));
    QTreeWidget* tree = profileTree(*window);
    // The cast gives both list elements the same type. A bare nullptr has a type of its own, and
    // the braced list could then not be deduced for the loop.
    for (QTreeWidgetItem* item :
         {vendorItem(*tree, "Mira"), static_cast<QTreeWidgetItem*>(nullptr)}) {
        selectOnly(*tree, item);
        // An empty trace means that not even a rebuild took place, since buildProfileTree() prints
        // a line when it starts.
        EXPECT_EQ(captureStdout([&] { window->useAsTarget(); }), "");
        EXPECT_EQ(window->getTargetDevice(), nullptr);
        EXPECT_EQ(child<QLineEdit>(*window, "lineScreenWidth")->text(), "240");
    }
}

// Answers the criterion dialogs without a modal loop: the type dialog gets `type` checked,
// the vendor/device dialog `vendor` checked for "Disallow".
int disallowVendor(QDialog& dialog, const char* vendor) {
    // The runner calls the answer once for each dialog, so one function serves both and tells them
    // apart by object name. The returned code stands for the button the user would have pressed.
    if (dialog.objectName() == "CriteriaDialog") {
        dialog.findChild<QRadioButton*>("vendorDeviceRadio")->setChecked(true);
        return QDialog::Accepted;
    }
    auto* tree = dialog.findChild<QTreeWidget*>("treeWidget");
    tree->findItems(vendor, Qt::MatchExactly).first()->setCheckState(0, Qt::Checked);
    dialog.findChild<QRadioButton*>("disallowRadio")->setChecked(true);
    return QDialog::Accepted;
}

TEST(ProfileTree, ATargetThatDropsOutWarnsOnceKeepsItsPropertiesAndWarnsAgainAfterReopening) {
    const QString title = "Target phone unavailable";
    ProfileKit kit;
    std::string path = kit.project("");
    auto window = kit.window(path);
    QTreeWidget* tree = profileTree(*window);
    selectOnly(*tree, deviceItem(*tree, "Mira", "M20"));
    captureStdout([&] { window->useAsTarget(); });
    ASSERT_NE(window->getTargetDevice(), nullptr);

    // Replaces the answer used by the kit's runner. Clicking "Add..." then passes through both
    // dialogs at once, adds "not Mira" and rebuilds the tree, and it is in that rebuild that M20
    // drops out.
    kit.kit.dialogs.answer = [](QDialog& dialog) { return disallowVendor(dialog, "Mira"); };
    captureStdout([&] { child<QPushButton>(*window, "addCriterionButton")->click(); });
    EXPECT_EQ(treeText(*tree),
              "Aldo:Pico|Bexa:Arc,Bolt,Cyan|Dorn:D1|Kest:K2|Quill:Q|Zorin:Alpha,Neo,Z9");
    ASSERT_EQ(kit.boxesTitled(title), 1);
    EXPECT_EQ(kit.kit.boxes.shown.back().kind, "warning");
    EXPECT_EQ(kit.kit.boxes.shown.back().text,
              "The selected target device no longer meets the selected criteria and has been "
              "removed.");
    // The window forgets the device while the project keeps its two target properties. Those
    // properties are the reason the warning comes back when the saved project is opened again.
    EXPECT_EQ(window->getTargetDevice(), nullptr);
    Brenn::Project* project = window->projectManager().getProject();
    EXPECT_EQ(text(project->getProperty("targetVendor")), "Mira");
    EXPECT_EQ(text(project->getProperty("targetDevice")), "M20");

    // The target is gone from the window: later rebuilds say nothing more.
    captureStdout([&] { window->buildProfileTree(); });
    EXPECT_EQ(kit.boxesTitled(title), 1);

    // Saving first is essential: the file written by kit.project() holds neither the new criterion
    // nor the target, so opening it unsaved would have nothing to warn about.
    captureStdout([&] {
        window->saveProject();
        window->openProjectFile(path.c_str());
    });
    EXPECT_EQ(kit.boxesTitled(title), 2);
    EXPECT_EQ(kit.kit.boxes.shown.size(), 2u);
    // Showing the opened project's settings again does not bring the dropped target back.
    EXPECT_EQ(window->getTargetDevice(), nullptr);
    // Asked for again because a project has been opened since; the pointer from before must not be
    // used any more.
    project = window->projectManager().getProject();
    EXPECT_EQ(text(project->getProperty("targetVendor")), "Mira");
    EXPECT_EQ(text(project->getProperty("targetDevice")), "M20");
}

TEST(ProfileTree, TheProjectsTargetIsMarkedWhenItIsOpened) {
    ProfileKit kit;
    // The target comes from the file this time, with no call to useAsTarget(). Opening alone has
    // to find the device, mark it, and expand its vendor but no other.
    auto window = kit.window(kit.project("",
                                         "<Property name=\"targetVendor\" value=\"Bexa\"/>\n"
                                         "<Property name=\"targetDevice\" value=\"Arc\"/>\n"));
    QTreeWidget* tree = profileTree(*window);
    EXPECT_EQ(window->getTargetDevice(),
              window->projectManager().getProfileDatabase().findDevice("Bexa", "Arc"));
    EXPECT_EQ(colourOf(deviceItem(*tree, "Bexa", "Arc")->icon(0)), name(kTargetColour));
    EXPECT_EQ(colourOf(deviceItem(*tree, "Bexa", "Bolt")->icon(0)), name(kPhoneColour));
    EXPECT_TRUE(vendorItem(*tree, "Bexa")->isExpanded());
    EXPECT_FALSE(vendorItem(*tree, "Mira")->isExpanded());
    EXPECT_TRUE(kit.kit.boxes.shown.empty());
}

TEST(ProfileTree, AFailedOpenEmptiesTheTreeAndForgetsTheTargetWithoutAWarning) {
    ProfileKit kit;
    auto window = kit.window(kit.project(""));
    QTreeWidget* tree = profileTree(*window);
    selectOnly(*tree, deviceItem(*tree, "Mira", "M20"));
    captureStdout([&] { window->useAsTarget(); });
    ASSERT_NE(window->getTargetDevice(), nullptr);

    // Only a path; this test writes nothing there. The open fails after a project with a target
    // was loaded, and the old project must be gone afterwards too, not left half in place.
    std::string missing = kit.kit.dir().file("missing/B.vlp");
    captureStdout([&] { window->openProjectFile(missing.c_str()); });
    EXPECT_EQ(window->projectManager().getProject(), nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->headerItem()->text(0), "Devices");
    EXPECT_EQ(window->getTargetDevice(), nullptr);
    // The failed open's own box, and no word of the target.
    ASSERT_EQ(kit.kit.boxes.shown.size(), 1u);
    EXPECT_EQ(kit.kit.boxes.shown[0].title, "Open Project");
}

// Right-clicks `item` (or the tree's empty space below its items, for nullptr) as a person
// would: the press selects, the context menu event asks for the menu.
void rightClick(QTreeWidget& tree, QTreeWidgetItem* item, QPoint* at) {
    // Item rectangles and mouse events of an item view use viewport coordinates. The point for
    // nullptr lies 5 pixels above the lower edge and is empty only while the rows do not fill the
    // view, so few vendors should be expanded.
    QWidget* viewport = tree.viewport();
    *at = item != nullptr ? tree.visualItemRect(item).center() : QPoint(10, viewport->height() - 5);
    QTest::mouseClick(viewport, Qt::RightButton, {}, *at);
    // A click simulated by QTest brings no context menu event with it, as that normally comes from
    // the platform. It is therefore sent by hand, at the same point, after the press has moved the
    // selection.
    QContextMenuEvent event(QContextMenuEvent::Mouse, *at, viewport->mapToGlobal(*at));
    QApplication::sendEvent(viewport, &event);
}

TEST(ProfileTree, RightClickShowsTheDeviceMenuOnADeviceOnly) {
    ProfileKit kit;
    auto window = kit.window(kit.project(""));
    window->show();
    QTreeWidget* tree = profileTree(*window);
    // A device under a collapsed vendor has no visible rectangle to click on, so Aldo is opened
    // before the points are worked out.
    vendorItem(*tree, "Aldo")->setExpanded(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    struct Case {
        QTreeWidgetItem* item;
        bool shows;
    };
    // These item pointers are fetched once for all rounds. That holds because the device comes
    // last: it is the only case that triggers "Use as target" and with it a rebuild of the tree.
    const Case cases[] = {{vendorItem(*tree, "Aldo"), false},
                          {nullptr, false},
                          {deviceItem(*tree, "Aldo", "Pico"), true}};
    for (const Case& c : cases) {
        QPoint at;
        std::string trace = captureStdout([&] { rightClick(*tree, c.item, &at); });
        EXPECT_EQ(trace, "Profile menu requested!!\n");
        QMenu& menu = window->deviceMenu();
        ASSERT_EQ(menu.isVisible(), c.shows) << (c.item ? c.item->text(0).toStdString() : "");
        if (!c.shows)
            continue;
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << GuiTest::shownText(action->text());
        EXPECT_EQ(texts, (QStringList{"View profile...", "Use as target"}));
        EXPECT_EQ(menu.pos(), tree->mapToGlobal(at) + QPoint(0, 16));
        // The entry works on the item the click selected.
        captureStdout([&] { menu.actions()[1]->trigger(); });
        // Triggering an action from code does not close the popup as a real click would, so the
        // menu is hidden explicitly.
        menu.hide();
        EXPECT_EQ(window->getTargetDevice(),
                  window->projectManager().getProfileDatabase().findDevice("Aldo", "Pico"));
    }
}

// The viewer runs as a process of its own, so its output appears some time after the menu call
// returns. Polls up to 200 times at 25 ms, about 5 seconds, and then reads the file whatever the
// outcome.
std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // The recorder writes one short line; give it the moment to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return TestSupport::readFile(path);
}

TEST(ProfileTree, ViewProfileOpensTheHeaderInTheFolderTheDatabaseReadItFrom) {
    ProfileKit kit;
    std::string record = kit.kit.dir().file("opened.txt");
    std::string tool =
        kit.kit.dir().write("viewer.sh", "#!/bin/sh\necho \"$@\" >> " + record + "\n");
    fs::permissions(tool, fs::perms::owner_all);
    // Registers the script for the "*profile" file type, with %file marking where the path goes.
    // The configuration is written before the window is made.
    kit.kit.dir().write("kit/bin/config.xml",
                        "<Config version=\"1\">\n<Property name=\"autoUpdates\" value=\"false\"/>\n"
                        "<Filetype extension=\"*profile\" cmdLine=\"" +
                            tool + " %file\"/>\n</Config>\n");
    auto window = kit.window(kit.project(""));
    QTreeWidget* tree = profileTree(*window);

    // With a vendor selected the entry must start nothing. This is checked at the end: the record
    // may hold exactly one line, the one from the device selected next.
    selectOnly(*tree, vendorItem(*tree, "Mira"));
    captureStdout([&] { window->deviceMenu().actions()[0]->trigger(); });
    selectOnly(*tree, deviceItem(*tree, "Mira", "M20"));
    std::string trace = captureStdout([&] { window->deviceMenu().actions()[0]->trigger(); });
    EXPECT_NE(trace.find("CreateProcess returned !0"), std::string::npos) << trace;
    // The kit's vendors folder is spelt in lower case; the path is the one on disk.
    std::string header = kit.kit.kit() + "/profiles/vendors/Mira/M20/profile.h";
    ASSERT_TRUE(fs::exists(header));
    EXPECT_EQ(waitForFile(record), header + "\n");
}

// ---- criteria

// A starting project with one criterion that every device meets (none has the heap size).
const char kOneCriterion[] =
    "<Constant op=\"GT\" name=\"HeapSize,kilobytes\" value=\"0\" allowUndefined=\"true\"/>\n";
// How the criteria list shows kOneCriterion. The allowUndefined flag is not part of the text.
const char kOneCriterionText[] = "HeapSize,kilobytes > 0";

// Presses the real button, so the dialog closes through its own handling of Ok or Cancel. The
// function returns void because the ASSERT macros require it.
void clickButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    ASSERT_NE(dialog, nullptr);
    auto* box = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(box, nullptr) << dialog->objectName().toStdString();
    box->button(which)->click();
}

// Finds a child widget by type and object name. A miss is recorded with the dialog's name before
// nullptr is returned, so the log tells which name no longer fits.
template <typename T> T* in(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(name);
    if (found == nullptr)
        ADD_FAILURE() << dialog->objectName().toStdString() << " has no " << name;
    return found;
}

// How the test answers the second dialog: fills its widgets and says which button to press.
using Fill = std::function<QDialogButtonBox::StandardButton(QWidget*)>;

// Clicks "Add...", chooses `typeRadio` in the real type dialog and answers the real detail
// dialog (named `detail`) with `fill`; returns the console trace.
std::string addThroughDialogs(Buildtool& window,
                              const char* typeRadio,
                              QDialogButtonBox::StandardButton typeButton,
                              const char* detail,
                              const Fill& fill) {
    // Must be set up before the click at the end: click() does not return until the dialogs are
    // closed, so whatever answers them has to be waiting already. The lambdas capture by value
    // because they run later, from inside the modal loops.
    GuiTest::whenModal([=](QWidget* typeDialog) {
        EXPECT_EQ(typeDialog->objectName(), "CriteriaDialog");
        in<QRadioButton>(typeDialog, typeRadio)->setChecked(true);
        // The second handler is set up while the type dialog is still open, since pressing Ok
        // leads straight to the detail dialog. After Cancel no second dialog follows, and a
        // handler left waiting could catch a dialog of a later step.
        if (typeButton == QDialogButtonBox::Ok)
            GuiTest::whenModal([=](QWidget* dialog) {
                EXPECT_EQ(dialog->objectName(), detail);
                clickButton(dialog, fill(dialog));
            });
        clickButton(typeDialog, typeButton);
    });
    return captureStdout([&] { child<QPushButton>(window, "addCriterionButton")->click(); });
}

void checkItem(QTreeWidget* tree, const char* name) {
    // Searches below the vendors too, so device names work as well. The name has to be unique in
    // the whole tree, which Mira and Z9 are in the fixture.
    auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << name;
    found.first()->setCheckState(0, Qt::Checked);
}

// Each case starts from a project with one criterion that filters nothing, so the tree shows the
// effect of the added one alone, while the existing one shows that additions go to the end.
TEST(CriteriaPanel, AddsEachKindThroughTheRealDialogs) {
    struct Case {
        const char* typeRadio;
        const char* detail;
        Fill fill;
        const char* description;
        const char* trace; // printed between the two dialogs
        const char* tree;
    };
    const Case cases[] = {
        {"featureRadio",
         "FeatureDialog",
         [](QWidget* d) {
             // Row 1 is Input/Touch, following definitions.txt. The allow or disallow choice is
             // left as the dialog presents it, and the result must be a required feature.
             in<QListWidget>(d, "featureList")->setCurrentRow(1);
             return QDialogButtonBox::Ok;
         },
         "Required feature: Input/Touch",
         "",
         "Bexa:Bolt|Dorn:D1|Zorin:Alpha"},
        {"featureRadio",
         "FeatureDialog",
         [](QWidget* d) {
             in<QListWidget>(d, "featureList")->setCurrentRow(0);
             in<QRadioButton>(d, "disallowRadio")->setChecked(true);
             return QDialogButtonBox::Ok;
         },
         "Forbidden feature: Camera",
         "",
         "Aldo:Pico|Bexa:Arc,Bolt,Cyan|Kest:K2|Mira:Mx|Quill:Q|Zorin:Alpha,Neo,Z9"},
        {"vendorDeviceRadio",
         "DeviceVendor",
         [](QWidget* d) {
             checkItem(in<QTreeWidget>(d, "treeWidget"), "Mira");
             return QDialogButtonBox::Ok;
         },
         "Vendor is Mira",
         "Selected VENDOR/DEVICE!\n",
         "Mira:A7,M20,Mx"},
        {"vendorDeviceRadio",
         "DeviceVendor",
         [](QWidget* d) {
             in<QRadioButton>(d, "deviceRadio")->setChecked(true);
             checkItem(in<QTreeWidget>(d, "treeWidget"), "Z9");
             in<QRadioButton>(d, "disallowRadio")->setChecked(true);
             return QDialogButtonBox::Ok;
         },
         "Device isn't Z9",
         "Selected VENDOR/DEVICE!\n",
         "Aldo:Pico|Bexa:Arc,Bolt,Cyan|Dorn:D1|Kest:K2|Mira:A7,M20,Mx|Quill:Q|Zorin:Alpha,Neo"},
        {"constantRadio",
         "ConstantDialog",
         [](QWidget* d) {
             in<QListWidget>(d, "constantList")->setCurrentRow(0);
             in<QRadioButton>(d, "eqRadio")->setChecked(true);
             auto* value = in<QLineEdit>(d, "valueEdit");
             value->setText("176");
             // setText() does not emit editingFinished, which Qt sends when the user presses
             // Return or leaves the field. It is emitted by hand so the dialog takes the value in
             // as it would from typing.
             emit value->editingFinished();
             return QDialogButtonBox::Ok;
         },
         // Added with allowUndefined on: Pico, which lacks the width, stays.
         "ScreenSize/X,pixels == 176",
         "Selected CONSTANT!\n",
         "Aldo:Pico|Bexa:Arc|Kest:K2|Mira:M20|Zorin:Neo"},
    };
    for (const Case& c : cases) {
        ProfileKit kit;
        auto window = kit.window(kit.project(kOneCriterion), Gui::realDialogs().dialogs);
        std::string trace =
            addThroughDialogs(*window, c.typeRadio, QDialogButtonBox::Ok, c.detail, c.fill);
        // rfind() from position 0 can match only at the very start, so this is a prefix test: the
        // text between the dialogs has to come before anything else.
        EXPECT_EQ(trace.rfind(c.trace, 0), 0u) << trace;
        EXPECT_NE(trace.find(std::string("adding criterion: '") + c.description + "'"),
                  std::string::npos)
            << trace;

        Brenn::Project* project = window->projectManager().getProject();
        ASSERT_EQ(project->getCriteria().size(), 2) << c.description;
        EXPECT_EQ(text(project->getCriteria()[1]->getDescription()), c.description);
        auto* list = child<QListWidget>(*window, "criteriaList");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), kOneCriterionText);
        EXPECT_EQ(list->item(1)->text(), c.description);
        // The item stores the index its criterion had when the list was filled. Deletion leaves
        // that number unchanged, as the last test shows.
        EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 1);
        EXPECT_EQ(treeText(*profileTree(*window)), c.tree) << c.description;
        EXPECT_TRUE(kit.kit.boxes.shown.empty());
    }
}

// Covers the three ways to end without a criterion: cancelling the type dialog, cancelling the
// detail dialog, and pressing Ok there with nothing chosen. All must leave the project and the
// list with their single entry.
TEST(CriteriaPanel, CancelledDialogsAndDialogsWithoutAChoiceAddNothing) {
    struct Case {
        const char* typeRadio;
        QDialogButtonBox::StandardButton typeButton;
        const char* detail;
        Fill fill;
    };
    // Also fills the slot in the cases that cancel the type dialog, where no detail dialog opens
    // and it is never called.
    const auto cancel = [](QWidget*) { return QDialogButtonBox::Cancel; };
    const Case cases[] = {
        {"featureRadio", QDialogButtonBox::Cancel, "", cancel},
        {"constantRadio", QDialogButtonBox::Cancel, "", cancel},
        {"featureRadio", QDialogButtonBox::Ok, "FeatureDialog", cancel},
        {"featureRadio",
         QDialogButtonBox::Ok,
         "FeatureDialog",
         [](QWidget* d) {
             // Clears the current row, so that Ok finds no feature chosen whatever the dialog had
             // selected at the start.
             in<QListWidget>(d, "featureList")->setCurrentItem(nullptr);
             return QDialogButtonBox::Ok;
         }},
        {"vendorDeviceRadio", QDialogButtonBox::Ok, "DeviceVendor", cancel},
        {"vendorDeviceRadio",
         QDialogButtonBox::Ok,
         "DeviceVendor",
         [](QWidget*) { return QDialogButtonBox::Ok; }},
        {"constantRadio", QDialogButtonBox::Ok, "ConstantDialog", cancel},
        {"constantRadio",
         QDialogButtonBox::Ok,
         "ConstantDialog",
         [](QWidget* d) {
             in<QListWidget>(d, "constantList")->setCurrentItem(nullptr);
             return QDialogButtonBox::Ok;
         }},
    };
    for (const Case& c : cases) {
        ProfileKit kit;
        auto window = kit.window(kit.project(kOneCriterion), Gui::realDialogs().dialogs);
        std::string trace = addThroughDialogs(*window, c.typeRadio, c.typeButton, c.detail, c.fill);
        std::string what = std::string(c.typeRadio) + " " + c.detail;
        // The message belongs to the type dialog only. Cancelling the detail dialog, or accepting
        // it without a choice, must not print it, so the two sides are compared as booleans.
        EXPECT_EQ(trace.find("Cancelled criteria adding...\n") != std::string::npos,
                  c.typeButton == QDialogButtonBox::Cancel)
            << what << ": " << trace;
        EXPECT_EQ(trace.find("adding criterion"), std::string::npos) << what;
        EXPECT_EQ(window->projectManager().getProject()->getCriteria().size(), 1) << what;
        EXPECT_EQ(child<QListWidget>(*window, "criteriaList")->count(), 1) << what;
        // Confirms that both dialogs are really closed and none is left blocking the window.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << what;
    }
}

// Removing a row moves the later ones up, so each row must be looked up just before its removal.
// With 1 selected before 3, removing row 1 turns row 3 into row 2, and the trace says 1, then 2.
// In the order 3, 1 nothing shifts. Both orders must leave the same two criteria.
TEST(CriteriaPanel, DeletesTheSelectedCriteriaEachByItsRowAtThatMoment) {
    struct Case {
        std::vector<int> selected; // in the order the user selects them
        const char* trace;
    };
    const Case cases[] = {
        {{1, 3}, "removing criterion 1\nremoving criterion 2\n"},
        {{3, 1}, "removing criterion 3\nremoving criterion 1\n"},
    };
    for (const Case& c : cases) {
        ProfileKit kit;
        auto window =
            kit.window(kit.project("<Vendor isNot=\"Quill\"/>\n<Vendor isNot=\"Mira\"/>\n"
                                   "<Vendor isNot=\"Bexa\"/>\n<Has feature=\"Camera\"/>\n"));
        QTreeWidget* tree = profileTree(*window);
        EXPECT_EQ(treeText(*tree), "Dorn:D1");
        auto* list = child<QListWidget>(*window, "criteriaList");
        ASSERT_EQ(list->count(), 4);
        // Selecting item by item builds up a multiple selection, and its order decides the order
        // of the removals and so the expected trace.
        for (int row : c.selected)
            list->item(row)->setSelected(true);
        std::string trace =
            captureStdout([&] { child<QPushButton>(*window, "deleteCriterionButton")->click(); });
        // Keeps only what was printed before the first rebuild. Both removal lines must be in that
        // part, so a rebuild between the two deletions would fail the comparison.
        EXPECT_EQ(trace.substr(0, trace.find("Buildtool::buildProfileTree()")), c.trace);

        const auto& criteria = window->projectManager().getProject()->getCriteria();
        ASSERT_EQ(criteria.size(), 2);
        EXPECT_EQ(text(criteria[0]->getDescription()), "Vendor isn't Quill");
        EXPECT_EQ(text(criteria[1]->getDescription()), "Vendor isn't Bexa");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text(), "Vendor isn't Quill");
        EXPECT_EQ(list->item(1)->text(), "Vendor isn't Bexa");
        // The items keep the index they were listed with.
        EXPECT_EQ(list->item(1)->data(Qt::UserRole).toInt(), 2);
        EXPECT_EQ(treeText(*tree), "Aldo:Pico|Dorn:D1|Kest:K2|Mira:A7,M20,Mx|Zorin:Alpha,Neo,Z9");
    }
}

} // namespace
