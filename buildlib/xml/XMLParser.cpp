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

String fromExpat(const XML_Char* text) { return String(text); }

void XMLCALL onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    StringPairList list(4);
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
        list.add(VLUtil::StringPair{fromExpat(a[0]), fromExpat(a[1])});
    static_cast<XMLParser*>(userData)->startElement(fromExpat(name), list);
}

void XMLCALL onEndElement(void* userData, const XML_Char* name) {
    static_cast<XMLParser*>(userData)->endElement(fromExpat(name));
}

void XMLCALL onCharacters(void* userData, const XML_Char* text, int length) {
    static_cast<XMLParser*>(userData)->characters(String(text, length));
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

XML_Parser createParser(XMLParser* reader) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        VLUtil::fatalError(VLUtil::kKitErrorCode, "XMLParser.cpp", __LINE__);
    XML_SetUserData(parser, reader);
    XML_SetElementHandler(parser, onStartElement, onEndElement);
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
    XML_Parser parser = createParser(this);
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
