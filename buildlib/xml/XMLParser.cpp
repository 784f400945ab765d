#include "xml/XMLParser.h"

#include "platform/File.h"

#include <expat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace Virtanel {
namespace XML {

namespace {

using VLUtil::String;
using VLUtil::StringPairList;

// Bytes read from the file per piece; the result does not depend on it.
constexpr size_t kPieceSize = 64 * 1024;

// The most input expat may hold back as one unfinished token (a name, an attribute list, a
// comment). Expat rescans such a token each time a piece arrives, so a larger one is refused
// rather than buffered and rescanned without bound; no file the tool reads comes near it.
constexpr XML_Index kMaxPendingBytes = 1024 * 1024;

// Names and short values repeat throughout a file ("Sourcefile", "path", "true"). Handing out
// one shared buffer per distinct text saves the two allocations of a new string each time; a
// handler that changes one gets its own copy as with any shared string.
class TextCache {
public:
    String get(const XML_Char* text) { return get(text, std::strlen(text)); }

    String get(const XML_Char* text, size_t length) {
        if (length == 0 || length > kMaxLength)
            return String(text, static_cast<int32_t>(length));
        // Length and the outer bytes tell the few distinct names of a file apart; a collision
        // only costs a fresh string.
        size_t slot = (length * 31 + static_cast<unsigned char>(text[0]) * 7 +
                       static_cast<unsigned char>(text[length - 1])) %
                      kEntries;
        String& cached = entries_[slot];
        if (cached.length() != static_cast<int32_t>(length) ||
            std::memcmp(cached.c_str(), text, length) != 0)
            cached = String(text, static_cast<int32_t>(length));
        return cached;
    }

private:
    static constexpr size_t kMaxLength = 16;
    static constexpr size_t kEntries = 509;
    String entries_[kEntries];
};

// What the callbacks see as expat's user data, for one parse. The attribute list is emptied
// and refilled for each element rather than allocated anew.
struct ParseState {
    XMLParser* reader;
    TextCache texts;
    StringPairList attributes{4};
};

void XMLCALL onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    ParseState* state = static_cast<ParseState*>(userData);
    StringPairList& list = state->attributes;
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        list.add(VLUtil::StringPair{state->texts.get(a[0]), state->texts.get(a[1])});
    state->reader->startElement(state->texts.get(name), list);
    list.clear();
}

void XMLCALL onEndElement(void* userData, const XML_Char* name) {
    ParseState* state = static_cast<ParseState*>(userData);
    state->reader->endElement(state->texts.get(name));
}

void XMLCALL onCharacters(void* userData, const XML_Char* text, int length) {
    ParseState* state = static_cast<ParseState*>(userData);
    state->reader->characters(state->texts.get(text, static_cast<size_t>(length)));
}

bool isWindows1252(const char* name) {
    return std::strcmp(name, "Windows-1252") == 0 || std::strcmp(name, "windows-1252") == 0;
}

int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (!isWindows1252(name))
        return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

XML_Parser createParser(ParseState* state, bool passText) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        VLUtil::fatalError(VLUtil::kKitErrorCode, "XMLParser.cpp", __LINE__);
    XML_SetUserData(parser, state);
    XML_SetElementHandler(parser, onStartElement, onEndElement);
    if (passText)
        XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
    return parser;
}

ReadResult malformed(XML_Parser parser, const String& path, const char* text) {
    ReadResult result;
    result.kind = ReadResult::Malformed;
    result.reason = text;
    result.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(parser));
    std::fputs(path.c_str(), stdout);
    std::printf(":%lu:  ", result.line);
    std::fputs(text, stdout);
    // Ended here, so that the next line printed does not join it.
    std::fputc('\n', stdout);
    return result;
}

// Feeds one piece; a Malformed result after printing the error line.
ReadResult feed(XML_Parser parser,
                const String& path,
                const char* bytes,
                size_t count,
                bool last,
                XML_Index fed) {
    if (XML_Parse(parser, bytes, static_cast<int>(count), last) == XML_STATUS_ERROR)
        return malformed(parser, path, XML_ErrorString(XML_GetErrorCode(parser)));
    XML_Index parsed = XML_GetCurrentByteIndex(parser);
    if (parsed >= 0 && fed - parsed > kMaxPendingBytes)
        return malformed(parser, path, "token too large");
    return ReadResult();
}

ReadResult unreadable(const std::string& reason) {
    ReadResult result;
    result.kind = ReadResult::Unreadable;
    result.reason = reason.c_str();
    return result;
}

} // namespace

VLUtil::String ReadResult::describe(const VLUtil::String& path) const {
    if (kind == Malformed)
        return path + ":" + VLUtil::String(std::to_string(line).c_str()) + ": " + reason;
    return path + ": " + reason;
}

bool XMLParser::knowsEncoding(const char* name) {
    static const char* const kExpatsOwn[] = {
        "UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "ISO-8859-1", "US-ASCII"};
    for (const char* known : kExpatsOwn)
        if (strcasecmp(name, known) == 0)
            return true;
    return isWindows1252(name);
}

void XMLParser::startElement(const VLUtil::String&, const VLUtil::StringPairList&) {}
void XMLParser::endElement(const VLUtil::String&) {}
void XMLParser::characters(const VLUtil::String&) {}

ReadResult XMLParser::parseFile(const VLUtil::String& path) {
    // A folder, a named pipe or a device is no file to load: refused before a byte is read,
    // and without waiting for a pipe's writer.
    Platform::ReadProblem why;
    int fd = Platform::openRegularFile(path.c_str(), &why);
    std::FILE* file = fd >= 0 ? fdopen(fd, "r") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            why.kind = Platform::ReadProblem::CannotOpen;
            why.error = errno;
            close(fd);
        }
        std::fputs("Failed to load XML file ", stdout);
        std::fputs(path.c_str(), stdout);
        std::fputs("\n", stdout);
        return unreadable(why.text());
    }
    ReadResult result = parseStream(file, path);
    std::fclose(file);
    return result;
}

ReadResult XMLParser::parseStream(std::FILE* file, const VLUtil::String& path) {
    ParseState state{this, {}, StringPairList(4)};
    XML_Parser parser = createParser(&state, text_ == Text::Passed);
    std::vector<char> piece(kPieceSize);
    XML_Index fed = 0;
    ReadResult result;
    bool ended = false;
    while (!ended && result.isWhole()) {
        size_t count = std::fread(piece.data(), 1, piece.size(), file);
        if (std::ferror(file)) {
            // What came before may look whole; only the file's end says it is.
            result = unreadable(std::strerror(errno));
            break;
        }
        // A file that ends exactly on a piece boundary still gets its final call, so that an
        // unfinished document is reported whatever the piece size; an empty file gets none.
        if (count == 0 && fed == 0)
            break;
        ended = count == 0 || std::feof(file);
        fed += static_cast<XML_Index>(count);
        result = feed(parser, path, piece.data(), count, ended, fed);
    }
    XML_ParserFree(parser);
    return result;
}

} // namespace XML
} // namespace Virtanel
