// The dependency log on its own: what it keeps across a save and a load, when a record holds,
// that any damage reads as an empty log, and the make-form dependency files it reads.
#include "build/DependencyLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets a file's time to `seconds` from a fixed moment an hour ago.
void setTime(const std::string& path, int seconds) {
    // Static, so every call in the process counts from the same moment and two files' times differ
    // by exactly the seconds given. An hour back keeps the small offsets used here in the past.
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(path, base + std::chrono::seconds(seconds));
}

// A log is filled with one record, a source and a header compiled to one output, and then asked
// whether that record still holds after files, times or the command hash change. The constructor
// makes the three files with set times and loads the log, and recordOne() must come before holds()
// can be true. The members are public because the case table's lambdas reach them through a
// DependencyLogTest reference, which protected access would not allow from a derived test class.
class DependencyLogTest : public ::testing::Test {
public:
    DependencyLogTest() {
        // Names that a line or blank format would split.
        source = dir.write("src/a b\nc.c", "int a;\n");
        header = dir.write("src/h#1 $x.h", "#define X\n");
        output = dir.write("out dir/a b.s", "compiled\n");
        // Inputs at 0 and output at 20 is the picture after a good build: the output is newer than
        // what it was made from.
        setTime(source, 0);
        setTime(header, 0);
        setTime(output, 20);
        logFile = dir.file("build.deps");
        // No log file exists yet, so the log starts empty; loading also tells it the path that
        // save() and forget() use later.
        log.load(logFile);
    }

    void recordOne() {
        // The step is said to begin now, long after the inputs' set times, so none of them counts
        // as changed while it ran.
        log.record(output, 42, {output}, {source, header}, Brenn::fileClockNow());
        ASSERT_EQ(log.size(), 1u);
    }

    bool holds(uint64_t hash = 42) {
        // New for each call, so file times gathered in an earlier check cannot carry over into
        // this one.
        Brenn::FileTimes times;
        return log.holds(output, hash, times);
    }

    TestSupport::TempDir dir;
    std::string output, source, header, logFile;
    Brenn::DependencyLog log;
};

TEST_F(DependencyLogTest, ARecordSurvivesASaveAndALoad) {
    recordOne();
    ASSERT_TRUE(log.save());
    Brenn::DependencyLog again;
    again.load(logFile);
    ASSERT_EQ(again.size(), 1u);
    const Brenn::StepRecord* record = again.find(output);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->commandHash, 42u);
    EXPECT_EQ(record->outputs, std::vector<std::string>{output});
    // The order of the inputs is kept as well, not just the set of them.
    EXPECT_EQ(record->inputs, (std::vector<std::string>{source, header}));
    Brenn::FileTimes times;
    EXPECT_TRUE(again.holds(output, 42, times));
}

TEST_F(DependencyLogTest, ARecordHoldsOnlyWhileNothingItNamesHasChanged) {
    struct Case {
        const char* what;
        std::function<void(DependencyLogTest&)> change;
        uint64_t hash;
    };
    // The last two cases show that the output's time must equal the recorded one: both 25 and 15
    // break a record made at 20, so being newer than the inputs is not enough.
    const Case cases[] = {
        {"nothing", [](DependencyLogTest&) {}, 42},
        {"another command line", [](DependencyLogTest&) {}, 43},
        {"a newer source", [](DependencyLogTest& t) { setTime(t.source, 30); }, 42},
        {"a newer header", [](DependencyLogTest& t) { setTime(t.header, 30); }, 42},
        {"a header gone", [](DependencyLogTest& t) { fs::remove(t.header); }, 42},
        {"the output gone", [](DependencyLogTest& t) { fs::remove(t.output); }, 42},
        {"the output written since", [](DependencyLogTest& t) { setTime(t.output, 25); }, 42},
        {"the output older than it was", [](DependencyLogTest& t) { setTime(t.output, 15); }, 42},
    };
    for (const Case& c : cases) {
        // Earlier cases may have removed a file or moved its time, so each round restores all of
        // it and records again. The new record takes the place of the old one under the same
        // output, as recordOne() still finds a size of 1.
        dir.write("out dir/a b.s", "compiled\n");
        dir.write("src/h#1 $x.h", "#define X\n");
        setTime(source, 0);
        setTime(header, 0);
        setTime(output, 20);
        recordOne();
        c.change(*this);
        EXPECT_EQ(holds(c.hash), std::string(c.what) == "nothing") << c.what;
    }
}

TEST_F(DependencyLogTest, NothingIsRecordedForAnInputChangedWhileTheStepRan) {
    // The step began five seconds after the fixed moment; the header changed five after that.
    int64_t began = Brenn::fileClockNow() - int64_t(3595) * 1000000000;
    // The fixed moment is 3600 seconds back and the step began 3595 back, so at second 5. A header
    // changed at 10 may not be what the step read.
    setTime(header, 10);
    setTime(output, 20);
    log.record(output, 42, {output}, {source, header}, began);
    EXPECT_EQ(log.find(output), nullptr);
    log.record(output, 42, {output}, {source, dir.file("no such.h")}, Brenn::fileClockNow());
    EXPECT_EQ(log.find(output), nullptr) << "a missing input";
    log.record(output, 42, {dir.file("none.s")}, {source}, Brenn::fileClockNow());
    EXPECT_EQ(log.find(output), nullptr) << "a missing output";
}

TEST_F(DependencyLogTest, AnyDamageReadsAsAnEmptyLog) {
    recordOne();
    ASSERT_TRUE(log.save());
    const std::string whole = TestSupport::readFile(logFile);
    // The count is larger than 64 bits can hold, and the time 9223372036854775808 is 2 to the
    // 63rd, one more than a signed 64-bit number takes. Each entry must give an empty log, not a
    // partly read one.
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"another version", "velora build log 2" + whole.substr(whole.find('\n'))},
        {"trailing bytes", whole + "x"},
        {"a path index past the table", "velora build log 1\n1\n1 a\n1\n7 2a 0 0\nend\n"},
        {"a length past the end", "velora build log 1\n1\n999 a\n0\nend\n"},
        {"a count past the end", "velora build log 1\n99999999999999999999\n"},
        {"a time past 63 bits",
         "velora build log 1\n1\n1 a\n1\n0 2a 1 0 9223372036854775808 0\nend\n"},
    };
    // Every cut: a log cut short at any byte is no log.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        damaged.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
    for (const auto& [what, text] : damaged) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the load.
        std::ofstream(logFile, std::ios::binary | std::ios::trunc) << text;
        Brenn::DependencyLog read;
        read.load(logFile);
        EXPECT_EQ(read.size(), 0u) << what;
        // A damaged log is replaced by the next save.
        read.record(output, 7, {output}, {source}, Brenn::fileClockNow());
        ASSERT_TRUE(read.save()) << what;
        Brenn::DependencyLog saved;
        saved.load(logFile);
        // Exactly one record: nothing of the damaged text is carried into the new file.
        EXPECT_EQ(saved.size(), 1u) << what;
    }
}

TEST_F(DependencyLogTest, ForgettingRemovesTheFile) {
    recordOne();
    ASSERT_TRUE(log.save());
    // Forgetting clears both the records in memory and the saved file, so a later load cannot
    // bring them back.
    log.forget();
    EXPECT_EQ(log.size(), 0u);
    EXPECT_FALSE(fs::exists(logFile));
}

TEST(DependencyFile, TheRulesPrerequisitesAreTheInputs) {
    struct Case {
        const char* text;
        std::vector<std::string> inputs;
    };
    // Relative names are joined to the folder passed in, so inc/a.h becomes /proj/inc/a.h. A
    // backslash before a blank or "#" and a doubled "$" are undone to the plain character, and a
    // rule without prerequisites is still read with success.
    const Case cases[] = {
        {"a.o: /p/a.c /p/inc/a.h\n", {"/p/a.c", "/p/inc/a.h"}},
        {"a.o: /p/a.c \\\n /p/inc/a.h \\\n  /p/b.h\n", {"/p/a.c", "/p/inc/a.h", "/p/b.h"}},
        {"a.o: /p/my\\ file.c /p/h\\#1.h /p/$$x.h\n", {"/p/my file.c", "/p/h#1.h", "/p/$x.h"}},
        {"a.o: a.c inc/a.h\n", {"/proj/a.c", "/proj/inc/a.h"}},
        // -MP's empty rules for the headers add nothing new.
        {"a.o: /p/a.c /p/a.h\n/p/a.h:\n", {"/p/a.c", "/p/a.h"}},
        {"a.o: /p/a.c\r\n", {"/p/a.c"}},
        {"a.o:\n", {}},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        std::string file = dir.write("a.d", c.text);
        std::vector<std::string> inputs;
        EXPECT_TRUE(Brenn::readDependencyFile(file, "/proj", inputs)) << c.text;
        EXPECT_EQ(inputs, c.inputs) << c.text;
    }
    std::vector<std::string> inputs;
    // A text without a rule and a missing file both return false, which sets them apart from a
    // rule that has no inputs.
    EXPECT_FALSE(Brenn::readDependencyFile(dir.write("b.d", "no rule here\n"), "/proj", inputs));
    EXPECT_FALSE(Brenn::readDependencyFile(dir.file("missing.d"), "/proj", inputs));
}

TEST(CommandHash, IsTheSameEverywhereAndTellsLinesApart) {
    // Fixed numbers pin the hash itself: hashes are saved in the log and compared in later runs,
    // so another function would make every stored record fail to match.
    EXPECT_EQ(Brenn::hashText(""), 14695981039346656037ull);
    EXPECT_EQ(Brenn::hashText("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_NE(Brenn::hashText("xgcc -DA a.c"), Brenn::hashText("xgcc -DB a.c"));
    EXPECT_NE(Brenn::hashText("ccache xgcc a.c"), Brenn::hashText("xgcc a.c"));
}

} // namespace
