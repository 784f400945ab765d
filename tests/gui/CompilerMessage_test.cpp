// Compiler message parsing: the output box's file-and-line rule and the issues list's form.
#include "CompilerMessage.h"

#include <gtest/gtest.h>

namespace {

// One output line and what parseCompilerMessage must make of it. When parsed is false, file and
// number are fillers that expectClicks does not compare. A parsed row with number 0 is a line that
// names a file but gives no line number, such as "c.h: In function".
struct ClickCase {
    const char* line;
    bool parsed;
    const char* file;
    int number;
};

// The array is taken by reference so that N is deduced from the table, and a new row needs no
// count kept in step. ASSERT_EQ returns from this helper alone: a wrong parse result skips the
// remaining rows, but the test that called it goes on with its next statement.
template <size_t N> void expectClicks(const ClickCase (&cases)[N]) {
    for (const ClickCase& c : cases) {
        // Built anew for each row, so that a field the parser leaves unset cannot pass with the
        // value from the row before.
        Gui::CompilerMessage message;
        ASSERT_EQ(Gui::parseCompilerMessage(c.line, &message), c.parsed) << c.line;
        if (!c.parsed)
            continue;
        // The clicked file is compared as bytes, while expectIssues compares the issue's file as a
        // QString.
        EXPECT_EQ(message.file, QByteArray(c.file)) << c.line;
        EXPECT_EQ(message.line, c.number) << c.line;
    }
}

// One output line and the issue expected from it. Column 0 means the line gave no column; an empty
// file with number 0 means a tool reported the problem without naming a place in a source. Rows
// with parsed false still have to fill in a severity, and the S::Error written there is not
// compared.
struct IssueCase {
    const char* line;
    bool parsed;
    Gui::IssueSeverity severity;
    const char* file;
    int number;
    int column;
    const char* text;
};

// Works like expectClicks, for parseIssue: the return value is checked first, and the five fields
// are compared just for rows that are expected to parse.
template <size_t N> void expectIssues(const IssueCase (&cases)[N]) {
    for (const IssueCase& c : cases) {
        Gui::Issue issue;
        ASSERT_EQ(Gui::parseIssue(c.line, &issue), c.parsed) << c.line;
        if (!c.parsed)
            continue;
        EXPECT_EQ(issue.severity, c.severity) << c.line;
        EXPECT_EQ(issue.file, QString(c.file)) << c.line;
        EXPECT_EQ(issue.line, c.number) << c.line;
        EXPECT_EQ(issue.column, c.column) << c.line;
        EXPECT_EQ(issue.text, QString(c.text)) << c.line;
    }
}

TEST(CompilerMessage, TheFileRunsToTheFirstColonThatIsNoDriveColon) {
    // In "C:\work\demo\main.c:7: warning: x" the colon after C belongs to the drive, so the file
    // runs on to the colon before 7. "main.c:4 and 2" does have a digit after the colon, but the
    // number is not closed by another colon, so the line is refused. "C:\only\a\drive" has no
    // colon besides the drive's.
    const ClickCase cases[] = {
        {"src\\main.c:12: error: expected ';'", true, "src\\main.c", 12},
        {"C:\\work\\demo\\main.c:7: warning: x", true, "C:\\work\\demo\\main.c", 7},
        {"C:/work/demo/main.c:7: x", true, "C:/work/demo/main.c", 7},
        {"/home/me/a.c:21:5: error: y", true, "/home/me/a.c", 21},
        // A non-digit before the next colon: no message.
        {"Running: C:\\kit\\xgcc -o C:\\out", false, "", 0},
        {"main.c:1x2: error", false, "", 0},
        // A colon that no line number follows names no file.
        {"main.c:4 and 2", false, "", 0},
        {"main.c:", false, "", 0},
        {"Running: /kit/xgcc -c a.c", false, "", 0},
        {"no colon at all", false, "", 0},
        {"C:\\only\\a\\drive", false, "", 0},
    };
    expectClicks(cases);
}

// Lines as the machine's gcc printed them, a folder with a blank in its name included.
TEST(CompilerMessage, ClickedGccLinesOpenTheFileTheyName) {
    const ClickCase cases[] = {
        {"In file included from /tmp/w24/my dir/b.h:1,", true, "/tmp/w24/my dir/b.h", 1},
        {"                 from /tmp/w24/my dir/a.c:1:", true, "/tmp/w24/my dir/a.c", 1},
        {"In file included from /p/lapi.c:19:", true, "/p/lapi.c", 19},
        {"/tmp/w24/my dir/c.h: In function \u2018f\u2019:", true, "/tmp/w24/my dir/c.h", 0},
        {"/tmp/w24/my dir/c.h:1:30: error: expected \u2018;\u2019 before \u2018}\u2019 token",
         true,
         "/tmp/w24/my dir/c.h",
         1},
        {"/tmp/w24/my dir/a.c:2:21: warning: unused variable \u2018y\u2019 [-Wunused-variable]",
         true,
         "/tmp/w24/my dir/a.c",
         2},
        {"/tmp/w24/my dir/c.h: At top level:", true, "/tmp/w24/my dir/c.h", 0},
        {"d.c:1:5: note: previous declaration of \u2018f\u2019 with type \u2018int(int)\u2019",
         true,
         "d.c",
         1},
        {"lua.c:482: warning: old style", true, "lua.c", 482},
        {"n.c:1:10: fatal error: nothere.h: No such file or directory", true, "n.c", 1},
        // A source line gcc quotes under its message, and lines that name no file.
        {"    2 | int main(void){ int y; return x; }", false, "", 0},
        {"      |                              ^~", false, "", 0},
        {"cc1: fatal error: missing.c: No such file or directory", false, "", 0},
        {"collect2: error: ld returned 1 exit status", false, "", 0},
        {"compilation terminated.", false, "", 0},
        {"Running: /kit/xgcc -c /p/lapi.c -o /p/Output/lapi.o", false, "", 0},
    };
    expectClicks(cases);
}

// The same real lines as the issues list reads them: a tool's own error is listed too, so that
// a missing source does not fail the build with an empty list.
TEST(CompilerMessage, GccAndToolMessagesAreIssues) {
    using S = Gui::IssueSeverity;
    // The two parsers part ways here. "cc1: fatal error: ..." opens no file on a click yet is
    // listed as an issue, while "In file included from ..." opens a file yet is no issue. For a
    // tool's message the name before the severity, even a path such as /usr/bin/ld, is not
    // reported as the file, and the text keeps its own colons: "a.o: missing .note.GNU-stack
    // section".
    const IssueCase cases[] = {
        {"cc1: fatal error: missing.c: No such file or directory",
         true,
         S::Error,
         "",
         0,
         0,
         "missing.c: No such file or directory"},
        {"collect2: error: ld returned 1 exit status",
         true,
         S::Error,
         "",
         0,
         0,
         "ld returned 1 exit status"},
        {"gcc: fatal error: no input files", true, S::Error, "", 0, 0, "no input files"},
        {"/usr/bin/ld: warning: a.o: missing .note.GNU-stack section",
         true,
         S::Warning,
         "",
         0,
         0,
         "a.o: missing .note.GNU-stack section"},
        {"/tmp/w24/my dir/c.h:1:30: error: expected ';' before '}' token",
         true,
         S::Error,
         "/tmp/w24/my dir/c.h",
         1,
         30,
         "expected ';' before '}' token"},
        {"/tmp/w24/my dir/a.c:2:31: note: each undeclared identifier is reported only once",
         true,
         S::Note,
         "/tmp/w24/my dir/a.c",
         2,
         31,
         "each undeclared identifier is reported only once"},
        {"In file included from /tmp/w24/my dir/b.h:1,", false, S::Error, "", 0, 0, ""},
        {"                 from /tmp/w24/my dir/a.c:1:", false, S::Error, "", 0, 0, ""},
        {"/tmp/w24/my dir/c.h: In function 'f':", false, S::Error, "", 0, 0, ""},
        {"/usr/bin/ld: /tmp/ccE7Lyza.o: in function `main':", false, S::Error, "", 0, 0, ""},
        {"compilation terminated.", false, S::Error, "", 0, 0, ""},
        {"Running: /kit/xgcc -c missing.c", false, S::Error, "", 0, 0, ""},
    };
    expectIssues(cases);
}

// "fatal error" counts as Error, and a line without a column gives column 0. A severity word alone
// is not enough: "a.c:x: error: y" has no number where one belongs, and "error: no input files"
// has nothing before the severity, unlike the accepted "gcc: fatal error: no input files".
TEST(CompilerMessage, IssuesNeedLineSeverityAndText) {
    using S = Gui::IssueSeverity;
    const IssueCase cases[] = {
        {"/p/src/main.c:21:5: error: 'x' undeclared",
         true,
         S::Error,
         "/p/src/main.c",
         21,
         5,
         "'x' undeclared"},
        {"src\\main.c:12: warning: unused variable 'y' [-Wunused-variable]",
         true,
         S::Warning,
         "src\\main.c",
         12,
         0,
         "unused variable 'y' [-Wunused-variable]"},
        {"C:\\work\\demo\\main.c:7:1: note: declared here",
         true,
         S::Note,
         "C:\\work\\demo\\main.c",
         7,
         1,
         "declared here"},
        {"a.c:3:1: fatal error: b.h: No such file or directory",
         true,
         S::Error,
         "a.c",
         3,
         1,
         "b.h: No such file or directory"},
        // The first severity word in the message text is not the message's own.
        {"a.c:3: note: see error: below", true, S::Note, "a.c", 3, 0, "see error: below"},
        {"In file included from a.c:2:", false, S::Error, "", 0, 0, ""},
        {"a.c: In function 'main':", false, S::Error, "", 0, 0, ""},
        {"Running: /kit/xgcc a.c", false, S::Error, "", 0, 0, ""},
        {"a.c:x: error: y", false, S::Error, "", 0, 0, ""},
        {"error: no input files", false, S::Error, "", 0, 0, ""},
    };
    expectIssues(cases);
}

// Line numbers beyond what an int holds are held at the largest one: the file still opens (at
// its end) and the message is still listed, and reading the digits overflows nothing.
TEST(CompilerMessage, HugeLineNumbersAreHeldAtTheLargest) {
    const ClickCase clicks[] = {
        {"a.c:2147483647: error: x", true, "a.c", 2147483647},
        {"a.c:2147483648: error: x", true, "a.c", 2147483647},
        {"a.c:4294967496:3: warning: x", true, "a.c", 2147483647},
        {"In file included from b.h:99999999999999999999999,", true, "b.h", 2147483647},
        {"a.c:000000000000000000000012: note: x", true, "a.c", 12},
    };
    expectClicks(clicks);
    using S = Gui::IssueSeverity;
    // The column is held at the same limit as the line. 1000000000 has as many digits as the
    // largest int but is smaller, so it must come through unchanged.
    const IssueCase issues[] = {
        {"a.c:2147483648: error: x", true, S::Error, "a.c", 2147483647, 0, "x"},
        {"a.c:4294967496:99999999999: warning: y",
         true,
         S::Warning,
         "a.c",
         2147483647,
         2147483647,
         "y"},
        {"a.c:1000000000:1: note: z", true, S::Note, "a.c", 1000000000, 1, "z"},
    };
    expectIssues(issues);
}

} // namespace
