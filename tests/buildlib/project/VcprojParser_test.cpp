/*
 * Exercises the import of Visual C++ project files, from XML bytes on disk to a finished Project.
 * The cases write their input into a temporary directory and then go one of two ways. import()
 * drives VcprojParser directly and shows even what a broken file left behind, while importFile()
 * and the direct calls of importVcproj() show what a caller of the import receives. Both hand over
 * a raw pointer that the caller owns, so it goes into a unique_ptr at once. The tree is compared
 * as the text treeOf() makes, the settings through the property table, and printed messages are
 * captured because some cases check them too.
 */
#include "project/ProjectParser.h"
#include "project/VcprojParser.h"

#include "ChildProcess.h"
#include "TempDir.h"
#include "TreeText.h"

#include <gtest/gtest.h>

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

// Lets the raw strings here use plain line ends while the parser meets those Visual C++ writes: a
// line feed becomes CR LF. Input that already has CR LF would get a second carriage return, so it
// must come with line feeds alone.
std::string withCrLf(const std::string& lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// As Visual C++ 2005 writes it: Windows-1252, CR LF, a Debug and a Release configuration,
// per-file configurations, nested filters and a file outside every filter.
const std::string kGame = withCrLf(R"VC(<?xml version="1.0" encoding="Windows-1252"?>
<VisualStudioProject
	ProjectType="Visual C++"
	Version="8.00"
	Name="Game"
	ProjectGUID="{8F3C2E1A-0000-4000-8000-000000000001}"
	Keyword="Win32Proj"
	>
	<Platforms>
		<Platform Name="Win32"/>
	</Platforms>
	<Configurations>
		<Configuration Name="Debug|Win32" OutputDirectory="$(SolutionDir)$(ConfigurationName)">
			<Tool Name="VCPreBuildEventTool"/>
			<Tool
				Name="VCCLCompilerTool"
				Optimization="0"
				AdditionalIncludeDirectories="..\debug\include"
				PreprocessorDefinitions="WIN32;_DEBUG"
			/>
			<Tool
				Name="VCLinkerTool"
				AdditionalDependencies="debuglib.lib"
				AdditionalLibraryDirectories="..\debug\lib"
			/>
		</Configuration>
		<Configuration Name="Release|Win32">
			<Tool
				Name="VCCLCompilerTool"
				AdditionalIncludeDirectories=".\include;&quot;$(KitDir)\include&quot;"
			/>
			<Tool
				Name="VCLinkerTool"
				AdditionalDependencies="engine.lib sound.lib"
				AdditionalLibraryDirectories="..\lib;$(KitDir)\lib"
			/>
		</Configuration>
	</Configurations>
	<Files>
		<Filter Name="Source Files" Filter="cpp;c">
			<File RelativePath=".\src\main.c">
				<FileConfiguration Name="Debug|Win32">
					<Tool Name="VCCLCompilerTool" AdditionalIncludeDirectories=".\only\main"/>
				</FileConfiguration>
			</File>
			<Filter Name="Donn)VC"
                                   "\xE9"
                                   R"VC(es">
				<File RelativePath=".\src\data\levels.cpp"/>
			</Filter>
			<File RelativePath=".\src\game.cpp"/>
		</Filter>
		<Filter Name="Resources">
			<File RelativePath=".\res\game.lst"/>
		</Filter>
		<File RelativePath=".\ReadMe.txt"/>
	</Files>
	<Globals/>
</VisualStudioProject>
)VC");

class Vcproj : public testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so no two tests share this object.
    // Loops inside one test do share it and write over the same file in every round.
    TestSupport::TempDir dir;

    // Runs the parser without what importVcproj() adds, so a file with an XML error still gives
    // the project built up to that point. Both pointers are optional: stopped receives whether the
    // parser gave up by itself, output what it printed.
    std::unique_ptr<Project>
    import(const std::string& bytes, bool* stopped = nullptr, std::string* output = nullptr) {
        std::string path = dir.write("game/Game.vcproj", bytes);
        std::unique_ptr<Project> project;
        std::string printed = captureStdout([&] {
            VcprojParser parser(path.c_str());
            parser.read(path.c_str());
            if (stopped != nullptr)
                *stopped = parser.isStopped();
            // The parser exists only inside this lambda, so its state is read and the project
            // taken out of it before it is destroyed.
            project.reset(parser.takeProject());
        });
        if (output != nullptr)
            *output = printed;
        return project;
    }

    // importVcproj() on `bytes` written to dir.file(name), as the project manager imports.
    std::unique_ptr<Project> importFile(const std::string& name,
                                        const std::string& bytes,
                                        Virtanel::XML::ReadResult* read,
                                        std::string* output,
                                        VLUtil::Vector<String>* missing = nullptr) {
        // read may be null, as one test passes it, and so may missing, which collects the sources
        // not found on disk. output is assigned without a check and must point to a string.
        std::string path = dir.write(name, bytes);
        std::unique_ptr<Project> project;
        *output = captureStdout([&] { project.reset(importVcproj(path.c_str(), read, missing)); });
        return project;
    }

    // getProperty() adds a name it does not find, so the result cannot tell an absent property
    // from an empty one. Tests that need the difference use find() on the table.
    static std::string property(Project& project, const char* name) {
        return text(project.getProperty(name));
    }
};

// The per-file compiler setting of main.c comes last in the file but is not the project's.
TEST_F(Vcproj, ImportsTreeAndTheLastConfigurationsSettings) {
    // Starts with the opposite of the expected answer, so the check below also fails if the flag
    // is not written.
    bool stopped = true;
    std::unique_ptr<Project> project = import(kGame, &stopped);
    ASSERT_NE(nullptr, project);
    EXPECT_FALSE(stopped);
    EXPECT_EQ("Game", text(project->getName()));
    EXPECT_EQ(dir.path() + "/game/", text(project->getDirectory()));
    // Files and filters stand in the order of the XML, with ReadMe.txt, which is outside every
    // filter, at the root. The single Windows-1252 byte E9 arrives as the two UTF-8 bytes C3 A9.
    // The literal is broken behind them because the hex escape would otherwise swallow the e that
    // follows.
    EXPECT_EQ("F Source Files\n"
              "  S .\\src\\main.c\n"
              "  F Donn\xC3\xA9"
              "es\n"
              "    S .\\src\\data\\levels.cpp\n"
              "  S .\\src\\game.cpp\n"
              "F Resources\n"
              "  S .\\res\\game.lst\n"
              "S .\\ReadMe.txt\n",
              treeOf(*project));
    EXPECT_EQ("app", property(*project, "configType"));
    // Release comes after Debug and replaces its list instead of adding to it, so ..\debug\include
    // is gone. The &quot; of the XML has become a plain quote, and $(KitDir) stays unexpanded.
    EXPECT_EQ(".\\include;\"$(KitDir)\\include\"",
              property(*project, "additionalIncludeDirectories"));
    EXPECT_EQ("engine.lib sound.lib", property(*project, "additionalDependencies"));
    EXPECT_EQ("..\\lib;$(KitDir)\\lib", property(*project, "additionalLibraryDirectories"));
    EXPECT_EQ("240", property(*project, "screenWidth")) << "the defaults of a new project";
}

TEST_F(Vcproj, ToolRules) {
    // expected names just the properties a case is about; others may hold anything without failing
    // it.
    struct Case {
        const char* what;
        std::string tools;
        std::vector<std::pair<const char*, const char*>> expected;
    };
    // The tools act one after another on the same project. After a librarian, the linker turns
    // configType back to app but leaves outputPath at Engine.lib, and its absent attributes are
    // stored as empty values. The compiler tool differs: without the include attribute the old
    // list a;b stays, while an empty attribute clears it. The librarian's own OutputFile, x.lib,
    // is not used; the output is named after the project.
    const Case cases[] = {
        {"a library is named after the project",
         "<Tool Name='VCLibrarianTool' OutputFile='x.lib'/>",
         {{"configType", "lib"}, {"outputPath", "Engine.lib"}, {"deadCodeElim", "false"}}},
        {"a linker after the librarian makes it an application again",
         "<Tool Name='VCLibrarianTool'/><Tool Name='VCLinkerTool'/>",
         {{"configType", "app"},
          {"outputPath", "Engine.lib"},
          {"additionalDependencies", ""},
          {"additionalLibraryDirectories", ""}}},
        {"a compiler without include folders changes nothing",
         "<Tool Name='VCCLCompilerTool' AdditionalIncludeDirectories='a;b'/>"
         "<Tool Name='VCCLCompilerTool'/>",
         {{"additionalIncludeDirectories", "a;b"}}},
        {"an empty include list is still a value",
         "<Tool Name='VCCLCompilerTool' AdditionalIncludeDirectories='a'/>"
         "<Tool Name='VCCLCompilerTool' AdditionalIncludeDirectories=''/>",
         {{"additionalIncludeDirectories", ""}}},
        {"other tools and names in another case are ignored",
         "<Tool Name='VCMIDLTool'/><Tool Name='vclinkertool'/><tool Name='VCLibrarianTool'/>",
         {{"configType", "app"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The version is written with a comma here, 8,00, and is accepted like 8.00.
        std::unique_ptr<Project> project =
            import("<VisualStudioProject Version='8,00' Name='Engine'><Configurations>"
                   "<Configuration>" +
                   c.tools + "</Configuration></Configurations></VisualStudioProject>");
        ASSERT_NE(nullptr, project);
        for (const auto& [name, value] : c.expected) {
            // find() leaves the table alone and gives null for an absent name, so a property that
            // was not set cannot pass for an empty one.
            const String* found = project->getProperties().find(name);
            ASSERT_NE(nullptr, found) << name;
            EXPECT_EQ(value, text(*found)) << name;
        }
        // The lower-case tool element in this case names the librarian. Had it counted, outputPath
        // would hold Engine.lib.
        if (std::string(c.what).find("other tools") == 0) {
            EXPECT_EQ(nullptr, project->getProperties().find("outputPath"));
        }
    }
}

TEST_F(Vcproj, OtherVersionsAndNonProjectsGiveNothing) {
    // In the last case A alone would be accepted, but the 7.10 element after it makes the result
    // null, and C, of the right version again, does not bring a project back.
    const std::pair<const char*, std::string> cases[] = {
        {"version 7.10",
         "<VisualStudioProject Version='7.10' Name='Old'><Files><File RelativePath='a.c'/>"
         "</Files></VisualStudioProject>"},
        {"version 9.00", "<VisualStudioProject Version='9.00' Name='New'/>"},
        {"no version", "<VisualStudioProject Name='None'/>"},
        {"a later project element of another version",
         "<Doc><VisualStudioProject Version='8.00' Name='A'/>"
         "<VisualStudioProject Version='7.10' Name='B'/>"
         "<VisualStudioProject Version='8.00' Name='C'/></Doc>"},
    };
    for (const auto& [what, bytes] : cases) {
        bool stopped = false;
        EXPECT_EQ(nullptr, import(bytes, &stopped)) << what;
        EXPECT_TRUE(stopped) << what;
    }
    bool stopped = true;
    // Without a VisualStudioProject element there is no version to refuse. The parser reaches the
    // end without stopping, yet has no project to give.
    EXPECT_EQ(nullptr, import("<Files><File RelativePath='a.c'/></Files>", &stopped));
    EXPECT_FALSE(stopped);
    // An empty file ends in null as well; whether the parser counts as stopped is left unchecked
    // here.
    EXPECT_EQ(nullptr, import("", &stopped));
}

// The parser keeps what came before an XML error; the import, as every reader of a project,
// takes none of it.
TEST_F(Vcproj, ABrokenFileIsNotImportedThoughTheParserKeptWhatCameBefore) {
    const std::string broken =
        "<VisualStudioProject Version='8.00' Name='Cut'>\n<Tool Name='VCLibrarianTool'/>"
        "<Files>\n<Filter Name='src'>\n<File RelativePath='a.c'/>\n"
        "<File RelativePath='b.c'>\n\n</Filter>";
    std::string output;
    std::unique_ptr<Project> project = import(broken, nullptr, &output);
    ASSERT_NE(nullptr, project);
    // b.c is in the tree although its element was not closed, so an item joins its parent at the
    // start tag.
    EXPECT_EQ("F src\n  S a.c\n  S b.c\n", treeOf(*project));
    EXPECT_EQ("lib", property(*project, "configType"));
    EXPECT_NE(std::string::npos, output.find(":7:  mismatched tag"));

    std::string path = dir.write("Cut.vcproj", broken);
    Virtanel::XML::ReadResult read;
    // project still holds what the parser gave, so the null checked next can only come from the
    // import.
    captureStdout([&] { project.reset(importVcproj(path.c_str(), &read)); });
    EXPECT_EQ(nullptr, project);
    EXPECT_EQ(read.kind, Virtanel::XML::ReadResult::Malformed);
    EXPECT_EQ(read.line, 7u);
}

TEST_F(Vcproj, AnImportedProjectSavesAndOpensAsAProjectFile) {
    std::unique_ptr<Project> imported = import(kGame);
    ASSERT_NE(nullptr, imported);
    // The file has to exist under the name the project records, .\src\main.c, for the check below
    // to read it back.
    dir.write("game/src/main.c", "int main(void) { return 0; }\n");
    // main.c is the first child of the first filter. The static cast relies on that position,
    // since nothing checks the item's type here.
    std::string main =
        text(static_cast<const Sourcefile*>(imported->getRoot()->getChildren()[0]->getChildren()[0])
                 ->getLocation(imported->getDirectory()));
    // Getting the written text back shows that the stored backslash path, joined to the project's
    // directory, names a file that can be opened on this system.
    EXPECT_EQ("int main(void) { return 0; }\n", TestSupport::readFile(main));

    // Saved beside the imported file, so relative paths such as .\src\main.c still lead to the
    // same sources.
    std::string path = dir.write("game/Game.vlp", text(imported->toXml()));
    std::unique_ptr<Project> reopened;
    captureStdout([&] {
        // No read() call is needed here: the constructor does the reading and takeProject()
        // follows directly, whereas import() calls read() on its VcprojParser.
        ProjectParser parser(path.c_str());
        reopened.reset(parser.takeProject());
    });
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(treeOf(*imported), treeOf(*reopened));
    // Saving the reopened project must give the same text again, which also covers what the tree
    // does not show. The value checked next contains quotes, which have to survive both the
    // writing and the reading.
    EXPECT_EQ(text(imported->toXml()), text(reopened->toXml()));
    EXPECT_EQ(".\\include;\"$(KitDir)\\include\"",
              text(reopened->getProperty("additionalIncludeDirectories")));
}

TEST_F(Vcproj, ImportFunctionReadsTheFile) {
    // The tool stands directly below the project, with no Configurations around it, and still
    // takes effect.
    std::string path = dir.write("Engine.vcproj",
                                 "<VisualStudioProject Version='8.00' "
                                 "Name='Engine'><Tool Name='VCLibrarianTool'/>"
                                 "</VisualStudioProject>");
    std::unique_ptr<Project> project;
    captureStdout([&] { project.reset(importVcproj(path.c_str())); });
    ASSERT_NE(nullptr, project);
    EXPECT_EQ("Engine.lib", property(*project, "outputPath"));
    // project still holds Engine at this point, so a null afterwards shows that a file which does
    // not exist gives no project.
    captureStdout([&] { project.reset(importVcproj(dir.file("missing.vcproj").c_str())); });
    EXPECT_EQ(nullptr, project);
}

// Visual C++ writes a project in the machine's code page and declares it; the names arrive as
// UTF-8 whatever the code page, and a pure-ASCII file declaring one is read as well.
TEST_F(Vcproj, FilesInACodePageAreReadAsUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        // For the last case this points into manyTree, so that string must stay unchanged and
        // alive while the table is in use.
        const char* tree;
    };
    // The name and the files are pasted in as they are, so callers must pass bytes already in the
    // declared code page.
    auto project = [](const char* encoding, const std::string& name, const std::string& files) {
        return withCrLf(std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                        "\"?>\n<VisualStudioProject Version=\"8.00\" Name=\"" + name +
                        "\">\n<Files>\n" + files + "</Files>\n</VisualStudioProject>\n");
    };
    // Several times iconv's piece of output: nothing is lost where the pieces meet.
    std::string manyFiles, manyTree;
    // The seven letters of each name take 7 bytes in windows-1251 and 14 in UTF-8. The running
    // number makes every name different, so a stretch lost, repeated or swapped during conversion
    // shows in the tree.
    for (int i = 0; i < 600; ++i) {
        manyFiles +=
            "<File RelativePath=\"\xE3\xEB\xE0\xE2\xED\xE0\xFF" + std::to_string(i) + ".c\"/>\n";
        manyTree += "S \xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xB0\xD1\x8F" +
                    std::to_string(i) + ".c\n";
    }
    // In gb2312 a Chinese character takes two bytes: the name D3 CE CF B7 is two characters, which
    // come out as six bytes of UTF-8. The ASCII case declares its encoding in capitals, so the
    // lookup must accept either case.
    const Case cases[] = {
        {"windows-1251 with Cyrillic names",
         project("windows-1251",
                 "\xC8\xE3\xF0\xE0",
                 "<Filter Name=\"\xC8\xF1\xF5\xEE\xE4\xED\xFB\xE5 \xF4\xE0\xE9\xEB\xFB\">\n"
                 "<File RelativePath=\".\\\xE3\xEB\xE0\xE2\xED\xE0\xFF.cpp\"/>\n</Filter>\n"),
         "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0",
         "F \xD0\x98\xD1\x81\xD1\x85\xD0\xBE\xD0\xB4\xD0\xBD\xD1\x8B\xD0\xB5 "
         "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD1\x8B\n"
         "  S .\\\xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xB0\xD1\x8F.cpp\n"},
        {"gb2312 with Chinese names",
         project("gb2312",
                 "\xD3\xCE\xCF\xB7",
                 "<Filter Name=\"\xD4\xB4\xCE\xC4\xBC\xFE\">\n"
                 "<File RelativePath=\"\xD6\xF7\xB3\xCC\xD0\xF2.cpp\"/>\n</Filter>\n"),
         "\xE6\xB8\xB8\xE6\x88\x8F",
         "F \xE6\xBA\x90\xE6\x96\x87\xE4\xBB\xB6\n"
         "  S \xE4\xB8\xBB\xE7\xA8\x8B\xE5\xBA\x8F.cpp\n"},
        {"pure ASCII declared windows-1251, the name in upper case",
         project("WINDOWS-1251", "Plain", "<File RelativePath=\"main.c\"/>\n"),
         "Plain",
         "S main.c\n"},
        {"600 Cyrillic file names",
         project("windows-1251", "Many", manyFiles),
         "Many",
         manyTree.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Virtanel::XML::ReadResult read;
        std::string output;
        std::unique_ptr<Project> imported =
            importFile("coded/Project.vcproj", c.bytes, &read, &output);
        ASSERT_NE(nullptr, imported) << output;
        EXPECT_TRUE(read.isWhole());
        EXPECT_EQ(c.name, text(imported->getName()));
        EXPECT_EQ(c.tree, treeOf(*imported));
    }
}

TEST_F(Vcproj, AnEncodingNobodyKnowsOrBytesThatAreNoTextInItGiveNoProject) {
    struct Case {
        const char* what;
        std::string bytes;
        // Counted from 1 in the file as written to disk.
        unsigned long line;
        const char* reason;
    };
    const Case cases[] = {
        {"an encoding iconv does not know either",
         "<?xml version=\"1.0\" encoding=\"x-no-such-page\"?>\n"
         "<VisualStudioProject Version=\"8.00\" Name=\"A\"/>\n",
         1,
         "unknown encoding"},
        {"a byte that starts no gb2312 character, on line 3",
         "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<VisualStudioProject Version=\"8.00\" "
         "Name=\"A\">\n<File RelativePath=\"\xFF\xFF.c\"/>\n</VisualStudioProject>\n",
         3,
         "not valid gb2312 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Virtanel::XML::ReadResult read;
        std::string output;
        std::unique_ptr<Project> imported = importFile("Bad.vcproj", c.bytes, &read, &output);
        EXPECT_EQ(nullptr, imported);
        EXPECT_EQ(Virtanel::XML::ReadResult::Malformed, read.kind);
        EXPECT_EQ(c.line, read.line);
        EXPECT_EQ(c.reason, text(read.reason));
        // The message starts with path, line and two blanks, as in Bad.vcproj:3:, which is the
        // form the parser's own syntax errors have.
        EXPECT_NE(std::string::npos,
                  output.find(dir.file("Bad.vcproj") + ":" + std::to_string(c.line) + ":  "))
            << output;
    }
}

// Converted, pairs of zero bytes read as UTF-16 become one byte each, so the declaration no
// longer stands where it was found (the fuzzer's input; it ended the process).
TEST_F(Vcproj, ADeclarationTheConversionMovesGivesNoProject) {
    std::string bytes = "<?xml vmrso";
    // Eleven bytes come before, an odd number, so read as UTF-16 the first zero pairs with the o.
    // The other 108 make 54 pairs, which shrink to 54 bytes, and the encoding name behind them
    // lands elsewhere.
    bytes += std::string(109, '\0');
    bytes += "n=\"1.1\" encoding=\"UTF-16LE";
    // The length is given because a string made from the bare literal would end at its first zero
    // byte: 7 + 5 + 5 + 3 = 20. The literal is broken before 52 so that the digits are not read as
    // part of the hex escape.
    bytes += std::string("\x01\x00\x00\x00\x00\x00\x00" "52\"?>\x00\x00\x0e\x00\x00" "fie", 20);
    Virtanel::XML::ReadResult read;
    std::string output;
    std::unique_ptr<Project> imported = importFile("Moved.vcproj", bytes, &read, &output);
    EXPECT_EQ(nullptr, imported);
    // Just the outcome is fixed: no project and an incomplete read. Neither the kind of failure
    // nor its line is checked.
    EXPECT_FALSE(read.isWhole());
}

// Windows ignores letter case, so real projects name files in another case than the disk's.
TEST_F(Vcproj, SourcesAreStoredAsSpelledOnDiskAndThoseFoundInNoCaseAreListed) {
    // The disk's spelling has to be in place before the import looks the sources up. Empty files
    // will do, since names are all that is compared; shared lies beside game so that one path has
    // to climb out through the parent folder.
    dir.write("game/Src/GUI/CGUICheckBox.cpp", "");
    dir.write("game/Src/main.c", "");
    dir.write("shared/util.c", "");
    dir.write("game/readme.TXT", "");
    // The first four exist on disk, three of them in another case, in folder names as well as file
    // names. The last three cannot be found: a path with a drive letter, a file that is not there,
    // and one that treats main.c as a folder.
    const std::string bytes = "<VisualStudioProject Version=\"8.00\" Name=\"Game\"><Files>\n"
                              "<File RelativePath=\".\\src\\gui\\CGUICheckbox.cpp\"/>\n"
                              "<File RelativePath=\".\\Src\\main.c\"/>\n"
                              "<File RelativePath=\"..\\Shared\\UTIL.C\"/>\n"
                              "<File RelativePath=\"README.txt\"/>\n"
                              "<File RelativePath=\"G:\\engine\\src\\sound.cpp\"/>\n"
                              "<File RelativePath=\".\\src\\gone.c\"/>\n"
                              "<File RelativePath=\".\\src\\main.c\\x.c\"/>\n"
                              "</Files></VisualStudioProject>\n";
    VLUtil::Vector<String> missing;
    std::string output;
    std::unique_ptr<Project> imported =
        importFile("game/Game.vcproj", bytes, nullptr, &output, &missing);
    ASSERT_NE(nullptr, imported);
    // A source that is found takes the disk's spelling but keeps its backslashes and leading dot.
    // One that is not found stays exactly as written, even where part of it exists: .\src\gone.c
    // does not become .\Src\gone.c.
    EXPECT_EQ("S .\\Src\\GUI\\CGUICheckBox.cpp\n"
              "S .\\Src\\main.c\n"
              "S ..\\shared\\util.c\n"
              "S readme.TXT\n"
              "S G:\\engine\\src\\sound.cpp\n"
              "S .\\src\\gone.c\n"
              "S .\\src\\main.c\\x.c\n",
              treeOf(*imported));
    EXPECT_EQ("CGUICheckBox.cpp", text(imported->getRoot()->getChildren()[0]->getName()))
        << "the name shown is the file's too";
    // Copied into a standard vector so that one comparison covers content and order. The missing
    // sources are listed in the order of the project file, and they remain in the tree as well.
    std::vector<std::string> listed;
    for (int32_t i = 0; i < missing.size(); ++i)
        listed.push_back(text(missing[i]));
    EXPECT_EQ((std::vector<std::string>{
                  "G:\\engine\\src\\sound.cpp", ".\\src\\gone.c", ".\\src\\main.c\\x.c"}),
              listed);
}

} // namespace
