// XMLParser::parseFile on a generated 20 MB project-like file against a plain expat parse of the
// same file with empty handlers, read in the same pieces.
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

class ProjectFile {
public:
    ProjectFile() {
        char pattern[] = "/tmp/vlbench.XXXXXX";
        int fd = mkstemp(pattern);
        path_ = pattern;
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project version=\"2\">\n";
        text += "\t<Properties name=\"demo\" type=\"app\" deadCodeElim=\"true\"/>\n";
        for (int folder = 0; text.size() < (20u << 20); ++folder) {
            text += "\t<Folder name=\"folder" + std::to_string(folder) + "\">\n";
            for (int file = 0; file < 40; ++file)
                text += "\t\t<Sourcefile path=\".\\src\\folder" + std::to_string(folder) +
                        "\\file" + std::to_string(file) + ".cpp\" kind=\"c++\"/>\n";
            text += "\t</Folder>\n";
        }
        text += "</Project>\n";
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

const ProjectFile& projectFile() {
    static ProjectFile file;
    return file;
}

class CountingReader : public Virtanel::XML::XMLParser {
public:
    void startElement(const VLUtil::String&, const VLUtil::StringPairList& attributes) override {
        elements += attributes.size();
    }
    long elements = 0;
};

void parseOurs(benchmark::State& state) {
    const ProjectFile& file = projectFile();
    for (auto _ : state) {
        CountingReader reader;
        reader.parseFile(file.path().c_str());
        benchmark::DoNotOptimize(reader.elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void XMLCALL countStart(void* data, const XML_Char*, const XML_Char** attributes) {
    for (const XML_Char** a = attributes; *a; a += 2)
        ++*static_cast<long*>(data);
}
void XMLCALL ignoreEnd(void*, const XML_Char*) {}
void XMLCALL ignoreText(void*, const XML_Char*, int) {}

void parseReference(benchmark::State& state) {
    const ProjectFile& file = projectFile();
    std::vector<char> piece(64 * 1024);
    for (auto _ : state) {
        long elements = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(parser, countStart, ignoreEnd);
        XML_SetCharacterDataHandler(parser, ignoreText);
        std::FILE* in = std::fopen(file.path().c_str(), "r");
        size_t count;
        while ((count = std::fread(piece.data(), 1, piece.size(), in)) > 0)
            XML_Parse(parser, piece.data(), static_cast<int>(count), std::feof(in));
        std::fclose(in);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

BENCHMARK(parseOurs)->Name("parse_20MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(parseReference)->Name("parse_20MB/reference")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return Bench::runWithRatios(argc, argv, {{"parse_20MB", 1.3}}); }
