/*
 * Loads profile trees written to a temporary folder and checks what ends up in the database, or
 * which error is reported. Data flows from definitions.txt, which maps identifiers to
 * descriptions, through each device's runtime.txt and optional profile.h, whose identifiers are
 * turned into those descriptions. The table of descriptions is reached without a database object
 * and keeps its entries over a reload, whereas the lists belong to one database and are replaced.
 * When a load fails, the vendors and devices loaded before stay. The last test loads the kit's own
 * profiles instead of a made-up tree.
 */
#include "profiles/ProfileDatabase.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Brenn::Device;
using Brenn::ProfileDatabase;
using Brenn::Vendor;
using TestSupport::captureStdout;
using VLUtil::String;

std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// Gives three features and four constants, numbers the tests count on. The identifier's prefix
// decides between the two, so OTHER_THING lands among the constants. A comma after the first one
// belongs to the description, as in "Bug/No alpha, at all".
const char kDefinitions[] = "VL_PROF_SUPPORT_SOUND_MIDI,Sound/MIDI\n"
                            "VL_PROF_SUPPORT_CAMERA,Camera\n"
                            "VL_PROF_BUG_NO_ALPHA,Bug/No alpha, at all\n"
                            "VL_PROF_CONST_SCREENSIZE_X,ScreenSize/X,pixels\n"
                            "VL_PROF_CONST_SCREENSIZE_Y,ScreenSize/Y,pixels\n"
                            "this line has no comma\n"
                            "\n"
                            "OTHER_THING,Misc value\n"
                            "VL_PROF_CONST_HEAP,Heap,kilobytes";

// Of the six constant lines four are stored: X as 176 and again as 999, Y as 208 and the heap as
// -1. The duplicate stays in the list, but a lookup finds the first one. 12px and the Y without a
// value are not decimal numbers. The define inside the comment does not begin its line, so it is
// passed over.
const char kN100Header[] = "#ifndef N100_H\n"
                           "#define N100_H\n"
                           "#include <stddef.h>\n"
                           "/* #define VL_PROF_SUPPORT_CAMERA */\n"
                           "#define VL_PROF_SUPPORT_SOUND_MIDI\n"
                           "#define VL_PROF_BUG_NO_ALPHA\n"
                           "#define VL_PROF_CONST_SCREENSIZE_X 176\n"
                           "#define VL_PROF_CONST_SCREENSIZE_Y 208\n"
                           "#define VL_PROF_CONST_SCREENSIZE_X 999\n"
                           "#define VL_PROF_CONST_HEAP -1\n"
                           "#define VL_PROF_CONST_BROKEN 12px\n"
                           "#define VL_PROF_SUPPORT_UNLISTED_THING\n"
                           "#define VL_PROF_CONST_SCREENSIZE_Y\n"
                           "#endif\n";

// A profile tree in a temporary folder, used as the vendors root.
class ProfileTree : public testing::Test {
protected:
    TestSupport::TempDir dir;

    std::string root() const { return dir.file("vendors"); }

    // Without a header no profile.h is written, which a load accepts as a device with no features
    // or constants. runtime.txt is written each time, as a load fails without it.
    void device(const std::string& vendor,
                const std::string& name,
                const std::string& runtime,
                const char* header = nullptr) {
        std::string folder = "vendors/" + vendor + "/" + name;
        dir.write(folder + "/runtime.txt", runtime);
        if (header != nullptr)
            dir.write(folder + "/profile.h", header);
    }

    // Three devices of this tree are loaded. Folders with a leading dot are left out at both
    // levels, vendor .attic and device .draft, while the dot inside Kiro.Mobile does not hide it.
    // The line ends differ: N100 has line feeds, Bare has CR LF, and K1 has none after its runtime
    // but CR LF in its header.
    void standardTree() {
        dir.write("vendors/definitions.txt", kDefinitions);
        device("Norvik", "N100", "profiles\\runtimes\\1\n", kN100Header);
        device("Norvik", "Bare", "profiles\\runtimes\\2\r\n");
        device("Kiro.Mobile", "K1", "profiles\\runtimes\\1", "#define VL_PROF_SUPPORT_CAMERA\r\n");
        device(".attic", "Old", "profiles\\runtimes\\1\n");
        device("Norvik", ".draft", "profiles\\runtimes\\1\n");
        dir.write("vendors/Norvik/icon.png", "not really a png");
        dir.write("vendors/Norvik/notes.txt", "a file in a vendor folder is not a device");
        dir.write("vendors/Norvik/N100/extra/runtime.txt", "below a device: never read");
    }

    // The load runs in this process with its printing captured, so `ok` and the database keep
    // their results after the lambda. Pass `output` to check warnings and messages.
    bool load(ProfileDatabase& database, std::string* output = nullptr) {
        bool ok = false;
        std::string printed = captureStdout([&] { ok = database.load(root().c_str()); });
        if (output != nullptr)
            *output = printed;
        return ok;
    }

    static std::vector<std::string> names(const ProfileDatabase& database) {
        std::vector<std::string> list;
        for (const Vendor* vendor : database.vendors()) {
            for (const Device* device : vendor->getDevices())
                list.push_back(text(vendor->getName()) + "/" + text(device->getName()));
        }
        // Sorted, so that a comparison does not depend on the order in which the database lists
        // vendors and devices.
        std::sort(list.begin(), list.end());
        return list;
    }
};

TEST_F(ProfileTree, LoadsVendorsAndDevicesSkippingHiddenFoldersAndFiles) {
    standardTree();
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    EXPECT_EQ((std::vector<std::string>{"Kiro.Mobile/K1", "Norvik/Bare", "Norvik/N100"}),
              names(database));
    for (const Vendor* vendor : database.vendors()) {
        // The path is put together without looking for the file: Kiro.Mobile has no icon.png and
        // still gets one.
        EXPECT_EQ(root() + "/" + text(vendor->getName()) + "/icon.png",
                  text(vendor->getIconPath()));
        for (const Device* device : vendor->getDevices())
            EXPECT_EQ(vendor, device->getVendor());
    }
    EXPECT_TRUE(database.loadError().isEmpty());
}

TEST_F(ProfileTree, DefinitionsSplitIntoFeaturesAndConstants) {
    standardTree();
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    std::vector<std::pair<std::string, std::string>> features;
    for (const Brenn::FeatureDefinition& definition : database.featureDefinitions())
        features.emplace_back(text(definition.identifier), text(definition.description));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"VL_PROF_SUPPORT_SOUND_MIDI", "Sound/MIDI"},
                  {"VL_PROF_SUPPORT_CAMERA", "Camera"},
                  {"VL_PROF_BUG_NO_ALPHA", "Bug/No alpha, at all"}}),
              features);
    std::vector<std::string> constants;
    for (const String& description : database.constantDefinitions())
        constants.push_back(text(description));
    // The line without a comma is skipped; the last line counts without its line feed.
    EXPECT_EQ((std::vector<std::string>{
                  "ScreenSize/X,pixels", "ScreenSize/Y,pixels", "Misc value", "Heap,kilobytes"}),
              constants);
    EXPECT_EQ("ScreenSize/X,pixels",
              text(Brenn::DefinitionTexts::lookup("VL_PROF_CONST_SCREENSIZE_X")));
}

TEST_F(ProfileTree, DeviceHeaderGivesFeaturesAndConstantsByDescription) {
    standardTree();
    ProfileDatabase database;
    std::string output;
    ASSERT_TRUE(load(database, &output));
    const Device* n100 = database.findDevice("Norvik", "N100");
    ASSERT_NE(nullptr, n100);
    EXPECT_EQ("profiles\\runtimes\\1", text(n100->getRuntime()));

    std::vector<std::string> features;
    for (const String& feature : n100->getFeatures())
        features.push_back(text(feature));
    // The defect reads like a feature; a name the definitions lack gets an empty description.
    EXPECT_EQ((std::vector<std::string>{"Sound/MIDI", "Bug/No alpha, at all", ""}), features);
    EXPECT_TRUE(n100->hasFeature("Sound/MIDI"));
    EXPECT_TRUE(n100->hasFeature("Bug/No alpha, at all"));
    EXPECT_FALSE(n100->hasFeature("Camera")) << "a commented-out line adds nothing";
    EXPECT_FALSE(n100->hasFeature("sound/midi"));
    // Reading the header put the unlisted identifier in the table, with the empty text seen in the
    // feature list above.
    EXPECT_TRUE(Brenn::DefinitionTexts::contains("VL_PROF_SUPPORT_UNLISTED_THING"));

    EXPECT_EQ(176, n100->constantValue("ScreenSize/X,pixels")) << "the first definition wins";
    EXPECT_EQ(208, n100->constantValue("ScreenSize/Y,pixels"));
    EXPECT_EQ(-1, n100->constantValue("Heap,kilobytes")) << "stored as written: -1";
    // A lookup gives -1 for a constant the device lacks, the same number as the heap's stored -1.
    // Only the count of four below shows that the heap was really stored.
    EXPECT_EQ(-1, n100->constantValue("Misc value"));
    // The two constants without a decimal value are skipped with a warning each; the guard
    // lines, the include and the comment add nothing.
    EXPECT_EQ(4, n100->getConstants().size());
    EXPECT_NE(std::string::npos, output.find("VL_PROF_CONST_BROKEN has no decimal value"));
    EXPECT_NE(std::string::npos, output.find("VL_PROF_CONST_SCREENSIZE_Y has no decimal value"));

    const Device* bare = database.findDevice("Norvik", "Bare");
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ("profiles\\runtimes\\2", text(bare->getRuntime())) << "CR LF cut off";
    EXPECT_TRUE(bare->getFeatures().isEmpty());
    EXPECT_TRUE(bare->getConstants().isEmpty());

    const Device* k1 = database.findDevice("Kiro.Mobile", "K1");
    ASSERT_NE(nullptr, k1);
    EXPECT_EQ("profiles\\runtimes\\1", text(k1->getRuntime()));
    EXPECT_TRUE(k1->hasFeature("Camera")) << "a header written on Windows";
}

TEST_F(ProfileTree, ManyIdentifiersEachKeepTheirOwnDescriptionInEveryDevice) {
    // More identifiers than a load remembers at once, named in a different order by each
    // device, so that they keep meeting in what it remembers.
    constexpr int kIdentifiers = 600;
    std::string definitions;
    for (int i = 0; i < kIdentifiers; ++i)
        definitions += "VL_PROF_SUPPORT_F" + std::to_string(i) + ",Feature " + std::to_string(i) +
                       "\nVL_PROF_CONST_C" + std::to_string(i) + ",Constant " + std::to_string(i) +
                       ",units\n";
    dir.write("vendors/definitions.txt", definitions);
    for (int d = 0; d < 3; ++d) {
        std::string header;
        for (int k = 0; k < kIdentifiers; ++k) {
            // Each device walks the numbers with its own step and start. For d = 1 this is (3k +
            // 37) % 600: k = 0 gives 37, k = 1 gives 40, and k = 200 gives 37 again. Repeats stay
            // as entries of their own, so the sizes checked below are 600 for each device.
            int i = (k * (d * 2 + 1) + d * 37) % kIdentifiers;
            header += "#define VL_PROF_SUPPORT_F" + std::to_string(i) +
                      "\n#define VL_PROF_CONST_C" + std::to_string(i) + " " + std::to_string(i) +
                      "\n";
        }
        device("Acme", "D" + std::to_string(d), "profiles\\runtimes\\1\n", header.c_str());
    }
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    ASSERT_EQ(1, database.vendors().size());
    for (const Device* device : database.vendors()[0]->getDevices()) {
        ASSERT_EQ(kIdentifiers, device->getFeatures().size());
        ASSERT_EQ(kIdentifiers, device->getConstants().size());
        // Each number i wrote a feature line and then a constant line with the value i. Entry k of
        // both lists therefore belongs to the same i, and the value tells which descriptions to
        // expect. This relies on both lists keeping the order of the header.
        for (int k = 0; k < kIdentifiers; ++k) {
            const Brenn::DeviceConstant* constant = device->getConstants()[k];
            EXPECT_EQ("Constant " + std::to_string(constant->value) + ",units",
                      text(constant->description));
            EXPECT_EQ(text(device->getFeatures()[k]), "Feature " + std::to_string(constant->value));
        }
    }
}

TEST_F(ProfileTree, FindDevice) {
    standardTree();
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    // The match is exact in both parts: K1 exists, but under another vendor, and norvik differs by
    // case alone. Hidden folders were not loaded, so .attic is unknown.
    EXPECT_EQ(nullptr, database.findDevice("Norvik", "K1"));
    EXPECT_EQ(nullptr, database.findDevice("norvik", "N100"));
    EXPECT_EQ(nullptr, database.findDevice("Nobody", "N100"));
    EXPECT_EQ(nullptr, database.findDevice(".attic", "Old"));
    ASSERT_NE(nullptr, database.findDevice("Kiro.Mobile", "K1"));
    EXPECT_EQ("K1", text(database.findDevice("Kiro.Mobile", "K1")->getName()));
}

TEST_F(ProfileTree, ARootInsideAHiddenFolderStillLoads) {
    TestSupport::TempDir outer;
    // The dot is in a folder above the root; the rule for hidden names applies only to what lies
    // below it.
    std::string root = outer.file(".kit/profiles/vendors");
    outer.write(".kit/profiles/vendors/definitions.txt", kDefinitions);
    outer.write(".kit/profiles/vendors/Norvik/N1/runtime.txt", "profiles\\runtimes\\1\n");
    ProfileDatabase database;
    captureStdout([&] { ASSERT_TRUE(database.load(root.c_str())); });
    ASSERT_EQ(1, database.vendors().size());
    EXPECT_EQ(1, database.vendors()[0]->getDevices().size());
}

TEST_F(ProfileTree, RootWithoutVendorsGivesAnEmptyDatabase) {
    dir.write("vendors/definitions.txt", kDefinitions);
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    EXPECT_TRUE(database.vendors().isEmpty());
    EXPECT_EQ(3, database.featureDefinitions().size());
}

TEST_F(ProfileTree, ReloadReplacesListsButTheDefinitionTableRemembers) {
    standardTree();
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    // The second load reads the same devices against other definitions. The lists shrink to one
    // entry each, while the table adds and overwrites but keeps the rest: the camera text stays,
    // Sound/MIDI becomes Music. Three devices at the end, not six, show that the old vendors were
    // replaced and not added to.
    dir.write("vendors/definitions.txt",
              "VL_PROF_SUPPORT_SOUND_MIDI,Music\nVL_PROF_CONST_NEW,New\n");
    ASSERT_TRUE(load(database));
    ASSERT_EQ(1, database.featureDefinitions().size());
    EXPECT_EQ("Music", text(database.featureDefinitions()[0].description));
    ASSERT_EQ(1, database.constantDefinitions().size());
    EXPECT_EQ("New", text(database.constantDefinitions()[0]));
    EXPECT_EQ("Camera", text(Brenn::DefinitionTexts::lookup("VL_PROF_SUPPORT_CAMERA")));
    EXPECT_EQ("Music", text(Brenn::DefinitionTexts::lookup("VL_PROF_SUPPORT_SOUND_MIDI")));
    EXPECT_TRUE(database.findDevice("Norvik", "N100")->hasFeature("Music"));
    EXPECT_EQ(3, static_cast<int>(names(database).size()));
}

TEST_F(ProfileTree, MissingFilesFailTheLoadWithTheMessageAndKeepTheOldContents) {
    standardTree();
    ProfileDatabase database;
    ASSERT_TRUE(load(database));

    TestSupport::TempDir broken;
    // Here definitions.txt is missing. The second attempt adds it but gives N2 no runtime.txt, so
    // the failure moves from the root to a device, and one such device fails the whole load.
    broken.write("vendors/Norvik/N1/runtime.txt", "profiles\\runtimes\\1\n");
    std::string brokenRoot = broken.file("vendors");
    std::string output;
    output = captureStdout([&] { EXPECT_FALSE(database.load(brokenRoot.c_str())); });
    EXPECT_EQ("Couldn't open " + brokenRoot + "/definitions.txt!\n", output);
    EXPECT_EQ("Couldn't open " + brokenRoot + "/definitions.txt! (No such file or directory)",
              text(database.loadError()));
    EXPECT_EQ(3, static_cast<int>(names(database).size())) << "what was loaded stays";

    broken.write("vendors/definitions.txt", kDefinitions);
    broken.write("vendors/Norvik/N2/profile.h", "#define VL_PROF_SUPPORT_CAMERA\n");
    output = captureStdout([&] { EXPECT_FALSE(database.load(brokenRoot.c_str())); });
    EXPECT_EQ("Error, " + brokenRoot + "/Norvik/N2/runtime.txt could not be opened.\n", output);
    EXPECT_EQ("Error, " + brokenRoot +
                  "/Norvik/N2/runtime.txt could not be opened. (No such file or directory)",
              text(database.loadError()));
    EXPECT_NE(nullptr, database.findDevice("Norvik", "N100"));

    // The console form also tells why on standard error, as standard output may be a trace
    // that nobody reads.
    TestSupport::ChildResult child = TestSupport::runInChild([&] {
        // Standard error joins standard output, so the child's output holds both messages. The
        // exit(0) below is reached only if loadOrExit returns, and would then show up as the wrong
        // exit code.
        dup2(1, 2);
        ProfileDatabase fresh;
        fresh.loadOrExit(brokenRoot.c_str());
        std::exit(0);
    });
    EXPECT_EQ(66, child.exitCode) << "EX_NOINPUT, as for any file that cannot be read";
    EXPECT_EQ("Error, " + brokenRoot + "/Norvik/N2/runtime.txt could not be opened.\n" +
                  "Can't load the profile database: Error, " + brokenRoot +
                  "/Norvik/N2/runtime.txt could not be opened. (No such file or directory)\n",
              child.output);

    ASSERT_TRUE(load(database));
    EXPECT_TRUE(database.loadError().isEmpty());
}

TEST_F(ProfileTree, LongLinesAreTakenWholeAndNeverSplitIntoMadeUpDefinitions) {
    dir.write("vendors/definitions.txt",
              "VL_PROF_SUPPORT_CAMERA,Camera\nVL_PROF_SUPPORT_LONG," + std::string(100000, 'd') +
                  "\n");
    // A comment 255 characters long, then what looks like a definition on the same line.
    std::string header = "/*" + std::string(253, '*') + "#define VL_PROF_SUPPORT_CAMERA\n" +
                         "#define VL_PROF_SUPPORT_LONG " + std::string(1 << 20, ' ') + "\n";
    // A reader with a 256-byte buffer, as with fgets, would take the 255 comment characters as one
    // line and begin the next with #define, making up a camera. Taken whole, the line begins with
    // the comment and is ignored. The second line has 1,048,576 spaces after the name and is still
    // a feature.
    device("Norvik", "N1", std::string(300, 'r') + "\n", header.c_str());
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    const Device* n1 = database.findDevice("Norvik", "N1");
    ASSERT_NE(nullptr, n1);
    EXPECT_FALSE(n1->hasFeature("Camera"));
    EXPECT_TRUE(n1->hasFeature(std::string(100000, 'd').c_str()));
    EXPECT_EQ(std::string(255, 'r'), text(n1->getRuntime())) << "the first 255 characters";
}

TEST_F(ProfileTree, FilesThatAreNotRegularFilesDoNotHangOrGrow) {
    dir.write("vendors/definitions.txt", kDefinitions);
    device("Norvik", "Pipe", "profiles\\runtimes\\1\n");
    device("Norvik", "Zero", "profiles\\runtimes\\1\n");
    // Opening a FIFO for reading normally waits until someone opens it for writing, and /dev/zero
    // never reaches an end or a line feed, so reading them like ordinary files could hang or use
    // up memory. The load succeeds and gives both devices no features.
    ASSERT_EQ(0, mkfifo(dir.file("vendors/Norvik/Pipe/profile.h").c_str(), 0644));
    ASSERT_EQ(0, symlink("/dev/zero", dir.file("vendors/Norvik/Zero/profile.h").c_str()));
    ProfileDatabase database;
    ASSERT_TRUE(load(database));
    EXPECT_TRUE(database.findDevice("Norvik", "Pipe")->getFeatures().isEmpty());
    EXPECT_TRUE(database.findDevice("Norvik", "Zero")->getFeatures().isEmpty());

    // device() makes the folder with a runtime.txt, which then gives way to a directory of the
    // same name. Unlike profile.h, runtime.txt is required, so here the whole load fails.
    device("Norvik", "Folder", "");
    std::filesystem::remove(dir.file("vendors/Norvik/Folder/runtime.txt"));
    std::filesystem::create_directory(dir.file("vendors/Norvik/Folder/runtime.txt"));
    EXPECT_FALSE(load(database)) << "a folder is no runtime.txt";
}

TEST(KitProfiles, TheBundledDatabaseLoads) {
    // VL_SOURCE_DIR has to point at the source tree; without it the test fails and is not skipped.
    const char* source = std::getenv("VL_SOURCE_DIR");
    ASSERT_NE(nullptr, source);
    ProfileDatabase database;
    std::string root = std::string(source) + "/kit/profiles/vendors";
    std::string output = captureStdout([&] { ASSERT_TRUE(database.load(root.c_str())); });
    EXPECT_EQ("", output) << "the kit's headers are clean";
    int devices = 0;
    for (const Vendor* vendor : database.vendors()) {
        EXPECT_NE(".attic", text(vendor->getName()));
        devices += vendor->getDevices().size();
    }
    // The totals are those of the kit, so adding or removing a vendor or device there means
    // changing them here.
    EXPECT_EQ(4, database.vendors().size());
    EXPECT_EQ(9, devices);
    const Device* n100 = database.findDevice("Norvik", "N100");
    ASSERT_NE(nullptr, n100);
    EXPECT_EQ(176, n100->constantValue("ScreenSize/X,pixels"));
    EXPECT_EQ(208, n100->constantValue("ScreenSize/Y,pixels"));
    const Device* breeze = database.findDevice("Halcyon", "Breeze");
    ASSERT_NE(nullptr, breeze);
    EXPECT_TRUE(breeze->getFeatures().isEmpty()) << "the device without profile.h";
}

} // namespace
