// The build's memory between runs: for each step that made files (a compile, the link, a
// package), the hash of its command line, the files it wrote with their modification times,
// and the files it read. A step whose record still holds is skipped.
//
// The log is one file in the output folder (kLogName), read once at the start of a build and
// written whole, through a temporary file and a rename, when the build has changed it. A log
// that is missing, damaged, cut short or of another version reads as empty: everything is
// built, and nothing is reported. The text format: a version line, a table of paths (each as
// its length in bytes, a blank and its bytes, so that any byte may stand in a name), then one
// line per record of path-table numbers, then "end".
//
// A record holds when its command hash is the same, every file it wrote is there with the
// very time it had when the step ended (a half-written file left by a stopped step, or one
// another step wrote over, has another time), and no file it read is missing or newer than
// the oldest of them.
//
// One thread; nothing here runs a tool.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Brenn {

inline constexpr char kLogName[] = "build.deps";

// A file's modification time in nanoseconds, -1 when there is no such file.
int64_t fileTime(const std::string& path);

// The clock file times are taken from, now. Its fine reading: a file written before this
// moment never has a later time (file systems stamp with the same clock, often coarser); one
// written after it may, within a clock tick, have an earlier one.
int64_t fileClockNow();

// Modification times looked up once per build: the sources and headers many compiles share,
// and the outputs a check found unchanged (the link reads every assembly file). A file the
// build writes is forgotten before it is written.
class FileTimes {
public:
    int64_t of(const std::string& path);
    void set(const std::string& path, int64_t time) { known_[path] = time; }
    void forget(const std::string& path) { known_.erase(path); }

private:
    std::unordered_map<std::string, int64_t> known_;
};

// 64-bit FNV-1a of `text`; the same in every run and on every machine.
uint64_t hashText(const std::string& text);

struct StepRecord {
    uint64_t commandHash = 0;
    std::vector<std::string> outputs;
    std::vector<int64_t> outputTimes; // one per output
    std::vector<std::string> inputs;
};

class DependencyLog {
public:
    // Reads `file`; whatever cannot be read leaves the log empty.
    void load(const std::string& file);
    // Writes the log to the file it was loaded from, when something changed. False when the
    // write failed (the old file stays; the next build then does more work, never less).
    bool save();
    // Removes every record and the file itself (a rebuild).
    void forget();

    const StepRecord* find(const std::string& key) const;
    // Whether `key`'s record holds for `commandHash` (see above). Inputs are looked up through
    // `times`; outputs always on disk, and those found unchanged are kept in `times`.
    bool holds(const std::string& key, uint64_t commandHash, FileTimes& times) const;
    void drop(const std::string& key);
    // Records the step `key` that began at `started` (fileClockNow()) and has just ended well:
    // its outputs' times are read now. Nothing is recorded (and the old record goes) when an
    // output is missing, or an input is missing or was changed after the step began: its output
    // may not match what is on disk now.
    void record(const std::string& key,
                uint64_t commandHash,
                const std::vector<std::string>& outputs,
                const std::vector<std::string>& inputs,
                int64_t started);
    size_t size() const { return records_.size(); }

private:
    std::string file_;
    std::unordered_map<std::string, StepRecord> records_;
    bool changed_ = false;
};

// The prerequisites of a make-style dependency file (what gcc writes for DEPENDENCIES_OUTPUT):
// every name after a rule's ":", with "\ ", "\#" and "$$" read as the characters they stand for
// and line continuations joined. Relative names are taken from `folder`. False when the file
// cannot be read or holds no rule.
bool readDependencyFile(const std::string& path,
                        const std::string& folder,
                        std::vector<std::string>& inputs);

} // namespace Brenn
