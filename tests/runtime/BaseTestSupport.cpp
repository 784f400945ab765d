/*
 * Reads a run's log, fits text against wildcard patterns and runs code in a child process, so that
 * a test can watch a panic from outside. The child works in a folder of its own, and the parent
 * reads the log there once the child has ended.
 */
#include "BaseTestSupport.h"

#include "ChildProcess.h"

#include <sstream>
#include <unistd.h>

namespace RuntimeTest {

std::string readLog(const std::string& folder) {
    return TestSupport::readFile(folder + "/log.txt");
}

bool matches(const std::string& text, const std::string& pattern) {
    std::function<bool(size_t, size_t)> from = [&](size_t t, size_t p) -> bool {
        if (p == pattern.size())
            return t == text.size();
        if (pattern[p] == '*') {
            // Backtracks over each length of the run, the empty one included; k may reach
            // text.size(), so a trailing star fits an empty rest.
            for (size_t k = t; k <= text.size(); ++k)
                if (from(k, p + 1))
                    return true;
            return false;
        }
        if (pattern[p] == '#') {
            size_t k = t;
            // The rest is tried after each digit, not just after the last: "#1" fits "21" only if
            // "#" stops at the 2.
            while (k < text.size() && text[k] >= '0' && text[k] <= '9') {
                ++k;
                if (from(k, p + 1))
                    return true;
            }
            return false;
        }
        return t < text.size() && text[t] == pattern[p] && from(t + 1, p + 1);
    };
    return from(0, 0);
}

int countLines(const std::string& text, const std::string& piece) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
        if (line.find(piece) != std::string::npos)
            ++count;
    return count;
}

int runChild(const std::string& folder, const std::function<void()>& body, int seconds) {
    TestSupport::ChildResult result = TestSupport::runInChild(
        [&] {
            // Without the change of directory the log would land elsewhere, so the child gives up
            // with a status of its own.
            if (chdir(folder.c_str()) != 0)
                _exit(126);
            body();
        },
        seconds);
    // An exit status is never negative, so -1 cannot be mistaken for one.
    return result.signal ? -1 : result.exitCode;
}

} // namespace RuntimeTest
