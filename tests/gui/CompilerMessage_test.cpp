// Compiler message parsing: the output box's file-and-line rule and the issues list's form.
#include "CompilerMessage.h"

#include <gtest/gtest.h>

namespace {

TEST(CompilerMessage, TheFileRunsToTheFirstColonThatIsNoDriveColon) {
    struct Case {
        const char* line;
        bool parsed;
        const char* file;
        int number;
    };
    const Case cases[] = {
        {"src\\main.c:12: error: expected ';'", true, "src\\main.c", 12},
        {"C:\\work\\demo\\main.c:7: warning: x", true, "C:\\work\\demo\\main.c", 7},
        {"C:/work/demo/main.c:7: x", true, "C:/work/demo/main.c", 7},
        {"/home/me/a.c:21:5: error: y", true, "/home/me/a.c", 21},
        // A non-digit before the next colon: no message.
        {"Running: C:\\kit\\xgcc -o C:\\out", false, "", 0},
        {"main.c:1x2: error", false, "", 0},
        // No further colon: the digits there are, non-digits skipped.
        {"main.c:4 and 2", true, "main.c", 42},
        {"main.c:", true, "main.c", 0},
        {"no colon at all", false, "", 0},
        {"C:\\only\\a\\drive", false, "", 0},
    };
    for (const Case& c : cases) {
        Gui::CompilerMessage message;
        ASSERT_EQ(Gui::parseCompilerMessage(c.line, &message), c.parsed) << c.line;
        if (!c.parsed)
            continue;
        EXPECT_EQ(message.file, QByteArray(c.file)) << c.line;
        EXPECT_EQ(message.line, c.number) << c.line;
    }
}

TEST(CompilerMessage, IssuesNeedLineSeverityAndText) {
    struct Case {
        const char* line;
        bool parsed;
        Gui::IssueSeverity severity;
        const char* file;
        int number;
        int column;
        const char* text;
    };
    using S = Gui::IssueSeverity;
    const Case cases[] = {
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
    for (const Case& c : cases) {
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

} // namespace
