/*
 * Remembers, for each build step, the command it ran, the files it wrote with their times, and the
 * files it read, so that a later build can skip it. load() reads the log file through Reader and
 * save() writes it through Writer; in between, holds() answers whether a step is up to date, and
 * drop() and record() replace its entry. readDependencyFile() supplies the inputs by splitting the
 * make rules a compiler writes. Times are nanoseconds since the epoch throughout, with -1 for a
 * file that cannot be looked up.
 */
#include "build/DependencyLog.h"

#include "platform/File.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

namespace Brenn {

namespace {

// Compared byte for byte on loading. A change to the format needs a change here, so that older
// logs are dropped and not misread.
constexpr char kVersionLine[] = "velora build log 1\n";
// Far above any real project's log; a larger file is no log of ours.
constexpr size_t kMaxLogBytes = 512u << 20;
constexpr size_t kMaxDependencyFileBytes = 64u << 20;

// Reads the log's text without trusting it: every read checks the end, and any surprise makes
// the whole log unreadable.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool literal(const char* expected) {
        for (; *expected != '\0'; ++expected, ++at_) {
            if (at_ >= text_.size() || text_[at_] != *expected)
                return false;
        }
        return true;
    }
    // A decimal number followed by one blank or line end, which is consumed.
    bool number(uint64_t* value, int base = 10) {
        uint64_t result = 0;
        size_t begin = at_;
        while (at_ < text_.size()) {
            int digit = digitOf(text_[at_], base);
            if (digit < 0)
                break;
            // Tests before multiplying, so the value never wraps. In base 10, after
            // 1844674407370955161 a digit 5 still fits in 64 bits and a 6 is refused.
            if (result > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
                return false;
            result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            ++at_;
        }
        // Refuses a missing number and one cut off by the end of the text; the separator must be
        // there.
        if (at_ == begin || at_ >= text_.size() || (text_[at_] != ' ' && text_[at_] != '\n'))
            return false;
        ++at_;
        *value = result;
        return true;
    }
    // Takes `count` bytes by length, so a path may itself hold blanks or line ends. The callers
    // keep `count` within the text's size, so count + 1 cannot wrap.
    bool bytes(size_t count, std::string* value) {
        if (text_.size() - at_ < count + 1 || text_[at_ + count] != '\n')
            return false;
        value->assign(text_, at_, count);
        at_ += count + 1;
        return true;
    }
    bool atEnd() const { return at_ == text_.size(); }

private:
    static int digitOf(char c, int base) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    const std::string& text_;
    size_t at_ = 0;
};

using Records = std::unordered_map<std::string, StepRecord>;

// Records name files by their place in the path table; a place beyond its end makes the log
// unreadable.
bool readIndex(Reader& in, const std::vector<std::string>& paths, std::string* path) {
    uint64_t index = 0;
    if (!in.number(&index) || index >= paths.size())
        return false;
    *path = paths[index];
    return true;
}

bool readPaths(Reader& in, const std::string& text, std::vector<std::string>& paths) {
    uint64_t count = 0;
    // A path takes at least three bytes in the log, so a count above the text's size is false. The
    // test also bounds the resize below.
    if (!in.number(&count) || count > text.size())
        return false;
    paths.resize(count);
    for (std::string& path : paths) {
        uint64_t length = 0;
        if (!in.number(&length) || length > text.size() || !in.bytes(length, &path))
            return false;
    }
    return true;
}

// Reads one line: the key's index, the command hash in hex, the number of outputs with an index
// and a time for each, then the number of inputs with their indexes. The record is stored only
// once the whole line has been read.
bool readRecord(Reader& in, const std::vector<std::string>& paths, Records& records) {
    std::string key;
    StepRecord record;
    uint64_t outputs = 0;
    uint64_t inputs = 0;
    if (!readIndex(in, paths, &key) || !in.number(&record.commandHash, 16) ||
        !in.number(&outputs) || outputs > paths.size())
        return false;
    for (uint64_t i = 0; i < outputs; ++i) {
        std::string output;
        uint64_t time = 0;
        // Times are kept signed, so a value that would turn negative is refused.
        if (!readIndex(in, paths, &output) || !in.number(&time) || time > INT64_MAX)
            return false;
        record.outputs.push_back(output);
        record.outputTimes.push_back(static_cast<int64_t>(time));
    }
    if (!in.number(&inputs) || inputs > paths.size())
        return false;
    for (uint64_t i = 0; i < inputs; ++i) {
        std::string input;
        if (!readIndex(in, paths, &input))
            return false;
        record.inputs.push_back(input);
    }
    records[key] = std::move(record);
    return true;
}

// May return false with some records already stored; load() clears them.
bool parseLog(const std::string& text, Records& records) {
    Reader in(text);
    std::vector<std::string> paths;
    uint64_t count = 0;
    if (!in.literal(kVersionLine) || !readPaths(in, text, paths) || !in.number(&count) ||
        count > text.size())
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!readRecord(in, paths, records))
            return false;
    }
    // The closing word shows that the file was not cut short, and nothing may follow it.
    return in.literal("end\n") && in.atEnd();
}

// Gathers the record lines while it numbers the paths they mention. The path table comes first in
// the file but is complete only after the last record, so text() joins the two at the end.
class Writer {
public:
    // Gives a path the next number at first sight and the same one afterwards: a, b, a become 0,
    // 1, 0.
    size_t indexOf(const std::string& path) {
        auto found = indexes_.emplace(path, paths_.size());
        if (found.second)
            paths_.push_back(&found.first->first);
        return found.first->second;
    }
    // `format` must take one unsigned long long.
    void number(uint64_t value, const char* format = "%llu") {
        char digits[32];
        std::snprintf(digits, sizeof digits, format, static_cast<unsigned long long>(value));
        lines_ += digits;
    }
    void path(const std::string& text) {
        number(indexOf(text));
        lines_ += ' ';
    }
    std::string text() const {
        std::string out = kVersionLine;
        out += std::to_string(paths_.size()) + "\n";
        for (const std::string* path : paths_) {
            out += std::to_string(path->size()) + " ";
            out += *path;
            out += '\n';
        }
        out += lines_;
        out += "end\n";
        return out;
    }
    std::string lines_;

private:
    std::map<std::string, size_t> indexes_;
    // In order of their numbers, pointing at the keys in indexes_; a map does not move its keys
    // when it grows.
    std::vector<const std::string*> paths_;
};

std::string logText(const Records& records) {
    // Sorted, so that the same records give the same file.
    std::vector<const Records::value_type*> sorted;
    for (const auto& entry : records)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
    Writer out;
    // The record count is the first thing in lines_, so it lands right after the path table, where
    // parseLog() expects it.
    out.number(sorted.size());
    out.lines_ += '\n';
    for (const auto* entry : sorted) {
        const StepRecord& record = entry->second;
        out.path(entry->first);
        out.number(record.commandHash, "%llx");
        out.lines_ += ' ';
        out.number(record.outputs.size());
        for (size_t i = 0; i < record.outputs.size(); ++i) {
            out.lines_ += ' ';
            out.path(record.outputs[i]);
            out.number(static_cast<uint64_t>(record.outputTimes[i]));
        }
        out.lines_ += ' ';
        out.number(record.inputs.size());
        for (const std::string& input : record.inputs) {
            // The blank goes before each index, so the last one is followed directly by the line
            // end. Reader::number() consumes exactly one separator, and a second would make the
            // log unreadable.
            out.lines_ += ' ';
            out.number(out.indexOf(input));
        }
        out.lines_ += '\n';
    }
    return out.text();
}

// Makes "src/a.h" in "/work" into "/work/src/a.h"; absolute names, and any name when the folder is
// empty, stay as they are.
std::string inFolder(const std::string& name, const std::string& folder) {
    if (name.empty() || name[0] == '/' || folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names of a make rule text, as make splits them; `colons` gets, per name, whether it
// ended a rule's targets.
void splitMakeNames(const std::string& text,
                    std::vector<std::string>& names,
                    std::vector<bool>& endsTargets) {
    std::string name;
    // Stores the name read so far. "a.o: a.c b.h" with a line end gives a.o marked as ending the
    // targets, then a.c, b.h and an empty unmarked name for the end of the rule.
    auto flush = [&](bool colon) {
        if (!name.empty() || colon) {
            names.push_back(name);
            endsTargets.push_back(colon);
        }
        name.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && (next == ' ' || next == '#')) {
            name += next;
            ++i;
        } else if (c == '\\' && (next == '\n' || (next == '\r' && i + 2 < text.size()))) {
            // A joined line ends the name but not the rule, so no empty name is stored.
            flush(false);
            i += next == '\r' ? 2 : 1;
        } else if (c == '$' && next == '$') {
            // Make writes a dollar sign in a name as two.
            name += '$';
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            flush(false);
            if (c == '\n') {
                names.push_back(std::string());
                endsTargets.push_back(false); // a rule ends
            }
        } else if (c == ':' &&
                   (next == ' ' || next == '\t' || next == '\n' || next == '\0' || next == '\r')) {
            // Only a colon before a blank, a line end or the end of the text gets here; the one in
            // "c:/x.h" stays part of the name.
            flush(true);
        } else {
            name += c;
        }
    }
    flush(false);
}

} // namespace

int64_t fileTime(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The wall clock, since file times count from the same epoch and the two are compared.
int64_t fileClockNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Looks each path up once and remembers a missing file (-1) as well, so whoever rewrites a file
// must call forget() or set() for it.
int64_t FileTimes::of(const std::string& path) {
    auto found = known_.find(path);
    if (found != known_.end())
        return found->second;
    int64_t time = fileTime(path);
    known_.emplace(path, time);
    return time;
}

// The 64-bit FNV-1a hash; the multiplication is meant to wrap. The values are kept in the log, so
// another hash would make every stored record stale.
uint64_t hashText(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Starts empty and unchanged if the file cannot be read, so a first build is no special case.
void DependencyLog::load(const std::string& file) {
    file_ = file;
    records_.clear();
    changed_ = false;
    std::string text;
    if (!Platform::readRegularFile(file, kMaxLogBytes, text))
        return;
    if (!parseLog(text, records_)) {
        records_.clear();
        changed_ = true; // a damaged log is replaced by what this build learns
    }
}

// Writes only when something changed. After a failed write changed_ stays set, so another call
// tries again.
bool DependencyLog::save() {
    if (!changed_ || file_.empty())
        return true;
    std::string text = logText(records_);
    if (!Platform::replaceFile(file_, text.data(), text.size()))
        return false;
    changed_ = false;
    return true;
}

void DependencyLog::forget() {
    records_.clear();
    // Keeps save() from writing an empty log back after the file is removed.
    changed_ = false;
    if (!file_.empty())
        unlink(file_.c_str());
}

// The pointer is good only until the record is dropped or the log is loaded again or forgotten.
const StepRecord* DependencyLog::find(const std::string& key) const {
    auto found = records_.find(key);
    return found != records_.end() ? &found->second : nullptr;
}

// True only if the command is the same, each output still has its recorded time, and no input is
// newer than the oldest output. A record without outputs proves nothing and never holds.
bool DependencyLog::holds(const std::string& key, uint64_t commandHash, FileTimes& times) const {
    const StepRecord* record = find(key);
    if (record == nullptr || record->commandHash != commandHash || record->outputs.empty())
        return false;
    int64_t oldest = INT64_MAX;
    for (size_t i = 0; i < record->outputs.size(); ++i) {
        // Looked up afresh and compared for equality, so an output replaced by an older file is
        // noticed too.
        int64_t time = fileTime(record->outputs[i]);
        if (time < 0 || time != record->outputTimes[i])
            return false;
        oldest = std::min(oldest, time);
    }
    for (const std::string& input : record->inputs) {
        // With outputs at 100 and 120, an input at 110 fails, as the output from 100 may lack its
        // change; an input at exactly 100 passes.
        int64_t time = times.of(input);
        if (time < 0 || time > oldest)
            return false;
    }
    // The outputs may be inputs of a later step, which then need not look them up again.
    for (size_t i = 0; i < record->outputs.size(); ++i)
        times.set(record->outputs[i], record->outputTimes[i]);
    return true;
}

void DependencyLog::drop(const std::string& key) {
    if (records_.erase(key) != 0)
        changed_ = true;
}

void DependencyLog::record(const std::string& key,
                           uint64_t commandHash,
                           const std::vector<std::string>& outputs,
                           const std::vector<std::string>& inputs,
                           int64_t started) {
    // Dropped first, so each early return below leaves the step without a record and the next
    // build runs it again.
    drop(key);
    StepRecord record;
    record.commandHash = commandHash;
    record.outputs = outputs;
    int64_t oldest = INT64_MAX;
    for (const std::string& output : outputs) {
        int64_t time = fileTime(output);
        if (time < 0)
            return;
        record.outputTimes.push_back(time);
        oldest = std::min(oldest, time);
    }
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        // Several rules may name the same header; it is checked and stored once.
        if (!seen.insert(input).second)
            continue;
        // Asks the file system and not a FileTimes, whose remembered time could be older than a
        // change made meanwhile. If the step started at 200, an input at 210 prevents the record
        // even when the output is from 300.
        int64_t time = fileTime(input);
        // Changed while the step ran: the output may hold the older text.
        if (time < 0 || time > started || time > oldest)
            return;
        record.inputs.push_back(input);
    }
    records_[key] = std::move(record);
    changed_ = true;
}

// Appends the prerequisites of all rules to `inputs`, duplicates included. False means the file
// could not be read or held no rule, which is different from a rule that lists nothing.
bool readDependencyFile(const std::string& path,
                        const std::string& folder,
                        std::vector<std::string>& inputs) {
    std::string text;
    if (!Platform::readRegularFile(path, kMaxDependencyFileBytes, text))
        return false;
    std::vector<std::string> names;
    std::vector<bool> endsTargets;
    splitMakeNames(text, names, endsTargets);
    bool anyRule = false;
    bool inPrerequisites = false;
    for (size_t i = 0; i < names.size(); ++i) {
        // The name that ends the targets is not an input itself. Targets before it are passed over
        // too, as inPrerequisites is still false: "a.o a.d: a.c" yields a.c alone.
        if (endsTargets[i]) {
            anyRule = true;
            inPrerequisites = true;
        } else if (names[i].empty()) {
            inPrerequisites = false; // the line ended
        } else if (inPrerequisites) {
            // The compiler names files relative to the folder it ran in, so they are made full
            // paths before their times are looked up.
            inputs.push_back(inFolder(names[i], folder));
        }
    }
    return anyRule;
}

} // namespace Brenn
