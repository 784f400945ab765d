// Virtanel::XML::XMLParser: the event-driven reader behind every XML file the build tool
// reads. parseFile() feeds a file to expat and turns its callbacks into calls of the three
// virtual handlers; a subclass overrides them and builds its result as the file is read. No
// document tree is built.
//
// Handler arguments are owned by the reader and live for the call only; a handler that keeps
// one copies the VLUtil::String (which shares its buffer). Text is the UTF-8 that expat
// delivers; a file declared "Windows-1252" (or "windows-1252") is read with each byte taken as
// the code point of the same number.
//
// One parseFile() at a time per object; objects on different threads do not interfere.
#pragma once

#include "util/String.h"
#include "util/StringPairList.h"

#include <cstdio>

namespace Virtanel {
namespace XML {

class XMLParser {
public:
    virtual ~XMLParser() = default;

    // `attributes` holds (name, value) pairs in document order.
    virtual void startElement(const VLUtil::String& name, const VLUtil::StringPairList& attributes);
    virtual void endElement(const VLUtil::String& name);
    // One run of character data; expat may split a text node into several runs.
    virtual void characters(const VLUtil::String& text);

    // Reads the whole file, calling the handlers. Returns nothing: the subclass's own state says
    // whether what it needed was there. A file that cannot be opened, or that is no regular file
    // (a folder, a named pipe, a device: refused without waiting or reading), prints "Failed to
    // load XML file <path>" and calls no handler; malformed XML prints "<path>:<line>:  <expat's text>"
    // (no line break) and keeps the handler calls made before the error.
    void parseFile(const VLUtil::String& path);

    // As parseFile(), from an open stream; `path` names it in the error line.
    void parseStream(std::FILE* file, const VLUtil::String& path);
};

} // namespace XML
} // namespace Virtanel
