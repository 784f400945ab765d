/*
 * Checks what the console executor writes for commands and messages, how a secret argument is
 * hidden in shown commands, and what starting a detached program reports. The executor tests write
 * to a temporary stream and compare its whole text, so blanks and line ends count. Secrets are
 * registered for the whole process and not for one executor, so what a test adds stays in force
 * for those after it.
 */
#include "config/CommandExecutor.h"
#include "config/ConsoleExecutor.h"

#include "platform/Process.h"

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
    // The executor leaves the position at the end of the stream, so reading has to go back to the
    // start.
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
        // The two parts go to different outputs of the tool, and both must arrive, in the order
        // they were written.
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
    // The code of a program that can't be started is the system's error number, here 2 for a file
    // that isn't found.
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text,
              "Running: no-such-program-here x\nError 2 on line 721\n"
              "no-such-program-here: could not be started: No such file or directory\n");
}

TEST(ConsoleExecutor, PrintStartsAParagraphAfterUnfinishedOutput) {
    std::string text = consoleText([](Brenn::ConsoleExecutor& executor) {
        executor.print("one");
        executor.execute("printf partial", true);
        executor.print("two\n");
        executor.print("");
    });
    // print adds a line end only where one is missing, so "two" gets no second one and an empty
    // text gives an empty line. The unfinished "partial" is ended before the next message.
    EXPECT_EQ(text, "one\nRunning: printf partial\npartial\ntwo\n\n");
}

// The signing command as the build writes it, with `phraseArgument` after -pass.
std::string signingLine(const std::string& phraseArgument) {
    return "/kit a/CreateSIS create -cert my.cert -key \"a key\" -pass " + phraseArgument +
           " LauncherApp.pkg";
}

TEST(CommandExecutor, OnlyTheArgumentCarryingTheSecretIsMasked) {
    // The phrases include one found inside other words, one equal to the option, some that need
    // escaping, and one that is also the usual name of a key file.
    const char* phrases[] = {"a", "-pass", "pa \"s s\" 'q'", "back\\slash \\\"", "my.key"};
    for (const char* phrase : phrases)
        Brenn::addSecretArgument("-pass", phrase);
    Brenn::addSecretArgument("-pass", ""); // nothing to hide: ignored
    for (const char* phrase : phrases) {
        const std::string real = signingLine(Platform::quoteArgument(phrase));
        // The quotes around the argument go too, so the mask doesn't show whether the phrase
        // needed any.
        EXPECT_EQ(Brenn::shownCommandLine(real.c_str()).c_str(), signingLine("********")) << phrase;
        // Written unquoted where the splitting rule allows it, the one argument still goes.
        const std::string bare = signingLine(Platform::quoteArgumentIfNeeded(phrase));
        EXPECT_EQ(Brenn::shownCommandLine(bare.c_str()).c_str(), signingLine("********")) << phrase;
    }
    // The texts elsewhere, or after another option, or not alone in the argument, stay.
    const char* unmasked[] = {
        "vmlinker  -s/kit/lib/pipe -B /a/Output/program /a/Output/main.s  VIZav.ovo ",
        "CreateSIS create -cert a -key my.key -pass open LauncherApp.pkg",
        "tool -pass \"a b\" -pass -passa -key a",
        "",
    };
    // In these lines "a" and "my.key" stand after other options, "open" and "a b" were not
    // registered, and "-passa" only begins like a secret.
    for (const char* line : unmasked)
        EXPECT_EQ(Brenn::shownCommandLine(line).c_str(), std::string(line)) << line;
    // Each place the option stands is looked at, also the option given as its own value.
    EXPECT_EQ(Brenn::shownCommandLine("t -pass -pass -pass a").c_str(),
              std::string("t -pass ******** -pass ********"));
    // Blanks and tabs between the arguments are kept as they are. Only the argument itself is
    // replaced.
    EXPECT_EQ(Brenn::shownCommandLine("t  -pass\t  a\t").c_str(),
              std::string("t  -pass\t  ********\t"));
}

TEST(ConsoleExecutor, TheToolGetsTheSecretTheLineShowsTheMask) {
    Brenn::addSecretArgument("-pass", "pa \"s s\"");
    std::string text = consoleText([](Brenn::ConsoleExecutor& executor) {
        // printf repeats its format for each argument, so the brackets show exactly what the tool
        // was given: the option and the real phrase with its quotes.
        executor.execute("printf [%s] -pass \"pa \\\"s s\\\"\"", true);
    });
    EXPECT_EQ(text, "Running: printf [%s] -pass ********\n[-pass][pa \"s s\"]");
}

TEST(StartDetached, ReportsOnTheConsole) {
    bool started = false;
    // The result tells only that the program was started. Its exit code isn't reported.
    std::string out = TestSupport::captureStdout([&] { started = Brenn::startDetached("true"); });
    EXPECT_TRUE(started);
    EXPECT_EQ(out, "CreateProcess returned !0\n");
    out = TestSupport::captureStdout(
        [&] { started = Brenn::startDetached("no-such-editor file.c"); });
    EXPECT_FALSE(started);
    EXPECT_EQ(out, "CreateProcess returned 0 !\n");
}

} // namespace
