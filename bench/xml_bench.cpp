// XMLParser::parseFile on a generated 20 MB project-like file against a plain expat parse of the
// same file, read in the same pieces, with handlers that only count: both sides count the
// elements, end tags, attributes and bytes of text they were handed, and must agree.
#include "RatioReporter.h"
#include "xml/XMLParser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Owns a temporary file from construction to destruction. A copy would unlink the same path again,
// so the benchmarks use the one object by reference.
class ProjectFile {
public:
    ProjectFile() {
        char pattern[] = "/tmp/vlbench.XXXXXX";
        int fd = mkstemp(pattern);
        // mkstemp has put the real name into pattern by now, so the path is copied after the call.
        path_ = pattern;
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"2\">\n";
        text += "\t<Properties name=\"demo\" type=\"app\" deadCodeElim=\"true\"/>\n";
        // The size is tested only before a new folder, so the text ends a little over 20971520
        // bytes and no folder is left open. Each folder adds 41 elements and 81 attributes: its
        // own name, and path and kind on each of 40 files.
        for (int folder = 0; text.size() < (20u << 20); ++folder) {
            text += "\t<Folder name=\"folder" + std::to_string(folder) + "\">\n";
            for (int file = 0; file < 40; ++file)
                text += "\t\t<Sourcefile path=\".\\src\\folder" + std::to_string(folder) +
                        "\\file" + std::to_string(file) + ".cpp\" kind=\"c++\"/>\n";
            text += "\t</Folder>\n";
        }
        text += "</Project>\n";
        // A failed mkstemp is caught before write gets the descriptor. A short write aborts too,
        // since a truncated document would not be well formed.
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        close(fd);
        size_ = text.size();
    }
    ~ProjectFile() { unlink(path_.c_str()); }

    const std::string& path() const { return path_; }
    size_t size() const { return size_; }

private:
    std::string path_;
    size_t size_ = 0;
};

// The file is generated on the first call, which both benchmarks make before their timed loops,
// and is then shared. The static object's destructor removes it at normal exit.
const ProjectFile& projectFile() {
    static ProjectFile file;
    return file;
}

// What a parse saw, counted the same way on both sides.
struct Seen {
    double elements = 0;
    double ends = 0;
    double attributes = 0;
    double textBytes = 0;

    void countWork(benchmark::State& state) const {
        Bench::countWork(state, "elements", elements);
        Bench::countWork(state, "end tags", ends);
        Bench::countWork(state, "attributes", attributes);
        Bench::countWork(state, "text bytes", textBytes);
    }
};

class CountingReader : public Virtanel::XML::XMLParser {
public:
    void startElement(const VLUtil::String&, const VLUtil::StringPairList& attributes) override {
        ++seen.elements;
        seen.attributes += attributes.size();
    }
    void endElement(const VLUtil::String&) override { ++seen.ends; }
    void characters(const VLUtil::String& text) override { seen.textBytes += text.length(); }
    Seen seen;
};

void parseOurs(benchmark::State& state) {
    const ProjectFile& file = projectFile();
    Seen seen;
    for (auto _ : state) {
        // A new reader starts its counts at zero, so seen ends up with the counts of one parse and
        // not a sum over iterations.
        CountingReader reader;
        if (!reader.parseFile(file.path().c_str()).isWhole()) {
            // SkipWithError does not leave the loop by itself, so the break has to follow.
            state.SkipWithError("the parse failed");
            break;
        }
        benchmark::DoNotOptimize(reader.seen);
        seen = reader.seen;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    seen.countWork(state);
}

void XMLCALL countStart(void* data, const XML_Char*, const XML_Char** attributes) {
    Seen& seen = *static_cast<Seen*>(data);
    ++seen.elements;
    // expat passes names and values alternately, ended by a null pointer: path and kind arrive as
    // four pointers and the null, which counts as 2.
    for (const XML_Char** a = attributes; *a; a += 2)
        ++seen.attributes;
}
void XMLCALL countEnd(void* data, const XML_Char*) { ++static_cast<Seen*>(data)->ends; }
// expat's text has no terminating zero, so length is the only measure. One run of text may come in
// several calls, which leaves the sum unchanged.
void XMLCALL countText(void* data, const XML_Char*, int length) {
    static_cast<Seen*>(data)->textBytes += length;
}

// False when expat stopped at an error or the file could not be read to its end.
bool parseWithExpat(const std::string& path, std::vector<char>& piece, Seen& seen) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &seen);
    XML_SetElementHandler(parser, countStart, countEnd);
    XML_SetCharacterDataHandler(parser, countText);
    std::FILE* in = std::fopen(path.c_str(), "r");
    bool whole = in != nullptr;
    size_t count;
    while (whole && (count = std::fread(piece.data(), 1, piece.size(), in)) > 0)
        whole = XML_Parse(parser, piece.data(), static_cast<int>(count), std::feof(in)) ==
                XML_STATUS_OK;
    if (in != nullptr) {
        // fread returns 0 at a read error as well as at the end of the file; ferror tells them
        // apart.
        whole = whole && !std::ferror(in);
        std::fclose(in);
    }
    XML_ParserFree(parser);
    return whole;
}

void parseReference(benchmark::State& state) {
    const ProjectFile& file = projectFile();
    std::vector<char> piece(64 * 1024);
    Seen seen;
    for (auto _ : state) {
        // The handlers add to seen through the user data pointer, so it is cleared before each
        // parse.
        seen = Seen();
        if (!parseWithExpat(file.path(), piece, seen)) {
            state.SkipWithError("expat's parse failed");
            break;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    seen.countWork(state);
}

BENCHMARK(parseOurs)->Name("parse_20MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(parseReference)->Name("parse_20MB/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Bench::runWithRatios(argc, argv, {{"parse_20MB", 1.3}}); }
