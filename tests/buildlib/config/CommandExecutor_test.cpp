#include "config/CommandExecutor.h"
#include "config/ConsoleExecutor.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Runs the executor over a temporary stream and returns what it wrote.
template <typename Body> std::string consoleText(Body body) {
    std::FILE* stream = std::tmpfile();
    Brenn::ConsoleExecutor executor(stream);
    body(executor);
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, count);
    std::fclose(stream);
    return text;
}

TEST(ConsoleExecutor, ShowsTheCommandAndAllOutputAndReturnsTheCode) {
    int32_t code = 0;
    std::string text = consoleText([&](Brenn::ConsoleExecutor& executor) {
        code = executor.execute("sh -c \"printf out; echo ' err' >&2; exit 3\"", true);
        executor.print("Build error");
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text,
              "Running: sh -c \"printf out; echo ' err' >&2; exit 3\"\nout err\nBuild error\n");
}

TEST(ConsoleExecutor, MissingProgramShowsTheFailingStep) {
    int32_t code = 0;
    std::string text = consoleText([&](Brenn::ConsoleExecutor& executor) {
        code = executor.execute("no-such-program-here x", true);
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text, "Running: no-such-program-here x\nError 2 on line 721\n");
}

TEST(ConsoleExecutor, PrintStartsAParagraphAfterUnfinishedOutput) {
    std::string text = consoleText([](Brenn::ConsoleExecutor& executor) {
        executor.print("one");
        executor.execute("printf partial", true);
        executor.print("two\n");
        executor.print("");
    });
    EXPECT_EQ(text, "one\nRunning: printf partial\npartial\ntwo\n\n");
}

TEST(CommandExecutor, SecretsAreMaskedInTheShownLine) {
    Brenn::addSecret("");
    Brenn::addSecret("\"pa ss\"");
    Brenn::addSecret("pa ss");
    EXPECT_EQ(Brenn::shownCommandLine("CreateSIS -pass \"pa ss\" x.pkg"),
              "CreateSIS -pass ******** x.pkg");
    EXPECT_EQ(Brenn::shownCommandLine("echo pa ss pa ss"), "echo ******** ********");
    EXPECT_EQ(Brenn::shownCommandLine("plain"), "plain");
    std::string text = consoleText([](Brenn::ConsoleExecutor& executor) {
        executor.execute("sh -c \"exit 0\" \"pa ss\"", true);
    });
    EXPECT_EQ(text.find("pa ss"), std::string::npos) << text;
}

TEST(StartDetached, ReportsOnTheConsole) {
    bool started = false;
    std::string out = TestSupport::captureStdout([&] { started = Brenn::startDetached("true"); });
    EXPECT_TRUE(started);
    EXPECT_EQ(out, "CreateProcess returned !0\n");
    out = TestSupport::captureStdout(
        [&] { started = Brenn::startDetached("no-such-editor file.c"); });
    EXPECT_FALSE(started);
    EXPECT_EQ(out, "CreateProcess returned 0 !\n");
}

} // namespace
