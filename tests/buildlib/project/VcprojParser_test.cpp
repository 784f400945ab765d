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
    TestSupport::TempDir dir;

    std::unique_ptr<Project>
    import(const std::string& bytes, bool* stopped = nullptr, std::string* output = nullptr) {
        std::string path = dir.write("game/Game.vcproj", bytes);
        std::unique_ptr<Project> project;
        std::string printed = captureStdout([&] {
            VcprojParser parser(path.c_str());
            parser.parseFile(path.c_str());
            if (stopped != nullptr)
                *stopped = parser.isStopped();
            project.reset(parser.takeProject());
        });
        if (output != nullptr)
            *output = printed;
        return project;
    }

    static std::string property(Project& project, const char* name) {
        return text(project.getProperty(name));
    }
};

// The per-file compiler setting of main.c comes last in the file but is not the project's.
TEST_F(Vcproj, ImportsTreeAndTheLastConfigurationsSettings) {
    bool stopped = true;
    std::unique_ptr<Project> project = import(kGame, &stopped);
    ASSERT_NE(nullptr, project);
    EXPECT_FALSE(stopped);
    EXPECT_EQ("Game", text(project->getName()));
    EXPECT_EQ(dir.path() + "/game/", text(project->getDirectory()));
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
    EXPECT_EQ(".\\include;\"$(KitDir)\\include\"",
              property(*project, "additionalIncludeDirectories"));
    EXPECT_EQ("engine.lib sound.lib", property(*project, "additionalDependencies"));
    EXPECT_EQ("..\\lib;$(KitDir)\\lib", property(*project, "additionalLibraryDirectories"));
    EXPECT_EQ("240", property(*project, "screenWidth")) << "the defaults of a new project";
}

TEST_F(Vcproj, ToolRules) {
    struct Case {
        const char* what;
        std::string tools;
        std::vector<std::pair<const char*, const char*>> expected;
    };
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
        std::unique_ptr<Project> project =
            import("<VisualStudioProject Version='8,00' Name='Engine'><Configurations>"
                   "<Configuration>" +
                   c.tools + "</Configuration></Configurations></VisualStudioProject>");
        ASSERT_NE(nullptr, project);
        for (const auto& [name, value] : c.expected) {
            const String* found = project->getProperties().find(name);
            ASSERT_NE(nullptr, found) << name;
            EXPECT_EQ(value, text(*found)) << name;
        }
        if (std::string(c.what).find("other tools") == 0) {
            EXPECT_EQ(nullptr, project->getProperties().find("outputPath"));
        }
    }
}

TEST_F(Vcproj, OtherVersionsAndNonProjectsGiveNothing) {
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
    EXPECT_EQ(nullptr, import("<Files><File RelativePath='a.c'/></Files>", &stopped));
    EXPECT_FALSE(stopped);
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
    EXPECT_EQ("F src\n  S a.c\n  S b.c\n", treeOf(*project));
    EXPECT_EQ("lib", property(*project, "configType"));
    EXPECT_NE(std::string::npos, output.find(":7:  mismatched tag"));

    std::string path = dir.write("Cut.vcproj", broken);
    Virtanel::XML::ReadResult read;
    captureStdout([&] { project.reset(importVcproj(path.c_str(), &read)); });
    EXPECT_EQ(nullptr, project);
    EXPECT_EQ(read.kind, Virtanel::XML::ReadResult::Malformed);
    EXPECT_EQ(read.line, 7u);
}

TEST_F(Vcproj, AnImportedProjectSavesAndOpensAsAProjectFile) {
    std::unique_ptr<Project> imported = import(kGame);
    ASSERT_NE(nullptr, imported);
    dir.write("game/src/main.c", "int main(void) { return 0; }\n");
    std::string main =
        text(static_cast<const Sourcefile*>(imported->getRoot()->getChildren()[0]->getChildren()[0])
                 ->getLocation(imported->getDirectory()));
    EXPECT_EQ("int main(void) { return 0; }\n", TestSupport::readFile(main));

    std::string path = dir.write("game/Game.vlp", text(imported->toXml()));
    std::unique_ptr<Project> reopened;
    captureStdout([&] {
        ProjectParser parser(path.c_str());
        reopened.reset(parser.takeProject());
    });
    ASSERT_NE(nullptr, reopened);
    EXPECT_EQ(treeOf(*imported), treeOf(*reopened));
    EXPECT_EQ(text(imported->toXml()), text(reopened->toXml()));
    EXPECT_EQ(".\\include;\"$(KitDir)\\include\"",
              text(reopened->getProperty("additionalIncludeDirectories")));
}

TEST_F(Vcproj, ImportFunctionReadsTheFile) {
    std::string path = dir.write("Engine.vcproj",
                                 "<VisualStudioProject Version='8.00' "
                                 "Name='Engine'><Tool Name='VCLibrarianTool'/>"
                                 "</VisualStudioProject>");
    std::unique_ptr<Project> project;
    captureStdout([&] { project.reset(importVcproj(path.c_str())); });
    ASSERT_NE(nullptr, project);
    EXPECT_EQ("Engine.lib", property(*project, "outputPath"));
    captureStdout([&] { project.reset(importVcproj(dir.file("missing.vcproj").c_str())); });
    EXPECT_EQ(nullptr, project);
}

} // namespace
