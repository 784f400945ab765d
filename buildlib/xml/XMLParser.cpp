#include "xml/XMLParser.h"

#include <expat.h>

#include <cstring>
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

// What one parse keeps between callbacks: the reader, one attribute list refilled for every
// element, and the element and attribute names seen so far. Documents repeat a handful of
// names thousands of times; handing out the same String for each saves an allocation per
// name, which is most of what reading a large project costs beyond expat itself.
struct ParseContext {
    XMLParser* reader;
    StringPairList attributes{8};
    VLUtil::Vector<String> names{16};

    // At most this many distinct names are kept; further ones are made fresh each time.
    static constexpr int32_t kMaxNames = 64;

    String name(const XML_Char* text) {
        const size_t length = std::strlen(text);
        for (const String& known : names) {
            if (static_cast<size_t>(known.length()) == length &&
                std::memcmp(known.c_str(), text, length) == 0)
                return known;
        }
        String made(text, static_cast<int32_t>(length));
        if (names.size() < kMaxNames)
            names.add(made);
        return made;
    }
};

String fromExpat(const XML_Char* text) { return String(text); }

void XMLCALL onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    ParseContext& context = *static_cast<ParseContext*>(userData);
    // A handler may start a parse of its own; the list is this parse's, so that is harmless.
    StringPairList& list = context.attributes;
    list.setSize(0);
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        list.add(VLUtil::StringPair{context.name(a[0]), fromExpat(a[1])});
    context.reader->startElement(context.name(name), list);
}

void XMLCALL onEndElement(void* userData, const XML_Char* name) {
    ParseContext& context = *static_cast<ParseContext*>(userData);
    context.reader->endElement(context.name(name));
}

void XMLCALL onCharacters(void* userData, const XML_Char* text, int length) {
    static_cast<ParseContext*>(userData)->reader->characters(String(text, length));
}

int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (std::strcmp(name, "Windows-1252") != 0 && std::strcmp(name, "windows-1252") != 0)
        return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

XML_Parser createParser(ParseContext* context, bool wantsCharacters) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        VLUtil::fatalError(VLUtil::kKitErrorCode, "XMLParser.cpp", __LINE__);
    XML_SetUserData(parser, context);
    XML_SetElementHandler(parser, onStartElement, onEndElement);
    if (wantsCharacters)
        XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
    return parser;
}

void printError(XML_Parser parser, const String& path, const char* text) {
    std::fputs(path.c_str(), stdout);
    std::printf(":%lu:  ", static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
    std::fputs(text, stdout);
}

// Feeds one piece; false after printing the error line.
bool feed(XML_Parser parser, const String& path, const char* bytes, size_t count, bool last,
          XML_Index fed) {
    if (XML_Parse(parser, bytes, static_cast<int>(count), last) == XML_STATUS_ERROR) {
        printError(parser, path, XML_ErrorString(XML_GetErrorCode(parser)));
        return false;
    }
    XML_Index parsed = XML_GetCurrentByteIndex(parser);
    if (parsed >= 0 && fed - parsed > kMaxPendingBytes) {
        printError(parser, path, "token too large");
        return false;
    }
    return true;
}

} // namespace

void XMLParser::startElement(const VLUtil::String&, const VLUtil::StringPairList&) {}
void XMLParser::endElement(const VLUtil::String&) {}
void XMLParser::characters(const VLUtil::String&) {}

void XMLParser::parseFile(const VLUtil::String& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        std::fputs("Failed to load XML file ", stdout);
        std::fputs(path.c_str(), stdout);
        std::fputs("\n", stdout);
        return;
    }
    parseStream(file, path);
    std::fclose(file);
}

void XMLParser::parseStream(std::FILE* file, const VLUtil::String& path) {
    ParseContext context{this};
    XML_Parser parser = createParser(&context, wantsCharacters);
    std::vector<char> piece(kPieceSize);
    XML_Index fed = 0;
    bool ended = false;
    while (!ended) {
        size_t count = std::fread(piece.data(), 1, piece.size(), file);
        // A file that ends exactly on a piece boundary still gets its final call, so that an
        // unfinished document is reported whatever the piece size; an empty file gets none.
        if (count == 0 && (fed == 0 || std::ferror(file)))
            break;
        ended = count == 0 || std::feof(file) || std::ferror(file);
        fed += static_cast<XML_Index>(count);
        if (!feed(parser, path, piece.data(), count, ended, fed))
            break;
    }
    XML_ParserFree(parser);
}

} // namespace XML
} // namespace Virtanel
