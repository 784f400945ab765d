/*
 * Checks the round trip of the kit's configuration: reading an XML file into a Config, filling the
 * gaps with defaults, saving it again, and turning it into editor command lines and build
 * settings. The tests write a file into a temporary folder, load it through ConfigParser, and
 * compare fields or the whole toXml() text with what is expected. The defaults are built from
 * VELORADIR, so the fixtures set that variable before each test. The environment belongs to the
 * whole process, so the tests of jobs and launcher unset their variables before they start and
 * again when they are done.
 */
#include "config/CommandExecutor.h"
#include "config/Config.h"
#include "config/ConfigParser.h"
#include "platform/Process.h"
#include "xml/XMLEscape.h"
#include "xml/XMLParser.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TestSupport::TempDir;

// Sets VELORADIR before each test, since the default directories and the editor's path are built
// from it: /opt/kit gives /opt/kit/include and /opt/kit/lib/pipe. No such folder has to exist,
// because the tests that use this fixture directly compare text and start no editor.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("VELORADIR", "/opt/kit", 1); }

    // takeConfig() gives up a raw pointer, which goes straight into the unique_ptr; the parser is
    // a temporary and is gone at the end of that statement. What it prints is captured and
    // dropped. A test that also needs readResult() has to build the parser itself.
    std::unique_ptr<Config> load(const std::string& path) {
        std::unique_ptr<Config> config;
        TestSupport::captureStdout(
            [&] { config.reset(Brenn::ConfigParser(path.c_str()).takeConfig()); });
        return config;
    }

    // Copies into standard strings so that gtest can compare whole lists and print both sides on a
    // mismatch; order, duplicates and empty entries all count.
    static std::vector<std::string> list(const VLUtil::Vector<VLUtil::String>& strings) {
        std::vector<std::string> out;
        for (const VLUtil::String& s : strings)
            out.push_back(s.c_str());
        return out;
    }

    // Keeps the order of the associations, which matters because the first match wins when a
    // command line is looked up.
    static std::vector<std::string> extensions(const Config& config) {
        std::vector<std::string> out;
        for (const FileAssociation& type : config.fileTypes)
            out.push_back(type.extension.c_str());
        return out;
    }

    TempDir dir;
};

// The program's path is quoted inside the command because the line is later split at blanks:
// without the quotes, a kit folder with a blank in its name would fall apart into several
// arguments.
const char* const kEditor = "\"/opt/kit/bin/Notepad++/Notepad++\" -n%line %file";

TEST_F(ConfigTest, MissingFileGivesTheDefaults) {
    // dir.file() only names a path inside the temporary folder and creates nothing there, so the
    // parser finds no file.
    std::unique_ptr<Config> config = load(dir.file("config.xml"));
    ASSERT_TRUE(config);
    EXPECT_EQ(list(config->includeDirectories), std::vector<std::string>{"/opt/kit/include"});
    EXPECT_EQ(list(config->libraryDirectories), std::vector<std::string>{"/opt/kit/lib/pipe"});
    EXPECT_EQ(list(config->defaultLibraries), std::vector<std::string>{"VIZav.ovo"});
    EXPECT_EQ(config->phoneAddress, "");
    // -1 is the port when none is set. It differs from 0, which is what a value without digits
    // reads as.
    EXPECT_EQ(config->phonePort, -1);
    EXPECT_TRUE(config->autoUpdates);
    // The order is part of the check, and the indexes below rely on it: 0 is cpp, 4 is lst, and 5
    // is *profile, whose command has no %line.
    EXPECT_EQ(extensions(*config),
              (std::vector<std::string>{"cpp", "c", "h", "s", "lst", "*profile"}));
    EXPECT_EQ(config->fileTypes[0].cmdLine, kEditor);
    EXPECT_EQ(config->fileTypes[4].cmdLine, kEditor);
    EXPECT_EQ(config->fileTypes[5].cmdLine, "Notepad %file");
}

TEST_F(ConfigTest, FileWithoutConfigElementGetsTheDefaultsOfAMissingFile) {
    std::unique_ptr<Config> reference = load(dir.file("none.xml"));
    // Four ways to hold no Config element: nothing at all, a tag cut short, text that is no XML,
    // and a well-formed document with another root.
    for (const char* text : {"", "<Conf", "garbage", "<Other/>"}) {
        std::unique_ptr<Config> config = load(dir.write("config.xml", text));
        ASSERT_TRUE(config) << text;
        // Comparing the written XML covers the directories, libraries, file types, phone settings
        // and update flag in one step, so a single setting that strays from the defaults fails
        // here.
        EXPECT_EQ(config->toXml(), reference->toXml()) << text;
    }
}

// A file cut short (a crash while it was written, a full disk) holds part of the user's
// settings: none of it is taken as the configuration, and the parser says why, so that the
// defaults in its place are never saved over the file.
TEST_F(ConfigTest, AFileNotReadWholeGivesTheDefaultsAndSaysWhy) {
    using Virtanel::XML::ReadResult;
    std::unique_ptr<Config> reference = load(dir.file("none.xml"));
    struct Case {
        const char* what;
        std::string text;
        ReadResult::Kind kind;
        unsigned long line;
    };
    const std::string start = "<Config version=\"1\">\n"
                              "<Filetype extension=\"c\" cmdLine=\"mine %file\"/>\n"
                              "\t<Property name=\"IncludeDirectories\" value=\"/mine\"/>\n";
    const Case cases[] = {
        {"cut in a tag", start + "\t<Property name=\"Phone", ReadResult::Malformed, 4},
        {"cut after a tag", start, ReadResult::Malformed, 4},
        {"a wrong end tag", start + "</Conf>", ReadResult::Malformed, 4},
        {"garbage", "garbage", ReadResult::Malformed, 1},
        {"empty", "", ReadResult::Whole, 0},
    };
    for (const Case& c : cases) {
        std::string path = dir.write("config.xml", c.text);
        std::unique_ptr<Config> config;
        ReadResult read;
        TestSupport::captureStdout([&] {
            // The parser has a name here because readResult() is asked of the same object after
            // takeConfig() has given the configuration away.
            Brenn::ConfigParser parser(path.c_str());
            config.reset(parser.takeConfig());
            read = parser.readResult();
        });
        ASSERT_TRUE(config) << c.what;
        EXPECT_EQ(config->toXml(), reference->toXml()) << c.what;
        EXPECT_EQ(read.kind, c.kind) << c.what;
        EXPECT_EQ(read.line, c.line) << c.what;
    }

    // Unreadable by its shape: a folder where the file must be, a file where its folder must be.
    std::string folder = dir.file("folder.xml");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // `bin` is written as a plain file, so a path that leads through it fails with the system's
    // own text for ENOTDIR. The folder case expects a different wording, "is a folder".
    const std::string underAFile = dir.write("bin", "a file, not the kit's folder") + "/config.xml";
    for (const auto& [path, reason] : {std::pair<std::string, std::string>{folder, "is a folder"},
                                       {underAFile, "Not a directory"}}) {
        ReadResult read;
        TestSupport::captureStdout([&] { read = Brenn::ConfigParser(path.c_str()).readResult(); });
        EXPECT_EQ(read.kind, ReadResult::Unreadable) << path;
        // describe() is handed the path again and puts it before the reason, so the message reads
        // "<path>: is a folder".
        EXPECT_EQ(std::string(read.describe(path.c_str()).c_str()), path + ": " + reason);
    }
}

// A default type is added only if no type in the file has the same extension, compared without
// regard to case: the user's CPP keeps the default cpp out. Types from the file come first and
// keep their own spelling and duplicates, so h stays twice; the missing c, s, lst and *profile
// follow in default order.
TEST_F(ConfigTest, DefaultFileTypesAreAddedByUpperCaseExtension) {
    std::unique_ptr<Config> config =
        load(dir.write("config.xml",
                       "<Config version=\"1\">\n"
                       "<Filetype extension=\"CPP\" cmdLine=\"mine %file\"/>\n"
                       "<Filetype extension=\"h\" cmdLine=\"hed\"/>\n"
                       "<Filetype extension=\"h\" cmdLine=\"twice\"/>\n"
                       "</Config>"));
    EXPECT_EQ(extensions(*config),
              (std::vector<std::string>{"CPP", "h", "h", "c", "s", "lst", "*profile"}));
    // Of the two h entries the first one answers, so "twice" is never reached.
    EXPECT_EQ(Brenn::fileTypeCommandLine(*config, "a.h", 0, false), "hed");
}

// Covers the reader's tolerance: a version other than 1 is accepted, blanks before a number are
// skipped, and a property whose name differs in case is passed over. The value 9 under `phoneport`
// therefore leaves PhonePort at -1.
TEST_F(ConfigTest, PropertiesReadAsTheWriterMeantThem) {
    std::unique_ptr<Config> config =
        load(dir.write("config.xml",
                       "<Config version=\"2\">\n"
                       "\t<Property name=\"IncludeDirectories\" value=\"\"/>\n"
                       "\t<Property name=\"LibraryDirectories\" value=\"a;;b;\"/>\n"
                       "\t<Property name=\"PhonePort\" value=\"  -1\"/>\n"
                       "\t<Property name=\"phoneport\" value=\"9\"/>\n"
                       "\t<Property name=\"autoUpdates\" value=\"1\"/>\n"
                       "\t<Property name=\"PhoneAddress\" value=\"0011AABBCCDD\"/>\n"
                       "</Config>"));
    // An empty value is a list with one empty entry, not a missing property. Only a property that
    // is absent, as DefaultLibraries is here, leaves its default in place.
    EXPECT_EQ(list(config->includeDirectories), std::vector<std::string>{""});
    // Each semicolon separates two entries, even at the end or next to another one: "a;;b;" has
    // three of them and gives four entries.
    EXPECT_EQ(list(config->libraryDirectories), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(list(config->defaultLibraries), std::vector<std::string>{"VIZav.ovo"});
    EXPECT_EQ(config->phonePort, -1);
    EXPECT_TRUE(config->autoUpdates);
    EXPECT_EQ(config->phoneAddress, "0011AABBCCDD");
    // VLUtil::String::find() gives -1 when there is no match, unlike the npos of std::string. The
    // single empty entry is written back as an empty value, so it reads the same the next time.
    EXPECT_NE(config->toXml().find("\t<Property name=\"IncludeDirectories\" value=\"\"/>\n"), -1);

    struct PortCase {
        const char* value;
        int32_t port;
    };
    // The number is taken from the front of the text and the rest is dropped: "7abc" gives 7, and
    // "x", with no digits at all, gives 0 instead of the default -1.
    for (PortCase c :
         {PortCase{"12", 12}, PortCase{"7abc", 7}, PortCase{"x", 0}, PortCase{"+3", 3}}) {
        std::string text = std::string("<Config><Property name=\"PhonePort\" value=\"") + c.value +
                           "\"/></Config>";
        EXPECT_EQ(load(dir.write("port.xml", text))->phonePort, c.port) << c.value;
    }
    // An unknown word turns updates off although the default is on. "TRUE" is among them, so the
    // case of the word matters; "1" and the written form "true" read as on.
    for (const char* value : {"TRUE", "yes", "0", ""}) {
        std::string text = std::string("<Config><Property name=\"autoUpdates\" value=\"") + value +
                           "\"/></Config>";
        EXPECT_FALSE(load(dir.write("auto.xml", text))->autoUpdates) << value;
    }
}

TEST_F(ConfigTest, SaveWritesTheExactTextAndRoundTrips) {
    // A Config built directly starts with empty lists; the defaults come from the parser. That is
    // why the expected text below holds only what is added here.
    Config config;
    config.includeDirectories.add("/i1");
    config.includeDirectories.add("/i 2");
    config.libraryDirectories.add("");
    config.defaultLibraries.add("A.ovo");
    // Holds the characters that need escaping inside a double-quoted attribute, and an apostrophe,
    // which does not.
    config.fileTypes.add(FileAssociation{"c", "ed \"%file\" && echo <done> & 'x'"});
    config.fileTypes.add(FileAssociation{"*profile", "tab\there\nline"});
    config.phoneAddress = "00aa";
    config.phonePort = -1;
    config.autoUpdates = false;
    std::string path = dir.file("config.xml");
    ASSERT_TRUE(config.save(path.c_str()));
    // File types come first without indentation, then the properties after a tab, and no line feed
    // follows the end tag. The tab and the line feed in a value are written as &#9; and &#10;
    // because an XML reader turns raw ones inside an attribute into blanks.
    const std::string expected =
        "<Config version=\"1\">\n"
        "<Filetype extension=\"c\" cmdLine=\"ed &quot;%file&quot; &amp;&amp; echo &lt;done&gt; "
        "&amp; 'x'\"/>\n"
        "<Filetype extension=\"*profile\" cmdLine=\"tab&#9;here&#10;line\"/>\n"
        "\t<Property name=\"IncludeDirectories\" value=\"/i1;/i 2\"/>\n"
        "\t<Property name=\"LibraryDirectories\" value=\"\"/>\n"
        "\t<Property name=\"DefaultLibraries\" value=\"A.ovo\"/>\n"
        "\t<Property name=\"PhoneAddress\" value=\"00aa\"/>\n"
        "\t<Property name=\"PhonePort\" value=\"-1\"/>\n"
        "\t<Property name=\"autoUpdates\" value=\"false\"/>\n"
        "</Config>";
    EXPECT_EQ(TestSupport::readFile(path), expected);

    std::unique_ptr<Config> loaded = load(path);
    EXPECT_EQ(loaded->fileTypes[0].cmdLine, config.fileTypes[0].cmdLine);
    EXPECT_EQ(loaded->fileTypes[1].cmdLine, config.fileTypes[1].cmdLine);
    EXPECT_FALSE(loaded->autoUpdates);
    // Loading adds the default types that the first file lacks (cpp, h, s and lst), so this save
    // may differ from the first text. The stable state is reached here, and only the next load and
    // save must leave the bytes unchanged.
    ASSERT_TRUE(loaded->save(path.c_str()));
    std::string once = TestSupport::readFile(path);
    ASSERT_TRUE(load(path)->save(path.c_str()));
    EXPECT_EQ(TestSupport::readFile(path), once) << "an unchanged configuration changed on saving";
}

// A folder named in Latin-1 (or any bytes that are no UTF-8) names the same folder after a
// save and a read; plain text is written without the byte form, as before.
TEST_F(ConfigTest, BytesThatAreNotUtf8SurviveASave) {
    // A lone \xe9 is é in Latin-1 but an incomplete sequence in UTF-8. Each kind of text field
    // gets such bytes, because a single field written without the byte form would come back
    // changed.
    Config config;
    config.includeDirectories.add("/opt/caf\xe9/include");
    config.includeDirectories.add("/plain");
    config.libraryDirectories.add("/lib/\xff\xfe");
    config.defaultLibraries.add("V\xc9.ovo");
    // The literal is split after \xe9 because a hexadecimal escape takes every hex digit that
    // follows, and the d of "dit" is one.
    config.fileTypes.add(FileAssociation{"c\xe9",
                                         "\"/opt/\xe9"
                                         "dit\" %file"});
    config.phoneAddress = "\x80\x81";
    config.compilerLauncher = "/opt/l\xe9/ccache";
    std::string path = dir.file("config.xml");
    ASSERT_TRUE(config.save(path.c_str()));
    const std::string written = TestSupport::readFile(path);
    // `value` holds a readable UTF-8 form, in which \xe9 became \xc3\xa9, and `valueBytes` holds
    // the true bytes with %E9 for the odd one. The reader has to prefer the second, or the folder
    // would get a different name on disk. The whole list is repeated there, including the plain
    // entry.
    EXPECT_NE(written.find("value=\"/opt/caf\xc3\xa9/include;/plain\" valueBytes=\"/opt/caf%E9/"
                           "include;/plain\""),
              std::string::npos)
        << written;

    std::unique_ptr<Config> loaded = load(path);
    EXPECT_EQ(list(loaded->includeDirectories),
              (std::vector<std::string>{"/opt/caf\xe9/include", "/plain"}));
    EXPECT_EQ(list(loaded->libraryDirectories), std::vector<std::string>{"/lib/\xff\xfe"});
    EXPECT_EQ(list(loaded->defaultLibraries), std::vector<std::string>{"V\xc9.ovo"});
    ASSERT_FALSE(loaded->fileTypes.isEmpty());
    EXPECT_EQ(loaded->fileTypes[0].extension, config.fileTypes[0].extension);
    EXPECT_EQ(loaded->fileTypes[0].cmdLine, config.fileTypes[0].cmdLine);
    EXPECT_EQ(loaded->phoneAddress, config.phoneAddress);
    EXPECT_EQ(loaded->compilerLauncher, config.compilerLauncher);
    // The reader added the default file types; from then on a save changes nothing.
    ASSERT_TRUE(loaded->save(path.c_str()));
    const std::string once = TestSupport::readFile(path);
    ASSERT_TRUE(load(path)->save(path.c_str()));
    EXPECT_EQ(TestSupport::readFile(path), once);
}

TEST_F(ConfigTest, FailedSaveKeepsTheOldFile) {
    std::unique_ptr<Config> config = load(dir.file("none.xml"));
    // Some 2000 entries of 34 characters with separators make about 70,000 bytes, far above the
    // 64-byte limit set below, so the save is bound to fail part way.
    for (int i = 0; i < 2000; ++i)
        config->includeDirectories.add("/a/rather/long/include/folder/name");
    std::string path = dir.write("config.xml", "<Config version=\"1\">\n</Config>");
    // The limit holds for the whole process and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child.
    TestSupport::ChildResult child = TestSupport::runInChild([&] {
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored,
        // it lets the write fail with an error that save() can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code is turned round: 0 means that save() returned false, as it must here.
        std::exit(config->save(path.c_str()) ? 1 : 0);
    });
    EXPECT_EQ(child.exitCode, 0);
    // The old content has to be there in full, neither emptied nor partly overwritten, after the
    // failed attempt.
    EXPECT_EQ(TestSupport::readFile(path), "<Config version=\"1\">\n</Config>");
}

TEST_F(ConfigTest, CommandLineTemplates) {
    Config config;
    config.fileTypes.add(FileAssociation{"cpp", "ed -n%line %file"});
    // Never chosen: extensions match without regard to case and the first entry wins, so
    // src/Main.CPP gets the command of `cpp` above.
    config.fileTypes.add(FileAssociation{"CPP", "second"});
    config.fileTypes.add(FileAssociation{"h", "$file:$line"});
    config.fileTypes.add(FileAssociation{"s", "pct 100% and %li"});
    config.fileTypes.add(FileAssociation{"lst", "%FILE %line%"});
    config.fileTypes.add(FileAssociation{"*profile", "Notepad %file"});
    struct Case {
        const char* file;
        int32_t line;
        bool profile;
        const char* expected;
    };
    const Case cases[] = {
        {"main.cpp", 12, false, "ed -n12 main.cpp"},
        {"src/Main.CPP", -3, false, "ed -n-3 src/Main.CPP"},
        {"README", 1, false, ""},
        {"a.txt", 1, false, ""},
        {"dev.h", 5, false, "dev.h:5"},
        {"dev.h", 5, true, "Notepad dev.h"},
        {"noext", 5, true, ""},
        {"x.s", 0, false, "pct 100% and %li"},
        {"r.lst", 7, false, "%FILE 7%"},
        {"dir.d/file", 0, false, ""},
    };
    std::string printed;
    for (const Case& c : cases) {
        VLUtil::String result;
        printed += TestSupport::captureStdout(
            [&] { result = Brenn::fileTypeCommandLine(config, c.file, c.line, c.profile); });
        EXPECT_EQ(result, c.expected) << c.file;
    }
    // The variables are reported in the order in which the template names them, here line before
    // file.
    EXPECT_NE(printed.find("var: 'line'\nvar: 'file'\nreturning command line: ed -n12 main.cpp\n"),
              std::string::npos);
}

// The command line is split into arguments without a shell, so a file name must come out as
// the one argument it is, wherever the template puts it.
TEST_F(ConfigTest, FileNamesStayOneArgument) {
    Config config;
    config.fileTypes.add(FileAssociation{"c", "ed -n%line %file"});
    config.fileTypes.add(FileAssociation{"h", "ed \"%file\" --at=%line"});
    config.fileTypes.add(FileAssociation{"s", "ed --file=%file"});
    struct Case {
        const char* file;
        std::vector<std::string> arguments;
    };
    // Covers a bare %file, one already inside quotes, and one joined to an option. The names hold
    // blanks, quotes, a backslash and shell characters, none of which may split the argument or
    // vanish from it.
    const Case cases[] = {
        {"/my projects/main.c", {"ed", "-n3", "/my projects/main.c"}},
        {"/p/a \"q\" ; & $x `y`.c", {"ed", "-n3", "/p/a \"q\" ; & $x `y`.c"}},
        {"/p/x -c :!touch pwned.c", {"ed", "-n3", "/p/x -c :!touch pwned.c"}},
        {"/my projects/dev \"1\"\\.h", {"ed", "/my projects/dev \"1\"\\.h", "--at=3"}},
        {"/my projects/boot.s", {"ed", "--file=/my projects/boot.s"}},
    };
    for (const Case& c : cases) {
        VLUtil::String result;
        TestSupport::captureStdout(
            [&] { result = Brenn::fileTypeCommandLine(config, c.file, 3, false); });
        // The split arguments are compared, not the command text, so the way in which the name is
        // quoted may change as long as the splitter gives it back unchanged.
        EXPECT_EQ(Platform::splitCommandLine(result.c_str()), c.arguments) << result.c_str();
    }
}

// The kit's own editor stand-ins in a kit folder whose name holds a blank (and quotes), with
// $VL_EDITOR set to a program that writes its arguments, one a line, to a file: the default
// associations start them through the real splitter, and they get the file and line.
class EditorKitTest : public ConfigTest {
protected:
    // Replaces the base SetUp without calling it, because VELORADIR must point to the temporary
    // kit. A failed ASSERT in here keeps gtest from running the test body.
    void SetUp() override {
        const char* source = std::getenv("VL_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        kit = dir.file("my \"velora\" kit");
        for (const std::string tool : {"Notepad", "Notepad++/Notepad++"}) {
            const std::string copy =
                dir.write("my \"velora\" kit/bin/" + tool,
                          TestSupport::readFile(std::string(source) + "/kit/bin/" + tool));
            chmod(copy.c_str(), 0755);
        }
        record = dir.file("arguments.txt");
        // Writes to a temporary name and renames it at the end. openWith() waits only for the
        // record to exist, so it must not appear before it is complete.
        const std::string recorder = dir.write("recorder",
                                               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' "
                                               "\"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"" +
                                                   record + "\"\n");
        chmod(recorder.c_str(), 0755);
        setenv("VELORADIR", kit.c_str(), 1);
        setenv("VL_EDITOR", recorder.c_str(), 1);
    }
    // Keeps the recorder from being used as the editor by later tests in this process. VELORADIR
    // can stay, since each fixture sets it anew.
    void TearDown() override { unsetenv("VL_EDITOR"); }

    // Starts the command as the window does and returns what the editor was given.
    std::string openWith(const VLUtil::String& commandLine) {
        // A record left from the previous call would end the wait below at once and be taken for
        // the new result.
        std::remove(record.c_str());
        bool started = false;
        TestSupport::captureStdout([&] { started = Brenn::startDetached(commandLine); });
        EXPECT_TRUE(started) << commandLine.c_str();
        if (!started)
            return std::string();
        // The editor is detached, so there is no exit to wait for; its record is polled instead,
        // 200 times 25 ms or about 5 s at most.
        for (int i = 0; i < 200 && access(record.c_str(), F_OK) != 0; ++i)
            usleep(25 * 1000);
        return TestSupport::readFile(record);
    }

    static VLUtil::String
    commandFor(const Config& config, const std::string& file, int line, bool profile) {
        VLUtil::String command;
        TestSupport::captureStdout(
            [&] { command = Brenn::fileTypeCommandLine(config, file.c_str(), line, profile); });
        return command;
    }

    std::string kit;
    std::string record;
};

TEST_F(EditorKitTest, DefaultAssociationsStartTheEditorFromAKitFolderWithABlank) {
    std::unique_ptr<Config> config = load(dir.file("none.xml"));
    for (const char* extension : {"cpp", "c", "h", "s", "lst"}) {
        const std::string file = dir.file(std::string("my src/main.") + extension);
        // The default template passes -n12 and the kit's script hands the editor +12, then the
        // file as one argument although its folder has a blank in its name.
        EXPECT_EQ(openWith(commandFor(*config, file, 12, false)), "+12\n" + file + "\n")
            << extension;
    }
    const std::string header = kit + "/profiles/vendors/Acme/A 1/profile.h";
    EXPECT_EQ(openWith(commandFor(*config, header, 0, true)), "+1\n" + header + "\n");
}

TEST_F(EditorKitTest, AUsersOwnAssociationIsUsedAsWritten) {
    // The kit's path is left unquoted here although it holds blanks and quotes. The user's own
    // template must come through with only %line and %file replaced and no quotes added.
    const std::string mine = kit + "/bin/Notepad++/Notepad++ -n%line %file";
    const std::string text = "<Config version=\"1\">\n<Filetype extension=\"cpp\" cmdLine=\"" +
                             std::string(Virtanel::XML::escape(mine.c_str()).c_str()) +
                             "\"/>\n</Config>";
    std::unique_ptr<Config> config = load(dir.write("config.xml", text));
    ASSERT_EQ(config->fileTypes[0].cmdLine, mine.c_str());
    EXPECT_EQ(commandFor(*config, "main.cpp", 3, false),
              (kit + "/bin/Notepad++/Notepad++ -n3 main.cpp").c_str());
}

} // namespace

namespace {

TEST_F(ConfigTest, JobsAndLauncherSurviveASaveAndStayOutOfFilesThatNeverSetThem) {
    std::unique_ptr<Config> config = load(dir.file("none.xml"));
    // A copy made before jobs and launcher are set; it is the reference for the last check of this
    // test.
    std::string plain = config->toXml().c_str();
    EXPECT_EQ(plain.find("Jobs"), std::string::npos);
    EXPECT_EQ(plain.find("CompilerLauncher"), std::string::npos);

    config->jobs = 12;
    config->compilerLauncher = "\"/opt/my tools/ccache\" --flag&x";
    std::string path = dir.file("config.xml");
    ASSERT_TRUE(config->save(path.c_str()));
    std::string text = TestSupport::readFile(path);
    // After the six properties, so readers that stop knowing names there still read the rest.
    EXPECT_NE(text.find("\t<Property name=\"autoUpdates\" value=\"true\"/>\n"
                        "\t<Property name=\"Jobs\" value=\"12\"/>\n"
                        "\t<Property name=\"CompilerLauncher\" value=\"&quot;/opt/my "
                        "tools/ccache&quot; --flag&amp;x\"/>\n</Config>"),
              std::string::npos)
        << text;
    std::unique_ptr<Config> loaded = load(path);
    EXPECT_EQ(loaded->jobs, 12);
    EXPECT_EQ(loaded->compilerLauncher, config->compilerLauncher);
    ASSERT_TRUE(loaded->save(path.c_str()));
    // The first load already added the default types, so even the first save after reading gives
    // the same bytes here.
    EXPECT_EQ(TestSupport::readFile(path), text);

    // Without the two lines the file reads exactly as the plain one: nothing else depends on
    // them.
    std::string stripped = text;
    for (const char* name : {"Jobs", "CompilerLauncher"}) {
        size_t at = stripped.find(std::string("\t<Property name=\"") + name);
        // Erases from the leading tab through the line feed, so no empty line is left behind.
        stripped.erase(at, stripped.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(load(dir.write("old.xml", stripped))->toXml(), VLUtil::String(plain.c_str()));
}

// Such a value is no number of jobs: the build uses every core and says why (as for
// VELORA_JOBS), unless the variable gives the jobs; an empty value is no value.
TEST_F(ConfigTest, JobsValuesOutsideTheRangeReadAsEveryCoreAndAreReported) {
    struct JobsCase {
        const char* value;
        int32_t jobs;
        bool reported;
    };
    unsetenv(Brenn::kJobsVariable);
    // 0 is a valid value meaning every core, and 1024 is the highest number taken. Unlike
    // PhonePort, the whole text has to be a number: "3x" and " 5" are rejected, not read as 3 and
    // 5.
    for (JobsCase c : {JobsCase{"4", 4, false},
                       JobsCase{"0", 0, false},
                       JobsCase{"1024", 1024, false},
                       JobsCase{"1025", 0, true},
                       JobsCase{"-2", 0, true},
                       JobsCase{"3x", 0, true},
                       JobsCase{"lots", 0, true},
                       JobsCase{"", 0, false},
                       JobsCase{" 5", 0, true}}) {
        SCOPED_TRACE(c.value);
        std::string text =
            std::string("<Config><Property name=\"Jobs\" value=\"") + c.value + "\"/></Config>";
        std::unique_ptr<Config> config = load(dir.write("jobs.xml", text));
        EXPECT_EQ(config->jobs, c.jobs);
        Brenn::BuildSettings settings;
        VLUtil::String error;
        // A rejected value already reads as 0 in `jobs`, just like a valid "0", so the
        // configuration must also carry the text itself for buildSettings() to fail and quote it.
        EXPECT_EQ(Brenn::buildSettings(*config, &settings, &error), !c.reported);
        // The settings are filled in even when buildSettings() returns false: the build can go on
        // with every core.
        EXPECT_EQ(settings.jobs, c.jobs);
        if (c.reported) {
            EXPECT_EQ(std::string(error.c_str()),
                      "Jobs in the configuration file must be a number of jobs from 0 to "
                      "1024, not \"" +
                          std::string(c.value) + "\"");
        }
        setenv(Brenn::kJobsVariable, "2", 1);
        EXPECT_TRUE(Brenn::buildSettings(*config, &settings, &error)) << "the variable wins";
        EXPECT_EQ(settings.jobs, 2);
        // Unset again so that the next value in the table is judged by the file alone.
        unsetenv(Brenn::kJobsVariable);
    }
    EXPECT_EQ(Brenn::effectiveJobs(3), 3);
    // 0 is resolved to the number of processors online at the time of the call.
    EXPECT_EQ(Brenn::effectiveJobs(0), static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST_F(ConfigTest, EnvironmentWinsOverTheFile) {
    Config config;
    config.jobs = 3;
    config.compilerLauncher = "ccache";
    Brenn::BuildSettings settings;
    VLUtil::String error;
    unsetenv(Brenn::kJobsVariable);
    unsetenv(Brenn::kLauncherVariable);
    ASSERT_TRUE(Brenn::buildSettings(config, &settings, &error));
    EXPECT_EQ(settings.jobs, 3);
    EXPECT_EQ(settings.compilerLauncher, "ccache");

    // The two variables differ when empty or set: the 7 replaces the file's 3, while the empty
    // launcher replaces "ccache" with none. Only an unset launcher variable falls back to the
    // file.
    setenv(Brenn::kJobsVariable, "7", 1);
    setenv(Brenn::kLauncherVariable, "", 1);
    ASSERT_TRUE(Brenn::buildSettings(config, &settings, &error));
    EXPECT_EQ(settings.jobs, 7);
    EXPECT_EQ(settings.compilerLauncher, "") << "a set, empty launcher variable means none";

    setenv(Brenn::kJobsVariable, "many", 1);
    EXPECT_FALSE(Brenn::buildSettings(config, &settings, &error));
    // The message has to name the variable and quote its value, so that the user does not look for
    // the mistake in the file, whose 3 is valid.
    EXPECT_NE(error.find("VELORA_JOBS"), -1);
    EXPECT_NE(error.find("\"many\""), -1);
    unsetenv(Brenn::kJobsVariable);
    unsetenv(Brenn::kLauncherVariable);
}

} // namespace
