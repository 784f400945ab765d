// The kit's stand-in tools as the build uses them: the resource file vmlinker writes must be what
// runtimehost reads, and the tools' exit codes must tell success from failure.
#include "config/CommandExecutor.h"
#include "platform/Process.h"

#include "KitFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using TestSupport::KitFixture;

// A cursor over the bytes of a resource file. It keeps a reference, so the string must outlive it,
// and each read moves `at` forward.
struct Reader {
    const std::string& bytes;
    size_t at = 0;

    // The cast keeps bytes from 0x80 up positive, so that -1 can only mean the end of the input.
    int byte() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; }
    // The runtime's unsigned form: bit 7 SET ends the number.
    int64_t varint() {
        // The lowest seven bits come first, in at most four bytes. The size 856 is stored as 0x58
        // 0x86: 88 + (6 << 7), with bit 7 of the second byte ending it. The result is -1 when the
        // input runs out or the fourth byte does not end the number.
        int64_t value = 0;
        for (int shift = 0; shift < 28; shift += 7) {
            int b = byte();
            if (b < 0)
                return -1;
            value |= static_cast<int64_t>(b & 0x7F) << shift;
            if (b & 0x80)
                return value;
        }
        return -1;
    }
};

class KitToolsTest : public ::testing::Test {
protected:
    KitToolsTest() : fixture(TestSupport::DeviceList{{"Acme/A", "profiles\\runtimes\\1"}}) {}

    // Runs a command from the temporary folder, so relative names such as a.s are found there and
    // outputs land there. A process that did not run properly gives -1000, which cannot be
    // mistaken for the exit codes 0 and 1 that the tests expect.
    int run(const std::string& command, std::string* output = nullptr) {
        std::string text;
        TestSupport::ScopedCurrentDirectory here(fixture.dir().path());
        Platform::ProcessResult result = Platform::runProcess(
            command, true, [&text](const char* bytes, size_t count) { text.append(bytes, count); });
        if (output != nullptr)
            *output = text;
        return result.failedStep == Platform::kStepNone ? result.code : -1000;
    }

    KitFixture fixture;
};

TEST_F(KitToolsTest, ResourceFileHasTheRuntimeFormat) {
    // The comment and the blank line must leave no trace: the checks below meet the tone, the
    // label, the placeholder and the binary in that order, across both lists, and then the end.
    fixture.dir().write("res/a.lst", "# comment\n\ntone 100 440\nlabel Hello world\n");
    fixture.dir().write("res/data.bin", std::string("\x01\x02\x03", 3));
    // data.bin is named without its folder although the command runs one level up, so the name has
    // to be resolved beside the list that mentions it.
    fixture.dir().write("res/b.lst", "placeholder\nbinary data.bin\n");
    std::string out;
    ASSERT_EQ(run("vmlinker  -R " + fixture.dir().file("resources") + "  " +
                      fixture.dir().file("res/a.lst") + " " + fixture.dir().file("res/b.lst"),
                  &out),
              0)
        << out;
    std::string bytes = TestSupport::readFile(fixture.dir().file("resources"));
    Reader reader{bytes};
    ASSERT_EQ(bytes.substr(0, 4), "VLRS");
    reader.at = 4;
    EXPECT_EQ(reader.varint(), 4);
    EXPECT_EQ(reader.varint(), 0);

    EXPECT_EQ(reader.byte(), 4); // the sound: data with its MIME type first
    int64_t size = reader.varint();
    // varint has already moved `at` past the size, so the payload starts here. The offset is
    // advanced by hand because substr does not move it.
    std::string payload = bytes.substr(reader.at, static_cast<size_t>(size));
    reader.at += static_cast<size_t>(size);
    // "audio/x-wav" has 11 characters, and the explicit 12 keeps the closing 0 byte in the
    // comparison.
    EXPECT_EQ(payload.substr(0, 12), std::string("audio/x-wav\0", 12));
    EXPECT_EQ(payload.substr(12, 4), "RIFF");
    EXPECT_EQ(payload.size(), 12u + 44u + 800u) << "100 ms at 8 kHz, 8-bit mono";

    EXPECT_EQ(reader.byte(), 9); // the label keeps its spaces and ends with a 0 byte
    EXPECT_EQ(reader.varint(), 12);
    EXPECT_EQ(bytes.substr(reader.at, 12), std::string("Hello world\0", 12));
    reader.at += 12;

    EXPECT_EQ(reader.byte(), 1); // the placeholder has size 0 and no payload
    EXPECT_EQ(reader.varint(), 0);

    EXPECT_EQ(reader.byte(), 4);
    EXPECT_EQ(reader.varint(), 3);
    EXPECT_EQ(bytes.substr(reader.at, 3), std::string("\x01\x02\x03", 3));
    reader.at += 3;

    EXPECT_EQ(reader.byte(), 0);
    // Nothing may follow the closing 0 byte, and this check would catch stray bytes there.
    EXPECT_EQ(reader.at, bytes.size());
}

TEST_F(KitToolsTest, BadInputFailsWithAMessage) {
    struct Case {
        std::string list;
        std::string message;
    };
    // Each list has its mistake on its first line, which is why bad.lst:1 is expected throughout.
    // The first entry is well formed but names a file that does not exist; the second gives a type
    // and no file.
    const Case cases[] = {
        {"image missing.png\n", "cannot read"},
        {"sound audio/x-wav\n", "cannot understand"},
        {"frobnicate x\n", "cannot understand"},
    };
    for (const Case& c : cases) {
        fixture.dir().write("bad.lst", c.list);
        std::string out;
        EXPECT_EQ(
            run("vmlinker -R " + fixture.dir().file("r") + " " + fixture.dir().file("bad.lst"),
                &out),
            1)
            << c.list;
        EXPECT_NE(out.find("bad.lst:1"), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST_F(KitToolsTest, LinkingWithLibrariesAndDeadCodeElimination) {
    fixture.dir().write("a.s", "\t.text\nmain:\n\tret\n");
    std::string out;
    EXPECT_EQ(
        run("vmlinker   -s" + fixture.kit() + "/lib/pipe -elim -B program a.s  VIZav.ovo ", &out),
        0)
        << out;
    std::string program = TestSupport::readFile(fixture.dir().file("program"));
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest of the program.
    EXPECT_EQ(program.rfind("VeloraProgram 1\n== a.s\n", 0), 0u);
    EXPECT_NE(program.find("== VIZav.ovo\n"), std::string::npos);
    // The link also leaves rebuild.s, which is the program without its first line. The next
    // command shows that this file can be linked by itself.
    EXPECT_EQ(TestSupport::readFile(fixture.dir().file("rebuild.s")),
              program.substr(program.find('\n') + 1));
    EXPECT_EQ(run("vmlinker -no-verify  -B program2 rebuild.s", &out), 0) << out;

    EXPECT_EQ(run("vmlinker -B program a.s nothere.ovo", &out), 1);
    EXPECT_NE(out.find("library nothere.ovo not found"), std::string::npos) << out;
    // An assembly file without content counts as a failure, not as an empty program.
    fixture.dir().write("empty.s", "");
    EXPECT_EQ(run("vmlinker -B program empty.s", &out), 1);
    EXPECT_EQ(run("vmlinker -L lib.out a.s", &out), 0) << out;
    EXPECT_EQ(TestSupport::readFile(fixture.dir().file("lib.out")).rfind("VeloraLibrary 1\n", 0),
              0u);
}

TEST_F(KitToolsTest, CompilerGivesTheHostCompilersMessages) {
    // bool needs no header in C++, while C before C23 does not know it, so this source also checks
    // that the upper-case ending is compiled as C++.
    fixture.dir().write("ok.CPP", "int main() { bool b = true; return b ? 0 : 1; }\n");
    fixture.dir().write("bad.c", "int main(void)\n{\n  return nope;\n}\n");
    std::string out;
    EXPECT_EQ(run(fixture.kit() + "/bin/xgcc -g -o ok.s -S -O2 ok.CPP", &out), 0) << out;
    EXPECT_NE(TestSupport::readFile(fixture.dir().file("ok.s")).find("main"), std::string::npos);
    EXPECT_NE(run(fixture.kit() + "/bin/xgcc -g -o bad.s -S -O2 bad.c", &out), 0);
    // The undeclared name stands on the third line of bad.c, and the message must lead back to
    // exactly that place.
    EXPECT_NE(out.find("bad.c:3:"), std::string::npos) << out;
}

// What a compiler launcher does: preprocess here, compile the result in another folder (as on
// another host). The assembly must be the same bytes as a compile of the source itself.
TEST_F(KitToolsTest, PreprocessedInputCompilesToTheSameAssembly) {
    const char* header = "#define SCALE(x) ((x) * 3 + 1)\n";
    const char* body = "#include \"scale.h\"\nint scaled(int x) { return SCALE(x) - SCALE(2); }\n";
    fixture.dir().write("inc/scale.h", header);
    fixture.dir().write("unit.c", body);
    fixture.dir().write("unit.cpp", body);
    // Writing a file creates the remote folder, which has to exist before the preprocessed output
    // can go there.
    fixture.dir().write("remote/keep", "");
    for (const char* source : {"unit.c", "unit.cpp"}) {
        std::string name = source;
        // The endings .i and .ii tell the compiler that the input is already preprocessed and
        // whether it is C or C++.
        std::string preprocessed = name == "unit.c" ? "remote/unit.i" : "remote/unit.ii";
        std::string switches = " -g -S -O2 -Wno-unused-parameter ";
        std::string out;
        ASSERT_EQ(
            run(fixture.kit() + "/bin/xgcc -o local.s" + switches + "-Iinc -DVLPIP " + name, &out),
            0)
            << out;
        ASSERT_EQ(run(fixture.kit() + "/bin/xgcc -o " + preprocessed + switches + "-Iinc -DVLPIP " +
                          name + " -E",
                      &out),
                  0)
            << out;
        // No -Iinc is passed here, so the header's macro must already be expanded in the input.
        // substr(7) drops "remote/", since the shell has changed into that folder: "remote/unit.i"
        // becomes "unit.i".
        ASSERT_EQ(run("sh -c \"cd remote && " + fixture.kit() + "/bin/xgcc -o remote.s" + switches +
                          preprocessed.substr(7) + "\"",
                      &out),
                  0)
            << out;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both assembly files in full.
        // The switches include -g, so debug information in the assembly is compared as well.
        EXPECT_TRUE(TestSupport::readFile(fixture.dir().file("local.s")) ==
                    TestSupport::readFile(fixture.dir().file("remote/remote.s")))
            << source;
    }
}

} // namespace
