// Reading and writing a project of 20,000 files in 500 folders with 100 criteria: the reader
// against a raw expat parse of the same file (handlers that do nothing), the writer (toXml and
// the file write) against writing the same bytes with one fwrite.
#include "RatioReporter.h"
#include "ScratchDir.h"

#include <benchmark/benchmark.h>

#include "project/Project.h"
#include "project/ProjectParser.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace {

// Builds one large project in memory, serialises it once, and keeps both the XML text and a file
// holding it as shared input for the four benchmarks below. The write pair sends the same project
// to disk, once as the ready text and once through a fresh toXml() per iteration. The read pair
// goes over the saved file, once with bare expat callbacks and once with ProjectParser, and both
// count folders and files so that the work can be compared. main builds the fixture before the
// benchmarks run, so its cost falls outside their timings, and deletes it after them.
struct Fixture {
    // Declared first so that it is destroyed last, after the project that was given its path.
    Bench::ScratchDir dir;
    std::unique_ptr<Brenn::Project> project;
    std::string path;
    std::string text;

    Fixture() {
        project = std::make_unique<Brenn::Project>(dir.path.c_str());
        // An ampersand cannot stand bare in XML text, so this name makes escaping part of the
        // work.
        project->setName("Big & \"busy\"");
        project->setProperty("additionalIncludeDirectories", "inc;..\\shared\\include;$(Kit)");
        for (int i = 0; i < 100; ++i) {
            std::string n = std::to_string(i);
            switch (i % 5) {
            case 0:
                project->addCriterion(new Brenn::Has(("Feature/" + n).c_str()));
                break;
            case 1:
                project->addCriterion(new Brenn::Lacks(("Bug/" + n).c_str()));
                break;
            case 2:
                // i is 2, 7, 12 and so on here, so the flag alternates between true and false.
                project->addCriterion(new Brenn::Not(i % 2 == 0, ("Name" + n).c_str()));
                break;
            case 3:
                project->addCriterion(new Brenn::Is(false, ("Device" + n).c_str()));
                break;
            default:
                project->addCriterion(
                    new Brenn::Constant(Brenn::GT, ("ScreenSize/X,pixels" + n).c_str(), i, true));
            }
        }
        for (int f = 0; f < 500; ++f) {
            std::string folder = "module" + std::to_string(f);
            Brenn::Folder* item = new Brenn::Folder(project->getRoot(), folder.c_str());
            for (int s = 0; s < 40; ++s) {
                // s values 9, 19, 29 and 39 give .lst, so each folder gets 36 .cpp and 4 .lst
                // files.
                std::string file = ".\\src\\" + folder + "\\source_file_" + std::to_string(s) +
                                   (s % 10 == 9 ? ".lst" : ".cpp");
                new Brenn::Sourcefile(file.c_str(), item);
            }
        }
        const VLUtil::String& xml = project->toXml();
        text.assign(xml.c_str(), xml.length());
        path = dir.path + "/Big.vlp";
        Bench::writeFile(path, text);
        std::fprintf(stderr, "project file: %zu bytes\n", text.size());
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// The bytes that reached the file: 0 when it could not be written whole.
double writeBytes(const std::string& path, const char* bytes, size_t size) {
    // Mode "w" truncates, so repeated iterations rewrite one file instead of growing it.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return 0;
    size_t written = std::fwrite(bytes, 1, size, file);
    // fclose comes first in the condition so that it runs even after a short write; it also
    // flushes the buffer, so a late write error shows up here.
    return std::fclose(file) == 0 && written == size ? static_cast<double>(size) : 0;
}

void WriteReference(benchmark::State& state) {
    Fixture& f = fixture();
    std::string out = f.dir.path + "/reference.vlp";
    double written = 0;
    for (auto _ : state)
        written = writeBytes(out, f.text.data(), f.text.size());
    Bench::countWork(state, "bytes written", written);
}
BENCHMARK(WriteReference)->Name("write/reference")->Unit(benchmark::kMillisecond);

void WriteProject(benchmark::State& state) {
    Fixture& f = fixture();
    std::string out = f.dir.path + "/written.vlp";
    double written = 0;
    for (auto _ : state) {
        // Serialising stays inside the timed loop, unlike in WriteReference, which reuses the
        // fixture's text.
        const VLUtil::String& xml = f.project->toXml();
        written = writeBytes(out, xml.c_str(), static_cast<size_t>(xml.length()));
    }
    Bench::countWork(state, "bytes written", written);
}
BENCHMARK(WriteProject)->Name("write/ours")->Unit(benchmark::kMillisecond);

// The elements a read must turn into folders and files.
struct Items {
    double folders = 0, files = 0;
};

void XMLCALL countItem(void* data, const XML_Char* name, const XML_Char**) {
    Items& items = *static_cast<Items*>(data);
    if (std::strcmp(name, "File") == 0)
        ++items.files;
    else if (std::strcmp(name, "Folder") == 0)
        ++items.folders;
}
void XMLCALL noEnd(void*, const XML_Char*) {}

// Walks depth first and leaves out the item it is given: a root holding one folder with 40 files
// adds 1 folder and 40 files.
void countTree(const Brenn::ProjectItem& item, Items& items) {
    for (const Brenn::ProjectItem* child : item.getChildren()) {
        if (child->getType() == Brenn::ProjectItem::FolderType)
            ++items.folders;
        else
            ++items.files;
        countTree(*child, items);
    }
}

void countItems(benchmark::State& state, const Items& items) {
    Bench::countWork(state, "folders", items.folders);
    Bench::countWork(state, "files", items.files);
}

void ReadReference(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<char> piece(64 * 1024);
    Items items;
    for (auto _ : state) {
        // Starts again from zero each time, so the reported counts are those of one pass, not of
        // the whole run.
        items = Items();
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &items);
        XML_SetElementHandler(parser, countItem, noEnd);
        std::FILE* file = std::fopen(f.path.c_str(), "r");
        size_t got;
        // The empty read at the end of the file still reaches expat, as the final call that
        // completes the document. A file of 100,000 bytes takes calls of 65,536, 34,464 and 0
        // bytes.
        do {
            got = std::fread(piece.data(), 1, piece.size(), file);
            if (XML_Parse(parser, piece.data(), static_cast<int>(got), got == 0) ==
                XML_STATUS_ERROR)
                state.SkipWithError("expat error");
        } while (got > 0);
        std::fclose(file);
        XML_ParserFree(parser);
    }
    countItems(state, items);
}
BENCHMARK(ReadReference)->Name("read/reference")->Unit(benchmark::kMillisecond);

void ReadProject(benchmark::State& state) {
    Fixture& f = fixture();
    Items items;
    for (auto _ : state) {
        Brenn::ProjectParser parser(f.path.c_str());
        std::unique_ptr<Brenn::Project> project(parser.takeProject());
        // Counting and freeing the tree are not reading it.
        state.PauseTiming();
        items = Items();
        if (project == nullptr)
            state.SkipWithError("read failed");
        else
            countTree(*project->getRoot(), items);
        // Freed explicitly while the clock is stopped; left to the end of the scope, the tree
        // would be destroyed after ResumeTiming and be timed.
        project.reset();
        state.ResumeTiming();
    }
    countItems(state, items);
}
BENCHMARK(ReadProject)->Name("read/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    fixture();
    int result = Bench::runWithRatios(argc, argv, {{"read", 1.5}, {"write", 2.0}});
    // The static pointer in fixture() keeps its old value after this, so nothing may call
    // fixture() from here on.
    delete &fixture();
    return result;
}
