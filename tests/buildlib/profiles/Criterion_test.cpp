/*
 * Checks device filters at three levels: the texts a criterion gives for itself, its verdict on
 * one device, and what several criteria together leave of a database. The first needs no device,
 * the second uses devices built in memory, and the third loads a small profile tree from a
 * temporary folder. The selection tests fill a shared list of raw criterion pointers, may select
 * again as the list grows, and leave the deleting to the fixture. Expected and selected devices
 * are compared by pointer, so both must come from the same load.
 */
#include "profiles/Criterion.h"
#include "profiles/ProfileDatabase.h"
#include "profiles/Selection.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Brenn;
using VLUtil::String;

std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

TEST(Criterion, DescriptionAndXmlTexts) {
    struct Case {
        std::unique_ptr<Criterion> criterion;
        std::string description;
        std::string xml;
    };
    // The bool of Is and Not picks the field: true compares the vendor, false the device. The
    // literal "\xE9" "cran" has to stay in two pieces, because a hex escape takes in the hex
    // digits that follow and would swallow the c. The byte 0xE9 alone is not valid UTF-8, so the
    // element carries it twice: as the Latin-1 letter, written C3 A9, and percent-encoded in a
    // second attribute. That byte form escapes a space too, which gives Largeur%20%E9.
    Case cases[] = {
        {std::make_unique<Has>("Sound/MIDI"),
         "Required feature: Sound/MIDI",
         "<Has feature=\"Sound/MIDI\"/>"},
        {std::make_unique<Lacks>("Camera"),
         "Forbidden feature: Camera",
         "<Lacks feature=\"Camera\"/>"},
        {std::make_unique<Is>(true, "Norvik"), "Vendor is Norvik", "<Vendor is=\"Norvik\"/>"},
        {std::make_unique<Is>(false, "N100"), "Device is N100", "<Device is=\"N100\"/>"},
        {std::make_unique<Not>(true, "Norvik"),
         "Vendor isn't Norvik",
         "<Vendor isNot=\"Norvik\"/>"},
        {std::make_unique<Not>(false, "N100"), "Device isn't N100", "<Device isNot=\"N100\"/>"},
        {std::make_unique<Constant>(GT, "ScreenSize/X,pixels", 176, false),
         "ScreenSize/X,pixels > 176",
         "<Constant op=\"GT\" name=\"ScreenSize/X,pixels\" value=\"176\" "
         "allowUndefined=\"false\"/>"},
        {std::make_unique<Constant>(LT, "Heap", -20, true),
         "Heap < -20",
         "<Constant op=\"LT\" name=\"Heap\" value=\"-20\" allowUndefined=\"true\"/>"},
        {std::make_unique<Constant>(EQ, "D", 0, true),
         "D == 0",
         "<Constant op=\"EQ\" name=\"D\" value=\"0\" allowUndefined=\"true\"/>"},
        {std::make_unique<Constant>(NE, "D", 1, false),
         "D != 1",
         "<Constant op=\"NE\" name=\"D\" value=\"1\" allowUndefined=\"false\"/>"},
        // The description shows the text as it is; the element escapes it.
        {std::make_unique<Has>("A&B <\"x\">"),
         "Required feature: A&B <\"x\">",
         "<Has feature=\"A&amp;B &lt;&quot;x&quot;&gt;\"/>"},
        {std::make_unique<Is>(true, "Tab\there"),
         "Vendor is Tab\there",
         "<Vendor is=\"Tab&#9;here\"/>"},
        // UTF-8 is written as it is; other bytes also in their byte form.
        {std::make_unique<Not>(false, "T\xC3\xA9l\xC3\xA9"),
         "Device isn't T\xC3\xA9l\xC3\xA9",
         "<Device isNot=\"T\xC3\xA9l\xC3\xA9\"/>"},
        {std::make_unique<Lacks>("\xE9"
                                 "cran"),
         "Forbidden feature: \xE9"
         "cran",
         "<Lacks feature=\"\xC3\xA9"
         "cran\" featureBytes=\"%E9"
         "cran\"/>"},
        {std::make_unique<Constant>(GT, "Largeur \xE9", 1, false),
         "Largeur \xE9 > 1",
         "<Constant op=\"GT\" name=\"Largeur \xC3\xA9\" nameBytes=\"Largeur%20%E9\" value=\"1\" "
         "allowUndefined=\"false\"/>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.description, text(c.criterion->getDescription()));
        EXPECT_EQ(c.xml, text(c.criterion->getXmlText()));
    }
}

// A vendor with devices made in memory, without a database.
class Handsets : public testing::Test {
protected:
    // The vendors have to stay above the devices: members are initialised in the order of
    // declaration, and make() uses the vendor while the device members are being set up.
    Vendor norvik{"/kit/Norvik", "Norvik"};
    Vendor halcyon{"/kit/Halcyon", "Halcyon"};

    // Links the device both ways: the constructor gets the vendor, and addDevice puts the device
    // in the vendor's list. The tests only look at the returned pointer and never delete it.
    Device* make(Vendor& vendor,
                 const char* name,
                 std::vector<const char*> features,
                 std::vector<std::pair<const char*, int32_t>> constants) {
        Device* device = new Device(name, &vendor);
        for (const char* feature : features)
            device->addFeature(feature);
        for (const auto& [description, value] : constants)
            device->addConstant(new DeviceConstant{description, value});
        vendor.addDevice(device);
        return device;
    }

    Device* n100 = make(norvik,
                        "N100",
                        {"Sound/MIDI", "Bug/No alpha"},
                        {{"ScreenSize/X,pixels", 176}, {"ScreenSize/Y,pixels", 208}});
    Device* n240 = make(norvik, "N240", {"Camera"}, {{"ScreenSize/X,pixels", 240}});
    // Shares its name with the Norvik device but has no features or constants, so it serves both
    // for name matches across vendors and for undefined constants.
    Device* plain = make(halcyon, "N100", {}, {});
    Device* negative = make(halcyon, "Odd", {}, {{"ScreenSize/X,pixels", -3}});
};

TEST_F(Handsets, FeatureAndNameCriteria) {
    EXPECT_TRUE(Has("Sound/MIDI").evaluate(*n100));
    EXPECT_FALSE(Has("Sound/MIDI").evaluate(*n240));
    EXPECT_FALSE(Has("VL_PROF_SUPPORT_SOUND_MIDI").evaluate(*n100)) << "identifiers never match";
    EXPECT_TRUE(Has("Bug/No alpha").evaluate(*n100));
    EXPECT_TRUE(Lacks("Sound/MIDI").evaluate(*n240));
    EXPECT_FALSE(Lacks("Sound/MIDI").evaluate(*n100));
    EXPECT_TRUE(Lacks("Nothing anyone has").evaluate(*plain));

    EXPECT_TRUE(Is(false, "N100").evaluate(*n100));
    EXPECT_TRUE(Is(false, "N100").evaluate(*plain)) << "a device name matches under any vendor";
    EXPECT_FALSE(Is(false, "n100").evaluate(*n100));
    EXPECT_TRUE(Is(true, "Norvik").evaluate(*n240));
    EXPECT_FALSE(Is(true, "Norvik").evaluate(*plain));
    EXPECT_FALSE(Not(true, "Norvik").evaluate(*n240));
    EXPECT_TRUE(Not(true, "Norvik").evaluate(*plain));
    // Not is the opposite of Is with the same arguments, so a device name is ruled out whatever
    // the vendor: this one is refused although it belongs to Halcyon.
    EXPECT_FALSE(Not(false, "N100").evaluate(*plain));
    EXPECT_TRUE(Not(false, "N100").evaluate(*n240));
}

TEST_F(Handsets, ConstantComparisons) {
    struct Case {
        ConstantOp op;
        int32_t value;
        bool allowUndefined;
        bool n100, n240, plain, negative; // X is 176, 240, missing, -3
    };
    // For a missing or negative value allowUndefined alone decides: EQ -3 is false even for the
    // device that stores -3, and LT 0 is true for it only because undefined is allowed. For the
    // other values the comparison decides and allowUndefined has no say: GT 176 refuses 176, GT
    // 175 accepts it. An operator outside the four known ones, here 7, matches no defined value.
    const Case cases[] = {
        {GT, 176, false, false, true, false, false},
        {GT, 175, false, true, true, false, false},
        {LT, 240, false, true, false, false, false},
        {EQ, 176, false, true, false, false, false},
        {NE, 176, false, false, true, false, false},
        {EQ, 176, true, true, false, true, true},
        {EQ, -3, false, false, false, false, false},
        {LT, 0, true, false, false, true, true},
        {static_cast<ConstantOp>(7), 0, false, false, false, false, false},
        {static_cast<ConstantOp>(7), 0, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        Constant constant(c.op, "ScreenSize/X,pixels", c.value, c.allowUndefined);
        SCOPED_TRACE(text(constant.getXmlText()));
        EXPECT_EQ(c.n100, constant.evaluate(*n100));
        EXPECT_EQ(c.n240, constant.evaluate(*n240));
        EXPECT_EQ(c.plain, constant.evaluate(*plain));
        EXPECT_EQ(c.negative, constant.evaluate(*negative));
    }
}

// Selection runs over a loaded database, in the order it lists vendors and devices.
class Selection : public testing::Test {
protected:
    // N1 has feature A and X = 176, H2 has only X = 240, and the two devices named Same have no
    // profile.h, so X is undefined for them. The ASSERT leaves only the lambda, so the loops below
    // run even after a failed load.
    void SetUp() override {
        dir.write("vendors/definitions.txt", "VL_PROF_SUPPORT_A,A\nVL_PROF_CONST_X,X\n");
        dir.write("vendors/Norvik/N1/runtime.txt", "r1\n");
        dir.write("vendors/Norvik/N1/profile.h",
                  "#define VL_PROF_SUPPORT_A\n#define VL_PROF_CONST_X 176\n");
        dir.write("vendors/Norvik/Same/runtime.txt", "r1\n");
        dir.write("vendors/Halcyon/Same/runtime.txt", "r2\n");
        dir.write("vendors/Halcyon/H2/runtime.txt", "r2\n");
        dir.write("vendors/Halcyon/H2/profile.h", "#define VL_PROF_CONST_X 240\n");
        TestSupport::captureStdout(
            [&] { ASSERT_TRUE(database.load(dir.file("vendors").c_str())); });
        for (const Vendor* vendor : database.vendors()) {
            for (Device* device : vendor->getDevices())
                everyDevice.push_back(device);
        }
    }
    // The list holds plain pointers made with new in the tests. This also runs when a test stopped
    // early at a failed ASSERT.
    void TearDown() override {
        for (Criterion* criterion : criteria)
            delete criterion;
    }

    // The devices of `everyDevice` (database order) whose name is in `wanted`.
    std::vector<Device*> inOrder(std::vector<std::string> wanted) const {
        // The order written in `wanted` has no effect, and a name that matches no device drops out
        // silently. The vendor is part of the name because two devices are called Same.
        std::vector<Device*> list;
        for (Device* device : everyDevice) {
            std::string name = text(device->getVendor()->getName()) + "/" + text(device->getName());
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
                list.push_back(device);
        }
        return list;
    }

    std::vector<Device*> select() const {
        VLUtil::Vector<Device*> selected = selectDevices(database, criteria);
        return std::vector<Device*>(selected.begin(), selected.end());
    }

    TestSupport::TempDir dir;
    ProfileDatabase database;
    std::vector<Device*> everyDevice;
    VLUtil::Vector<Criterion*> criteria;
};

TEST_F(Selection, NoCriteriaSelectsEveryDeviceInDatabaseOrder) {
    ASSERT_EQ(4u, everyDevice.size());
    EXPECT_EQ(everyDevice, select());
}

TEST_F(Selection, CriteriaIntersect) {
    // The true lets devices without X pass, so X > 100 alone keeps all four: 176, 240 and the two
    // undefined ones. It is the Not that drops H2.
    criteria.add(new Constant(GT, "X", 100, true));
    criteria.add(new Not(false, "H2"));
    EXPECT_EQ(inOrder({"Norvik/N1", "Norvik/Same", "Halcyon/Same"}), select());
    criteria.add(new Is(false, "Same"));
    EXPECT_EQ(inOrder({"Norvik/Same", "Halcyon/Same"}), select());
    criteria.add(new Is(true, "Halcyon"));
    EXPECT_EQ(inOrder({"Halcyon/Same"}), select());
}

TEST_F(Selection, HasAndLacksOfOneFeatureSelectNothing) {
    criteria.add(new Has("A"));
    EXPECT_EQ(inOrder({"Norvik/N1"}), select());
    criteria.add(new Lacks("A"));
    EXPECT_TRUE(select().empty());
}

TEST_F(Selection, TwoVendorsSelectNothing) {
    criteria.add(new Is(true, "Norvik"));
    criteria.add(new Is(true, "Halcyon"));
    EXPECT_TRUE(select().empty()) << "there is no \"or\"";
}

// Evaluation stops at the first criterion that fails.
class Recording : public Criterion {
public:
    // The counter is a reference to the test's own int, so evaluate can count although it is
    // const, and the test can read the count while the list holds the criterion.
    Recording(bool result, int& calls) : result(result), calls(calls) {}
    bool evaluate(const Device&) const override {
        ++calls;
        return result;
    }

private:
    bool result;
    int& calls;
};

TEST_F(Selection, StopsAtTheFirstFailingCriterion) {
    int first = 0, second = 0;
    criteria.add(new Recording(false, first));
    criteria.add(new Recording(true, second));
    EXPECT_TRUE(select().empty());
    // One call for each of the four devices; the first criterion refuses them all, so the second
    // is never asked.
    EXPECT_EQ(4, first);
    EXPECT_EQ(0, second);
}

} // namespace
