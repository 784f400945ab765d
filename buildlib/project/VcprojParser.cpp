#include "project/VcprojParser.h"

#include "platform/File.h"
#include "util/Paths.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace Brenn {

namespace {

using Virtanel::XML::ReadResult;
using VLUtil::String;
using VLUtil::StringPairList;

// Visual C++ project files are a few hundred kilobytes at most.
constexpr size_t kMostBytes = 64 * 1024 * 1024;

bool isTree(const String& name) { return isText(name, "Filter") || isText(name, "File"); }

// Where the encoding name of the XML declaration lies in `bytes`; false when the file starts
// with no declaration naming one (a file with a byte order mark is Unicode, left to the reader).
bool findDeclaredEncoding(const std::string& bytes, size_t& start, size_t& length) {
    if (bytes.compare(0, 5, "<?xml") != 0)
        return false;
    size_t end = bytes.find("?>");
    size_t key = bytes.find("encoding");
    if (end == std::string::npos || key == std::string::npos || key > end)
        return false;
    size_t quote = bytes.find_first_of("\"'", key);
    if (quote == std::string::npos || quote > end)
        return false;
    size_t close = bytes.find(bytes[quote], quote + 1);
    if (close == std::string::npos || close > end)
        return false;
    start = quote + 1;
    length = close - start;
    return true;
}

// `bytes` in `encoding` turned into UTF-8 in `out`. False when iconv does not know the
// encoding (`*bad` stays npos) or at the first byte that is no text in it (`*bad` its offset).
bool toUtf8(const std::string& bytes, const std::string& encoding, std::string& out, size_t& bad) {
    bad = std::string::npos;
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char piece[4096];
    bool converted = true;
    // The final call with no input lets a stateful encoding end its last character.
    for (bool flushed = false; !flushed;) {
        char* to = piece;
        size_t toLeft = sizeof piece;
        flushed = inLeft == 0;
        size_t done = flushed ? iconv(converter, nullptr, nullptr, &to, &toLeft)
                              : iconv(converter, &in, &inLeft, &to, &toLeft);
        out.append(piece, sizeof piece - toLeft);
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            bad = bytes.size() - inLeft;
            converted = false;
            break;
        }
    }
    iconv_close(converter);
    return converted;
}

ReadResult
notText(const String& path, const std::string& bytes, size_t bad, const String& encoding) {
    ReadResult result;
    result.kind = ReadResult::Malformed;
    result.line = 1;
    for (size_t i = 0; i < bad && i < bytes.size(); ++i)
        result.line += bytes[i] == '\n' ? 1 : 0;
    result.reason = "not valid " + encoding + " text";
    std::printf("%s:%lu:  %s\n", path.c_str(), result.line, result.reason.c_str());
    return result;
}

String whyNotImported(const String& path, const ReadResult& read, const VcprojParser& parser) {
    if (!read.isWhole())
        return read.describe(path);
    if (!parser.isStopped())
        return path + ": the file holds no Visual C++ project";
    if (parser.getStoppedVersion().isEmpty())
        return path + ": the project names no format version; only version 8.00 is imported";
    return path + ": the project is of format version " + parser.getStoppedVersion() +
           "; only version 8.00 is imported";
}

} // namespace

VcprojParser::VcprojParser(const String& path)
    : XMLParser(Text::Skipped), directory(VLUtil::getAbsoluteDirectory(path)) {}

VcprojParser::~VcprojParser() { delete project; }

Project* VcprojParser::takeProject() {
    Project* taken = project;
    project = nullptr;
    return taken;
}

void VcprojParser::startElement(const String& name, const StringPairList& attributes) {
    if (stopped)
        return;
    if (isText(name, "VisualStudioProject")) {
        String version = attributeValue(attributes, "Version");
        if (!isText(version, "8,00") && !isText(version, "8.00")) {
            // Another format: nothing of this file is taken, not even a project read before.
            stopped = true;
            stoppedVersion = version;
            delete project;
            project = nullptr;
            return;
        }
        delete project;
        project = new Project(directory);
        project->setName(attributeValue(attributes, "Name"));
        cursor.reset(project);
        return;
    }
    if (isText(name, "Filter")) {
        cursor.enterItem(true, attributeValue(attributes, "Name"));
        return;
    }
    if (isText(name, "File")) {
        cursor.enterItem(false, sourceOnDisk(attributeValue(attributes, "RelativePath")));
        return;
    }
    // A Tool inside a File element is that one file's setting (FileConfiguration); taking it
    // for the project's would replace, say, the include folders of every file with one file's.
    if (project == nullptr || !isText(name, "Tool") || cursor.insideFile())
        return;
    const String tool = attributeValue(attributes, "Name");
    if (isText(tool, "VCCLCompilerTool")) {
        if (const String* include = findAttribute(attributes, "AdditionalIncludeDirectories"))
            project->setProperty("additionalIncludeDirectories", *include);
    } else if (isText(tool, "VCLibrarianTool")) {
        project->setProperty("configType", "lib");
        project->setProperty("outputPath", project->getName() + ".lib");
    } else if (isText(tool, "VCLinkerTool")) {
        project->setProperty("configType", "app");
        project->setProperty("additionalDependencies",
                             attributeValue(attributes, "AdditionalDependencies"));
        project->setProperty("additionalLibraryDirectories",
                             attributeValue(attributes, "AdditionalLibraryDirectories"));
    }
}

void VcprojParser::endElement(const String& name) {
    if (!stopped && isTree(name))
        cursor.leave();
}

String VcprojParser::sourceOnDisk(const String& path) {
    std::string found;
    if (Platform::findIgnoringCase(directory.c_str(), path.c_str(), found))
        return found.c_str();
    missingSources.add(path);
    return path;
}

ReadResult VcprojParser::read(const String& path) {
    std::string bytes;
    size_t start = 0;
    size_t length = 0;
    if (!Platform::readRegularFile(path.c_str(), kMostBytes, bytes) ||
        !findDeclaredEncoding(bytes, start, length))
        return parseFile(path);
    const std::string encoding = bytes.substr(start, length);
    std::string text;
    size_t bad = std::string::npos;
    if (Virtanel::XML::XMLParser::knowsEncoding(encoding.c_str()) ||
        !toUtf8(bytes, encoding, text, bad)) {
        if (bad == std::string::npos)
            return parseFile(path); // the reader names the encoding it does not know
        return notText(path, bytes, bad, encoding.c_str());
    }
    // The declaration must now say what the text is. It was read as ASCII, which the code
    // pages keep as it is; an encoding that does not (UTF-32) is left to the reader to refuse.
    if (start + length > text.size() || text.compare(start, length, encoding) != 0)
        return parseFile(path);
    text.replace(start, length, "UTF-8");
    std::FILE* stream = fmemopen(&text[0], text.size(), "r");
    if (stream == nullptr)
        return parseFile(path);
    ReadResult result = parseStream(stream, path);
    std::fclose(stream);
    return result;
}

Project*
importVcproj(const String& path, ReadResult* read, VLUtil::Vector<String>* missing, String* why) {
    VcprojParser parser(path);
    ReadResult result = parser.read(path);
    if (read != nullptr)
        *read = result;
    if (missing != nullptr)
        *missing = parser.getMissingSources();
    Project* project = result.isWhole() ? parser.takeProject() : nullptr;
    if (project == nullptr && why != nullptr)
        *why = whyNotImported(path, result, parser);
    return project;
}

} // namespace Brenn
