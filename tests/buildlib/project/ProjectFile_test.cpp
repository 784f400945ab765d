/*
 * Checks that a project survives the trip between memory and its XML text, and what the reader
 * makes of odd, broken or oversized files. Tests either build a Project in memory and compare
 * toXml with expected text, or write bytes to a temporary folder, run ProjectParser over them and
 * flatten the result into strings that compare in one step. The project has to be taken from the
 * parser before the parser goes out of scope, because the parser deletes one that nobody took. One
 * test works on the sample kit instead and needs the VL_SOURCE_DIR environment variable.
 */
#include "project/DeviceSelection.h"
#include "project/Project.h"
#include "project/ProjectParser.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TreeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Brenn;
using TestSupport::captureStdout;
using TestSupport::text;
using TestSupport::treeOf;
using VLUtil::String;

// Joins both text forms of a criterion, so one comparison covers its description and its XML, for
// example "X > 1 | <Constant op=... />". The order of the project is kept, so a swapped pair of
// criteria fails a comparison.
std::vector<std::string> criteriaOf(const Project& project) {
    std::vector<std::string> list;
    for (const Criterion* criterion : project.getCriteria())
        list.push_back(text(criterion->getDescription()) + " | " + text(criterion->getXmlText()));
    return list;
}

// A vector of pairs rather than a map: comparing two of these also compares the order of the
// properties and would show a name that occurs twice.
std::vector<std::pair<std::string, std::string>> propertiesOf(const Project& project) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const VLUtil::StringPair& pair : project.getProperties())
        list.emplace_back(text(pair.key), text(pair.value));
    return list;
}

// The text of a project for which only a name and one file were set. The seven properties are the
// defaults a new Project starts with, in table order; the test with very many properties counts on
// that number and on screenWidth being second.
const char kDemoText[] =
    "<Project name=\"Demo\">\n"
    "\t<Configuration>\n"
    "\t\t<Property name=\"configType\" value=\"app\"/>\n"
    "\t\t<Property name=\"screenWidth\" value=\"240\"/>\n"
    "\t\t<Property name=\"screenHeight\" value=\"320\"/>\n"
    "\t\t<Property name=\"deadCodeElim\" value=\"false\"/>\n"
    "\t\t<Property name=\"ignoreDefaultIncludeDirectories\" value=\"false\"/>\n"
    "\t\t<Property name=\"ignoreDefaultLibraryDirectories\" value=\"false\"/>\n"
    "\t\t<Property name=\"ignoreDefaultLibraries\" value=\"false\"/>\n"
    "\t</Configuration>\n"
    "\t<Criteria>\n"
    "\t</Criteria>\n"
    "\t<Folder name=\"src\">\n"
    "\t\t<File path=\".\\src\\main.c\"/>\n"
    "\t</Folder>\n"
    "</Project>\n";

TEST(ProjectFile, NewDemoProjectIsWrittenExactly) {
    Project project("/work/demo");
    project.setName("Demo");
    // The parent passed to the constructor is what puts an item into the tree; there is no
    // separate call to add it. Folder takes the parent first, Sourcefile takes it last.
    Folder* src = new Folder(project.getRoot(), "src");
    new Sourcefile(".\\src\\main.c", src);
    EXPECT_EQ(kDemoText, text(project.toXml()));
    EXPECT_EQ(kDemoText, text(project.getXml()));
}

TEST(ProjectFile, CriteriaPropertiesAndNestingAreWrittenInOrder) {
    Project project("/p");
    project.setName("A \"quoted\" <name> & more");
    // "Wall" is not one of the default names, so it goes behind them and is the last property in
    // the expected tail.
    project.setProperty("Wall", "true");
    project.addCriterion(new Has("Sound/MIDI"));
    project.addCriterion(new Constant(NE, "ScreenSize/X,pixels", 176, false));
    Folder* a = new Folder(project.getRoot(), "a");
    Folder* b = new Folder(a, "b");
    new Sourcefile("a/b/deep.c", b);
    // Added to the root after folder "a", so it has to be written after the whole of that folder,
    // although it is less deeply nested than deep.c.
    new Sourcefile("top.lst", project.getRoot());
    const std::string written = text(project.toXml());
    // Only the end of the text is compared here; the default properties in front of it are pinned
    // by the exact comparison in the test above.
    const std::string expectedTail =
        "\t\t<Property name=\"Wall\" value=\"true\"/>\n"
        "\t</Configuration>\n"
        "\t<Criteria>\n"
        "\t\t<Has feature=\"Sound/MIDI\"/>\n"
        "\t\t<Constant op=\"NE\" name=\"ScreenSize/X,pixels\" value=\"176\" "
        "allowUndefined=\"false\"/>\n"
        "\t</Criteria>\n"
        "\t<Folder name=\"a\">\n"
        "\t\t<Folder name=\"b\">\n"
        "\t\t\t<File path=\"a/b/deep.c\"/>\n"
        "\t\t</Folder>\n"
        "\t</Folder>\n"
        "\t<File path=\"top.lst\"/>\n"
        "</Project>\n";
    // Position 0, not merely "found": the escaped name has to open the text.
    EXPECT_EQ(0u,
              written.find("<Project name=\"A &quot;quoted&quot; &lt;name&gt; &amp; more\">\n"));
    // Without this stop a shorter text would make the unsigned subtraction below wrap round, and
    // substr would throw instead of reporting a plain mismatch.
    ASSERT_GE(written.size(), expectedTail.size());
    EXPECT_EQ(expectedTail, written.substr(written.size() - expectedTail.size()));
}

// Gives each test a temporary folder of its own, in which project files are written and then
// parsed.
class ProjectFiles : public testing::Test {
protected:
    TestSupport::TempDir dir;

    // Reads `bytes` as the project file name.vlp; the printed lines go to `output`.
    std::unique_ptr<Project> read(const std::string& bytes,
                                  std::string* output = nullptr,
                                  const std::string& name = "test.vlp") {
        // Calls that give no name overwrite the same test.vlp, so a test can read many texts in a
        // loop.
        std::string path = dir.write(name, bytes);
        std::unique_ptr<Project> project;
        // The parser exists only inside the capture. takeProject hands the project over to the
        // unique_ptr, which is why it is still there after the parser is gone; the pointer stays
        // null when the file gives no project.
        std::string printed = captureStdout([&] {
            ProjectParser parser(path.c_str());
            project.reset(parser.takeProject());
        });
        if (output != nullptr)
            *output = printed;
        return project;
    }
};

TEST_F(ProjectFiles, SaveThenReadGivesTheSameProject) {
    Project original(dir.path().c_str());
    original.setName("Round trip");
    original.setProperty("configType", "lib");
    original.setProperty("extraCmd", "-DNAME=\"x\" -DA='1' && <b>");
    original.setProperty("additionalIncludeDirectories", "inc;..\\shared;$(Kit)\\include");
    original.setProperty("outputPath", "Ütf-8 ünïcode 名前");
    // An XML reader turns a literal tab or line break inside an attribute into a space, so this
    // value comes back intact only if the writer puts such characters down as character
    // references.
    original.setProperty("multi", "line one\nline\ttwo\r\n");
    original.setProperty("empty", "");
    original.addCriterion(new Has("Sound/MIDI"));
    original.addCriterion(new Lacks("Bug/No alpha"));
    // The flag chooses between vendor (true) and device (false); Is and Not are each tried with
    // both.
    original.addCriterion(new Is(true, "Norvik"));
    original.addCriterion(new Is(false, "N100"));
    original.addCriterion(new Not(true, "Halcyon"));
    original.addCriterion(new Not(false, "\"odd\" & <name>"));
    // The four constants cover the four operators, both values of allowUndefined, a negative
    // number and the largest 32-bit signed integer.
    original.addCriterion(new Constant(GT, "ScreenSize/X,pixels", 175, false));
    original.addCriterion(new Constant(LT, "Heap", -20, true));
    original.addCriterion(new Constant(EQ, "Depth", 16, true));
    original.addCriterion(new Constant(NE, "Depth", 2147483647, false));
    Folder* src = new Folder(original.getRoot(), "src & <stuff>");
    new Sourcefile(".\\src\\main.c", src);
    // A folder with an empty name still has to be written and read as a level of its own, or
    // "inner" would move up into its parent.
    Folder* empty = new Folder(src, "");
    new Folder(empty, "inner");
    new Sourcefile("./res/\"quoted\".lst", original.getRoot());

    const std::string written = text(original.toXml());
    std::unique_ptr<Project> copy;
    std::string output;
    copy = read(written, &output);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(text(original.getName()), text(copy->getName()));
    // The directory comes from the path of the file that was read and ends in a slash. The
    // original was given the same folder, so the two projects stand in the same place.
    EXPECT_EQ(dir.path() + "/", text(copy->getDirectory()));
    // configType "lib" forces deadCodeElim "false", which it already was.
    EXPECT_EQ(propertiesOf(original), propertiesOf(*copy));
    EXPECT_EQ(criteriaOf(original), criteriaOf(*copy));
    EXPECT_EQ(treeOf(original), treeOf(*copy));
    // Writing the copy has to give the same bytes again, which also catches differences that the
    // flattened lists above do not show.
    EXPECT_EQ(written, text(copy->toXml()));
    // The parser prints each constant as it reads it; the line for -20 shows that the sign was
    // there at that point.
    EXPECT_NE(std::string::npos, output.find("Constant, getting value\nval: -20\n"));
}

TEST_F(ProjectFiles, WindowsFileWithCarriageReturnsAndBackslashPathsOpens) {
    std::string windows;
    // Puts a carriage return before each line feed, which turns the demo text into a file with
    // Windows line ends.
    for (char c : std::string(kDemoText)) {
        if (c == '\n')
            windows += '\r';
        windows += c;
    }
    // A real file behind the backslash path, so that the location worked out below can be opened
    // and not just compared as text.
    dir.write("src/main.c", "int main(void) { return 0; }\n");
    std::unique_ptr<Project> project = read(windows);
    ASSERT_NE(nullptr, project);
    EXPECT_EQ("Demo", text(project->getName()));
    ASSERT_EQ(1, project->getRoot()->getChildren().size());
    const ProjectItem* src = project->getRoot()->getChildren()[0];
    ASSERT_EQ(1, src->getChildren().size());
    // The cast relies on the file: the only child of "src" was written as a File element, so the
    // item is a Sourcefile.
    const Sourcefile* main = static_cast<const Sourcefile*>(src->getChildren()[0]);
    EXPECT_EQ(".\\src\\main.c", text(main->getPath())) << "kept as written";
    EXPECT_EQ("main.c", text(main->getName()));
    // getLocation puts the project directory in front and turns backslashes into slashes, while
    // getPath leaves the text alone. With ".\src\main.c" the result is the directory, then
    // "/./src/main.c"; the dot stays in.
    std::string location = text(main->getLocation(project->getDirectory()));
    EXPECT_EQ(dir.path() + "/./src/main.c", location);
    EXPECT_EQ("int main(void) { return 0; }\n", TestSupport::readFile(location));
    EXPECT_EQ(kDemoText, text(project->toXml())) << "written back with line feeds";
}

// Runs a table of small files through the parser. When a Vendor element has both attributes, "is"
// wins over "isNot"; a Device with neither counts as isNot with an empty name. In the library case
// deadCodeElim stands before configType and is still forced to "false", so the rule does not
// depend on which of the two comes first.
TEST_F(ProjectFiles, ReadingRules) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<std::string, std::string>> properties; // checked when present
        // Compared as a whole, so an empty list demands a project without criteria. The properties
        // are only looked up one by one, and further ones do not matter.
        std::vector<std::string> criteria;
    };
    // For constants, an operator that is missing or not recognised becomes GT, and the match is
    // case-sensitive: "ge" and "eq" both end up as GT. A value that is no number, such as "junk",
    // reads as 0. A missing allowUndefined means true and "1" means true, but "yes" and "TRUE"
    // mean false.
    const Case cases[] = {
        {"a missing default keeps its value",
         "<Project name='x'><Configuration><Property name='screenHeight' value='208'/>"
         "</Configuration></Project>",
         {{"screenWidth", "240"}, {"screenHeight", "208"}},
         {}},
        {"a library never eliminates dead code",
         "<Project><Property name='deadCodeElim' value='true'/>"
         "<Property name='configType' value='lib'/></Project>",
         {{"deadCodeElim", "false"}},
         {}},
        {"an application keeps it",
         "<Project><Property name='deadCodeElim' value='true'/></Project>",
         {{"deadCodeElim", "true"}},
         {}},
        {"properties count anywhere, unknown names are kept",
         "<Project><Folder name='f'><Property name='custom' value='1'/></Folder>"
         "<Unknown><Property name='other' value='2'/></Unknown></Project>",
         {{"custom", "1"}, {"other", "2"}},
         {}},
        {"constant operators and allowUndefined",
         "<Project><Criteria>"
         "<Constant op='ge' name='X' value='1'/>"
         "<Constant op='LT' name='X' value='2' allowUndefined='yes'/>"
         "<Constant op='EQ' name='X' value='-3' allowUndefined='1'/>"
         "<Constant op='NE' name='X' value='4' allowUndefined='false'/>"
         "<Constant op='eq' value='junk' allowUndefined='TRUE'/>"
         "<Constant/>"
         "</Criteria></Project>",
         {},
         {"X > 1 | <Constant op=\"GT\" name=\"X\" value=\"1\" allowUndefined=\"true\"/>",
          "X < 2 | <Constant op=\"LT\" name=\"X\" value=\"2\" allowUndefined=\"false\"/>",
          "X == -3 | <Constant op=\"EQ\" name=\"X\" value=\"-3\" allowUndefined=\"true\"/>",
          "X != 4 | <Constant op=\"NE\" name=\"X\" value=\"4\" allowUndefined=\"false\"/>",
          " > 0 | <Constant op=\"GT\" name=\"\" value=\"0\" allowUndefined=\"false\"/>",
          " > 0 | <Constant op=\"GT\" name=\"\" value=\"0\" allowUndefined=\"true\"/>"}},
        {"device and vendor forms; a present but empty is counts",
         "<Project><Criteria><Device is='N100'/><Device isNot='N240'/><Vendor is=''/>"
         "<Vendor isNot='Norvik' is='Halcyon'/><Device/><Has/><Lacks feature='Camera'/>"
         "</Criteria></Project>",
         {},
         {"Device is N100 | <Device is=\"N100\"/>",
          "Device isn't N240 | <Device isNot=\"N240\"/>",
          "Vendor is  | <Vendor is=\"\"/>",
          "Vendor is Halcyon | <Vendor is=\"Halcyon\"/>",
          "Device isn't  | <Device isNot=\"\"/>",
          "Required feature:  | <Has feature=\"\"/>",
          "Forbidden feature: Camera | <Lacks feature=\"Camera\"/>"}},
        {"nothing counts before the Project element",
         "<Doc><Property name='early' value='1'/><Has feature='early'/>"
         "<Project name='late'/><Property name='after' value='2'/></Doc>",
         {{"after", "2"}},
         {}},
        {"names are case-sensitive",
         "<Project><property name='lower' value='1'/><HAS feature='x'/></Project>",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Project> project = read(c.file);
        ASSERT_NE(nullptr, project);
        for (const auto& [key, value] : c.properties) {
            // find only looks and gives null for an unknown name. getProperty would not do here,
            // since it adds the name it misses to the table.
            const String* found = project->getProperties().find(key.c_str());
            ASSERT_NE(nullptr, found) << key;
            EXPECT_EQ(value, text(*found)) << key;
        }
        EXPECT_EQ(c.criteria, criteriaOf(*project));
        // These two names occur only where they must be ignored, ahead of the Project element and
        // in a lower-case element, so the check holds for the other cases as well.
        EXPECT_EQ(nullptr, project->getProperties().find("early"));
        EXPECT_EQ(nullptr, project->getProperties().find("lower"));
    }
}

// Covers files that are well formed but hold no Project element, files that are not XML, and one
// whose wrong end tag comes before its Project element. Each has to give null, not an empty
// project.
TEST_F(ProjectFiles, FilesWithoutAProjectGiveNone) {
    const std::pair<const char*, std::string> cases[] = {
        {"only a configuration",
         "<Configuration><Property name='configType' value='app'/></Configuration>"},
        {"empty", ""},
        {"not XML", "this is not a project\n"},
        {"broken before the project", "<Doc><Folder name='x'></Doc><Project/>"},
    };
    for (const auto& [what, bytes] : cases)
        EXPECT_EQ(nullptr, read(bytes)) << what;

    // A path that was never written: the parser has to report the failed load by name and leave no
    // project.
    std::string output;
    std::unique_ptr<Project> none;
    output = captureStdout([&] {
        ProjectParser parser(dir.file("missing.vlp").c_str());
        none.reset(parser.takeProject());
    });
    EXPECT_EQ(nullptr, none);
    EXPECT_NE(std::string::npos, output.find("Failed to load XML file " + dir.file("missing.vlp")));
}

// A file that breaks off (cut short, or with an XML error) is not the project, however much
// of it came before the error: building that part would build a different project.
TEST_F(ProjectFiles, AFileBrokenAfterItsProjectElementGivesNoProject) {
    const std::string whole = "<Project name='cut'>\n<Property name='screenWidth' value='176'/>\n"
                              "<Criteria><Has feature='A'/></Criteria>\n<Folder name='src'>\n"
                              "<File path='a.c'/>\n</Folder>\n</Project>\n";
    struct Case {
        const char* what;
        std::string bytes;
        unsigned long line;
        // Expected directly after the path in the printed message, so it begins with the colon and
        // the line number.
        const char* printed;
    };
    const Case cases[] = {
        {"a wrong end tag",
         "<Project name='cut'>\n<Property name='screenWidth' value='176'/>\n"
         "<Criteria><Has feature='A'/></Criteria>\n<Folder name='src'>\n"
         "<File path='a.c'/>\n<File path='b.c'>\n<Folder name='x'></Wrong>\n"
         "<File path='never.c'/>\n",
         7,
         ":7:  mismatched tag"},
        {"cut after an element", whole.substr(0, whole.find("</Folder>")), 6, ":6:  "},
        {"cut inside an element", whole.substr(0, whole.find("a.c")), 5, ":5:  "},
    };
    for (const Case& c : cases) {
        std::string path = dir.write("test.vlp", c.bytes);
        std::unique_ptr<Project> project;
        Virtanel::XML::ReadResult read;
        std::string output = captureStdout([&] {
            ProjectParser parser(path.c_str());
            project.reset(parser.takeProject());
            // Asked for while the parser is still alive, and after the project was taken; the
            // result is copied out for the checks below.
            read = parser.readResult();
        });
        EXPECT_EQ(nullptr, project) << c.what;
        EXPECT_EQ(read.kind, Virtanel::XML::ReadResult::Malformed) << c.what;
        EXPECT_EQ(read.line, c.line) << c.what;
        EXPECT_NE(std::string::npos, output.find(path + c.printed)) << c.what << "\n" << output;
    }
    // The uncut text has to open, which shows that the cuts made the reads fail and not something
    // in the content. In the tree text F marks a folder and S a source file, with two spaces of
    // indent for each level below the root.
    std::unique_ptr<Project> project = read(whole);
    ASSERT_NE(nullptr, project) << "the file before it was cut";
    EXPECT_EQ("F src\n  S a.c\n", treeOf(*project));
}

// The second Project element starts while folder "old" of the first is still open. From there on
// the first project is dropped with its folder and its criterion A, and the folder that is current
// belongs to the second one.
TEST_F(ProjectFiles, ASecondProjectElementReplacesTheFirst) {
    std::unique_ptr<Project> project =
        read("<Doc><Project name='first'><Folder name='old'><Has feature='A'/>"
             "<Project name='second'><Has feature='B'/><File path='in.c'/></Project>"
             "<File path='after.c'/></Folder><File path='last.c'/></Project></Doc>");
    ASSERT_NE(nullptr, project);
    EXPECT_EQ("second", text(project->getName()));
    EXPECT_EQ((std::vector<std::string>{"Required feature: B | <Has feature=\"B\"/>"}),
              criteriaOf(*project));
    // Items after the second project's end join its root: the first tree is gone.
    EXPECT_EQ("S in.c\nS after.c\nS last.c\n", treeOf(*project));
}

// A File cannot hold children, so b.c and "inner" go to "src", the folder around a.c. An unknown
// element such as Other changes nothing for what is inside it. After the end of "src" the root is
// current again, which is where top.c lands.
TEST_F(ProjectFiles, TreeElementsNestedInAFileJoinItsFolder) {
    std::unique_ptr<Project> project =
        read("<Project><Folder name='src'><File path='a.c'><File path='b.c'/>"
             "<Folder name='inner'><File path='c.c'/></Folder></File>"
             "<Other><File path='d.c'/></Other></Folder><File path='top.c'/></Project>");
    ASSERT_NE(nullptr, project);
    EXPECT_EQ("F src\n  S a.c\n  S b.c\n  F inner\n    S c.c\n  S d.c\nS top.c\n",
              treeOf(*project));
}

// getProject only lends the pointer; without takeProject the parser stays the owner and has to
// delete the project together with its criteria and tree.
TEST_F(ProjectFiles, TheParserDeletesAProjectNobodyTook) {
    std::string path =
        dir.write("t.vlp", "<Project><Has feature='A'/><Folder name='f'/></Project>");
    captureStdout([&] {
        ProjectParser parser(path.c_str());
        EXPECT_NE(nullptr, parser.getProject());
    }); // the sanitizer build reports a leak otherwise
}

TEST(KitProject, TheSampleProjectSelectsSomeButNotAllDevices) {
    // Checked before use, because building a std::string from a null pointer is undefined.
    const char* source = std::getenv("VL_SOURCE_DIR");
    ASSERT_NE(nullptr, source);
    std::string kit = std::string(source) + "/kit";
    // Declared outside the capture because the devices selected from it are used until the end of
    // the test.
    ProfileDatabase database;
    std::unique_ptr<Project> project;
    captureStdout([&] {
        // An ASSERT inside a lambda leaves only the lambda. If the load fails, the project stays
        // null and the check after the capture ends the test.
        ASSERT_TRUE(database.load((kit + "/profiles/vendors").c_str()));
        ProjectParser parser((kit + "/projects/Demo/Demo.vlp").c_str());
        project.reset(parser.takeProject());
    });
    ASSERT_NE(nullptr, project);
    // No project at all selects nothing, whereas an empty list of criteria, as in the next
    // statement, rules out no device and gives the full number to compare with.
    EXPECT_EQ(0, selectDevices(database, nullptr).size());
    VLUtil::Vector<Device*> all = selectDevices(database, VLUtil::Vector<Criterion*>());
    VLUtil::Vector<Device*> chosen = selectDevices(database, project.get());
    EXPECT_GT(chosen.size(), 0);
    EXPECT_LT(chosen.size(), all.size());
    // Criteria are joined by "and": a chosen device has to meet each of them, not just one.
    for (const Device* device : chosen) {
        for (const Criterion* criterion : project->getCriteria())
            EXPECT_TRUE(criterion->evaluate(*device)) << text(device->getName());
    }
    // Expects the sample's files to lie one level down, inside folders of the root, and wants each
    // of them to exist with some content.
    for (const ProjectItem* item : project->getRoot()->getChildren()) {
        for (const ProjectItem* file : item->getChildren()) {
            std::string location =
                text(static_cast<const Sourcefile*>(file)->getLocation(project->getDirectory()));
            EXPECT_FALSE(TestSupport::readFile(location).empty()) << location;
        }
    }
}

} // namespace

namespace {

// Adds nothing to the fixture; the separate name groups the tests with extreme input so that they
// can be run or left out together.
class HostileProjectFiles : public ProjectFiles {};

// The path attribute is 10 MiB long. The folder in front of it was read without trouble, but a
// file that fails later still gives no project.
TEST_F(HostileProjectFiles, AHugeAttributeIsRefusedAndTheFileGivesNoProject) {
    std::string output;
    std::unique_ptr<Project> project =
        read("<Project name='big'><Folder name='kept'/><File path='" +
                 std::string(10 * 1024 * 1024, 'x') + "'/></Project>",
             &output);
    EXPECT_EQ(nullptr, project);
    EXPECT_NE(std::string::npos, output.find("token too large"));
}

TEST_F(HostileProjectFiles, DeepNestingIsMergedBelowTheDepthLimit) {
    // Far more levels than the reader builds, so both the limit and the handling of the surplus
    // end tags are put to work.
    const int depth = 20000;
    std::string file = "<Project>";
    for (int i = 0; i < depth; ++i)
        file += "<Folder name='d'>";
    file += "<File path='deep.c'/>";
    for (int i = 0; i < depth; ++i)
        file += "</Folder>";
    file += "<File path='top.c'/></Project>";
    std::string output;
    std::unique_ptr<Project> project = read(file, &output);
    ASSERT_NE(nullptr, project);
    int levels = 0;
    const ProjectItem* item = project->getRoot();
    // Follows the first child for as long as it is a folder. The root itself is not counted, so
    // levels is the number of Folder items below it.
    while (!item->getChildren().isEmpty() &&
           item->getChildren()[0]->getType() == ProjectItem::FolderType) {
        item = item->getChildren()[0];
        ++levels;
    }
    EXPECT_EQ(256, levels);
    ASSERT_EQ(1, item->getChildren().size());
    EXPECT_EQ("deep.c", text(item->getChildren()[0]->getName())) << "no file is lost";
    // Only 256 folders exist but 20000 end tags were read. That top.c is a child of the root shows
    // that the end tags of merged folders were matched up and did not close real ones too early.
    ASSERT_EQ(2, project->getRoot()->getChildren().size());
    EXPECT_EQ("top.c", text(project->getRoot()->getChildren()[1]->getName()));
    EXPECT_NE(std::string::npos,
              output.find("Folders nested deeper than 256 levels are merged into the last.\n"));
    project->toXml(); // the writer copes with the deepest tree the reader makes
}

TEST_F(HostileProjectFiles, BytesThatAreNotUtf8EndTheReadingWhereTheyStandWithoutAProject) {
    std::string output;
    std::unique_ptr<Project> project = read(
        "<Project name='x'>\n<Folder name='ok'/>\n<Folder name='caf\xE9'/>\n</Project>\n", &output);
    EXPECT_EQ(nullptr, project);
    EXPECT_NE(std::string::npos, output.find(dir.file("test.vlp") + ":3:  not well-formed"));
}

TEST_F(HostileProjectFiles, TextThatXmlCannotCarryIsWrittenSoTheFileOpensAgain) {
    Project original(dir.path().c_str());
    // Three kinds of trouble in one name: a lone Latin-1 byte, a control character that XML 1.0
    // does not allow, and a UTF-8 sequence that lacks its third byte. In the readable attribute E9
    // becomes C3 A9, the control character is dropped, and E2 82 is taken as two Latin-1
    // characters, giving C3 A2 C2 82.
    original.setName("latin\xE9 and \x01 control and \xE2\x82 cut");
    original.setProperty("valid", "\xE2\x82\xAC \xF0\x9F\x98\x80");
    const std::string written = text(original.toXml());
    // The text as XML can carry it, for every reader, then the bytes themselves.
    EXPECT_EQ(0u,
              written.find("<Project name=\"latin\xC3\xA9 and  control and \xC3\xA2\xC2\x82 cut\" "
                           "nameBytes=\"latin%E9%20and%20%01%20control%20and%20%E2%82%20cut\">\n"))
        << written;
    // Valid UTF-8 of three and four bytes is written unchanged, and the element closes right after
    // the value, without a second attribute for the bytes.
    EXPECT_NE(std::string::npos,
              written.find("<Property name=\"valid\" value=\"\xE2\x82\xAC \xF0\x9F\x98\x80\"/>\n"));
    std::unique_ptr<Project> copy = read(written);
    ASSERT_NE(nullptr, copy);
    // The original bytes come back, so the reader prefers nameBytes to the readable name, from
    // which the control character is missing.
    EXPECT_EQ("latin\xE9 and \x01 control and \xE2\x82 cut", text(copy->getName()));
    EXPECT_EQ("\xE2\x82\xAC \xF0\x9F\x98\x80", text(copy->getProperty("valid")));
    EXPECT_EQ(written, text(copy->toXml()));
}

} // namespace

namespace {

// Each property is looked up by name as it is read, so a lookup that walks the table makes such
// a file take quadratic time (half a minute here, minutes under the sanitizers). What is read
// stays in file order, and a repeated name changes the first one's value in its place.
TEST_F(HostileProjectFiles, AFileWithVeryManyPropertiesKeepsEveryOneInOrder) {
    const int count = 100000;
    std::string file = "<Project name='many'><Configuration>";
    for (int i = 0; i < count; ++i)
        file += "<Property name='p" + std::to_string(i) + "' value='" + std::to_string(i) + "'/>";
    // Both names are in the table already, p7 from the loop and screenWidth from the defaults, so
    // these two elements change values and add no entries.
    file += "<Property name='p7' value='again'/><Property name='screenWidth' value='176'/>";
    file += "</Configuration></Project>";
    std::unique_ptr<Project> project = read(file);
    ASSERT_NE(nullptr, project);
    // A reference to the live table, not a snapshot: the changes made through setProperty and
    // getProperty at the end are seen through it.
    const VLUtil::StringPairList& properties = project->getProperties();
    // Seven defaults plus the 100000 names of the loop; p0 is therefore at index 7.
    ASSERT_EQ(7 + count, properties.size());
    EXPECT_EQ("screenWidth", text(properties[1].key));
    EXPECT_EQ("176", text(properties[1].value));
    for (int i = 0; i < count; ++i) {
        // ASSERT rather than EXPECT, so that one shifted entry ends the test instead of printing a
        // failure for each entry after it.
        ASSERT_EQ("p" + std::to_string(i), text(properties[7 + i].key));
        ASSERT_EQ(i == 7 ? "again" : std::to_string(i), text(properties[7 + i].value));
    }
    EXPECT_EQ("again", text(project->getProperty("p7")));
    // p99999 sits at index 7 + 99999 = 100006, the last one; setting it again has to change it
    // there and not append a second entry.
    project->setProperty("p99999", "last");
    EXPECT_EQ("last", text(properties[7 + count - 1].value));
    // Asking for an unknown name gives an empty value and also appends that name, which then
    // stands at index 100007.
    EXPECT_EQ("", text(project->getProperty("unseen")));
    EXPECT_EQ("unseen", text(properties[7 + count].key));
}

} // namespace
