/*
 * Pins down how a project behaves in memory: its ordered property table, the criteria it owns, its
 * tree of folders and source files, and the sorting of file names into types. The cases work on
 * made-up directories and compare what the getters return with expected values. Tree items are
 * made with plain new and a parent; the constructor links them into that parent, which owns them
 * from then on, so no test deletes an item itself. Where the order of properties counts, the whole
 * table is compared as a list of pairs.
 */
#include "project/Project.h"

#include "ChildProcess.h"
#include "util/Paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Brenn::Folder;
using Brenn::Project;
using Brenn::ProjectItem;
using Brenn::Sourcefile;
using VLUtil::String;

// Passing the length keeps a zero byte inside the string, so it takes part in the comparison
// instead of ending it.
std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// Walks the table rather than asking by name, since getProperty() adds a missing name and would
// change what is being compared.
std::vector<std::pair<std::string, std::string>> propertiesOf(const Project& project) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const VLUtil::StringPair& pair : project.getProperties())
        list.emplace_back(text(pair.key), text(pair.value));
    return list;
}

// The order is part of the expectation, and a test that changes a default addresses it by
// position: [1] is screenWidth.
const std::vector<std::pair<std::string, std::string>> kDefaults = {
    {"configType", "app"},
    {"screenWidth", "240"},
    {"screenHeight", "320"},
    {"deadCodeElim", "false"},
    {"ignoreDefaultIncludeDirectories", "false"},
    {"ignoreDefaultLibraryDirectories", "false"},
    {"ignoreDefaultLibraries", "false"},
};

TEST(Project, NewProjectHoldsExactlyTheSevenDefaultsInOrder) {
    Project project("/work/demo");
    EXPECT_EQ(kDefaults, propertiesOf(project));
    EXPECT_EQ("", text(project.getName()));
    EXPECT_EQ("root", text(project.getRoot()->getName()));
    EXPECT_EQ(nullptr, project.getRoot()->getParent());
    EXPECT_TRUE(project.getRoot()->getChildren().isEmpty());
    EXPECT_TRUE(project.getCriteria().isEmpty());
}

TEST(Project, DirectoryGetsOneTrailingSeparator) {
    // Either slash counts as an ending, so the backslash path stays as it is. An empty path has no
    // ending and becomes a lone slash.
    const std::pair<const char*, const char*> cases[] = {
        {"/work/demo", "/work/demo/"},
        {"/work/demo/", "/work/demo/"},
        {"C:\\work\\demo\\", "C:\\work\\demo\\"},
        {"", "/"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(expected, text(Project(given).getDirectory())) << given;
}

TEST(Project, ReadingAMissingPropertyAppendsItEmptyAndSettingKeepsPlace) {
    Project project("/p");
    // This read puts Wall into the table as the eighth entry. It therefore stands before
    // outputPath, although it gets its value last.
    EXPECT_EQ("", text(project.getProperty("Wall")));
    project.setProperty("outputPath", "out.bin");
    project.setProperty("screenWidth", "176");
    // getProperty() returns a reference into the table, so the assignment fills the entry that the
    // call has just appended.
    project.getProperty("extraCmd") = "-O2";
    project.setProperty("Wall", "true");

    auto expected = kDefaults;
    expected[1].second = "176";
    expected.emplace_back("Wall", "true");
    expected.emplace_back("outputPath", "out.bin");
    expected.emplace_back("extraCmd", "-O2");
    EXPECT_EQ(expected, propertiesOf(project));
}

TEST(Project, ValueTakenFromTheTableSurvivesItsGrowth) {
    // The seven defaults fill seven of eight slots: the first new name grows the table while
    // the value still lives in the array that growth frees, and so on at 15, 31, ...
    Project project("/p");
    // The value is a reference into the very table that grows, so setProperty() must not read it
    // from the old array once that is gone.
    project.setProperty("copy0", project.getProperty("configType"));
    // Each round copies the entry made just before, so a value damaged by one growth would spread
    // to the later names and show in the check below.
    for (int i = 1; i < 60; ++i) {
        const std::string from = "copy" + std::to_string(i - 1);
        const std::string to = "copy" + std::to_string(i);
        project.setProperty(to.c_str(), project.getProperty(from.c_str()));
    }
    // A name taken from the table too.
    project.setProperty(project.getProperty("screenWidth"), project.getProperty("screenHeight"));
    for (int i = 0; i < 60; ++i) {
        const std::string name = "copy" + std::to_string(i);
        EXPECT_EQ("app", text(project.getProperty(name.c_str()))) << name;
    }
    EXPECT_EQ("320", text(project.getProperty("240")));
    // Seven defaults, copy0 to copy59 and the entry 240 make 68. The lookups above must have found
    // their names, or they would have appended more.
    EXPECT_EQ(7 + 60 + 1, project.getProperties().size());
}

TEST(Project, BooleansAreTrueOnlyForTrueOrOne) {
    Project project("/p");
    const std::pair<const char*, bool> cases[] = {{"true", true},
                                                  {"1", true},
                                                  {"false", false},
                                                  {"TRUE", false},
                                                  {"yes", false},
                                                  {"", false}};
    // The same property is overwritten in every round, so a true left over from an earlier value
    // would show. The comparison is exact: TRUE in capitals is false.
    for (const auto& [value, expected] : cases) {
        project.setProperty("Werror", value);
        EXPECT_EQ(expected, project.getBoolProperty("Werror")) << value;
    }
}

// Counts its deletions, to show who owns a criterion.
class CountedCriterion : public Brenn::Criterion {
public:
    explicit CountedCriterion(int& deleted) : deleted(deleted) {}
    ~CountedCriterion() override { ++deleted; }
    bool evaluate(const Brenn::Device&) const override { return true; }

private:
    // Must outlive the criterion, because the destructor writes through it.
    int& deleted;
};

TEST(Project, CriteriaKeepOrderAndRemoveHandsTheCriterionBack) {
    int deleted = 0;
    // Held by pointer so that reset() can destroy the project while the counter is still there to
    // be read.
    auto project = std::make_unique<Project>("/p");
    Brenn::Criterion* a = new CountedCriterion(deleted);
    Brenn::Criterion* b = new CountedCriterion(deleted);
    Brenn::Criterion* c = new CountedCriterion(deleted);
    EXPECT_EQ(0, project->addCriterion(a));
    EXPECT_EQ(1, project->addCriterion(b));
    EXPECT_EQ(2, project->addCriterion(c));

    Brenn::Criterion* removed = project->removeCriterion(1);
    EXPECT_EQ(b, removed);
    EXPECT_EQ(0, deleted);
    delete removed;
    ASSERT_EQ(2, project->getCriteria().size());
    EXPECT_EQ(a, project->getCriteria()[0]);
    EXPECT_EQ(c, project->getCriteria()[1]);
    // With b taken out, c has moved from 2 to 1, so 2 is now just past the end. Like -1 it gives
    // null and deletes nothing.
    EXPECT_EQ(nullptr, project->removeCriterion(2));
    EXPECT_EQ(nullptr, project->removeCriterion(-1));
    project.reset();
    // The test deleted b itself, the project a and c: 1 + 2 = 3.
    EXPECT_EQ(3, deleted) << "the project deletes the criteria it still holds";
}

TEST(ProjectTree, ItemsJoinTheirParentInOrderAndRecordTheirIndex) {
    Project project("/p");
    Folder* src = new Folder(project.getRoot(), "src");
    Folder* res = new Folder(project.getRoot(), "res");
    Sourcefile* main = new Sourcefile(".\\src\\main.c", src);
    Sourcefile* util = new Sourcefile("./src/util.cpp", src);

    EXPECT_EQ(ProjectItem::FolderType, src->getType());
    EXPECT_EQ(ProjectItem::SourcefileType, main->getType());
    EXPECT_EQ(project.getRoot(), src->getParent());
    EXPECT_EQ(src, main->getParent());
    EXPECT_EQ(0, src->getIndex());
    EXPECT_EQ(1, res->getIndex());
    // The index counts within the item's own parent: util is the fourth item made, but the second
    // in src.
    EXPECT_EQ(1, util->getIndex());
    EXPECT_EQ(1, src->indexOf(util));
    // res hangs below the root, not below src, so the search finds nothing. A null pointer gives
    // the same -1.
    EXPECT_EQ(-1, src->indexOf(res));
    EXPECT_EQ(-1, src->indexOf(nullptr));
    EXPECT_EQ(0, project.getRoot()->getIndex());
}

TEST(ProjectTree, RemovingAFolderDeletesItsSubtreeAndIndexOfStaysReliable) {
    Project project("/p");
    Folder* a = new Folder(project.getRoot(), "a");
    Folder* deep = new Folder(a, "deep");
    new Sourcefile("a/deep/x.c", deep);
    new Sourcefile("a/y.c", a);
    Folder* b = new Folder(project.getRoot(), "b");
    Folder* c = new Folder(project.getRoot(), "c");

    project.getRoot()->removeChild(0); // the sanitizer build checks that the subtree is freed
    ASSERT_EQ(2, project.getRoot()->getChildren().size());
    EXPECT_EQ(b, project.getRoot()->getChildren()[0]);
    // indexOf() searches the present list, whereas getIndex() repeats a stored number: b is found
    // at 0 but still reports 1.
    EXPECT_EQ(0, project.getRoot()->indexOf(b));
    EXPECT_EQ(1, project.getRoot()->indexOf(c));
    EXPECT_EQ(1, b->getIndex()) << "the index recorded when it was added";
    EXPECT_EQ(2, c->getIndex());

    // Two children are left, so 2 is the first index out of range. Such an index leaves the list
    // as it was.
    project.getRoot()->removeChild(2);
    project.getRoot()->removeChild(-1);
    EXPECT_EQ(2, project.getRoot()->getChildren().size());
}

TEST(Sourcefile, NameIsTheFileNameAndSetNameChangesOnlyThePath) {
    Project project("/p");
    Sourcefile* file = new Sourcefile(".\\src\\main.c", project.getRoot());
    EXPECT_EQ("main.c", text(file->getName()));
    EXPECT_EQ(".\\src\\main.c", text(file->getPath()));

    file->setName("./src/renamed.c");
    EXPECT_EQ("./src/renamed.c", text(file->getPath()));
    EXPECT_EQ("main.c", text(file->getName()));
    EXPECT_EQ("main.c", text(file->getFileName()));

    Folder* folder = new Folder(project.getRoot(), "src");
    // For a folder the same call does change the name.
    folder->setName("sources");
    EXPECT_EQ("sources", text(folder->getName()));
}

TEST(Sourcefile, NameIsThePathsLastPieceOrWhatTheFolderRulesMakeOfDotAndDotDot) {
    Project project("/p");
    // Both slashes separate pieces, even mixed in one path: a/b\c.s gives c.s. After a final slash
    // the last piece is empty, and so is the name.
    const std::pair<const char*, const char*> plain[] = {
        {"main.c", "main.c"}, {".\\src\\x.cpp", "x.cpp"}, {"a/b\\c.s", "c.s"}, {"dir/", ""}};
    for (const auto& [path, name] : plain)
        EXPECT_EQ(name, text((new Sourcefile(path, project.getRoot()))->getName())) << path;
    // "." and ".." name a folder relative to the current one: the name is the one the path
    // functions give when the item is made, and stays when the path changes.
    for (const char* path : {"src/..", "."}) {
        // Computed rather than written down, because the answer depends on the directory the test
        // runs in.
        const std::string expected = text(VLUtil::getFileName(path));
        Sourcefile* file = new Sourcefile(path, project.getRoot());
        EXPECT_EQ(expected, text(file->getName())) << path;
        file->setName("other.c");
        EXPECT_EQ(expected, text(file->getFileName())) << path;
    }
}

TEST(Sourcefile, LocationJoinsTheProjectFolderWithForwardSlashes) {
    Project project("/home/dev/demo");
    Sourcefile* file = new Sourcefile(".\\src\\main.c", project.getRoot());
    // The leading dot survives the join; only the slashes are turned, so .\src\main.c becomes
    // ./src/main.c behind the directory.
    EXPECT_EQ("/home/dev/demo/./src/main.c", text(file->getLocation(project.getDirectory())));
}

TEST(Sourcefile, ExtensionIsTheSecondPieceBetweenDots) {
    // The file name is split at its dots and the second piece taken: x.tar.gz gives tar, and
    // .hidden has an empty first piece, so hidden is the second. Dots in folder names do not
    // count, as dir.d/plain shows.
    const std::pair<const char*, const char*> cases[] = {
        {"main.cpp", "cpp"},
        {"a.b.c", "b"},
        {"Makefile", ""},
        {"src\\x.tar.gz", "tar"},
        {".hidden", "hidden"},
        {"dir.d/plain", ""},
    };
    for (const auto& [path, expected] : cases) {
        Project project("/p");
        Sourcefile* file = new Sourcefile(path, project.getRoot());
        String extension;
        TestSupport::captureStdout([&] { extension = file->getExtension(); });
        EXPECT_EQ(expected, text(extension)) << path;
    }
}

TEST(FileType, ClassifiesByTheTextAfterTheLastDotInAnyCase) {
    // The C and C++ endings give 1, lst 2, s and asm 3, and the other names here 0. The dot has to
    // be in the file name itself: neither c alone nor dir.c/readme counts as 1.
    const std::pair<const char*, int> cases[] = {
        {"main.c", 1},
        {"x.CPP", 1},
        {"a.cxx", 1},
        {"a.Cc", 1},
        {"res.lst", 2},
        {"RES.LST", 2},
        {"boot.s", 3},
        {"boot.ASM", 3},
        {"notes.txt", 0},
        {"c", 0},
        {"a.c.txt", 0},
        {"archive.tar.c", 1},
        {"dir.c/readme", 0},
        {".\\src\\m.c", 1},
        {"trailing.", 0},
        {"", 0},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(expected, Brenn::getFileType(path)) << path;
    // The five bytes are a, dot, c, zero and x, so the ending is three bytes long and matches
    // nothing. Cutting the name at the zero byte would give 1.
    EXPECT_EQ(0, Brenn::getFileType(String("a.c\0x", 5))) << "a zero byte inside the name";
}

} // namespace
