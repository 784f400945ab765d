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

// How a parseFile() ended. Whole: the file was read to its end without an XML error (an
// empty file included: no handler was called). Unreadable: it could not be opened or read, or
// it is no regular file. Malformed: it broke off at an XML error; the handlers saw only what
// came before it, so a reader must not take what it built as the file's content.
struct ReadResult {
    enum Kind { Whole, Unreadable, Malformed };
    Kind kind = Whole;
    // Unreadable: why ("is a folder", "No such file or directory"); Malformed: expat's text.
    VLUtil::String reason;
    // Malformed: the line of the error, counted from 1.
    unsigned long line = 0;

    bool isWhole() const { return kind == Whole; }
    // "<path>: <reason>" or, for an XML error, "<path>:<line>: <reason>", as a compiler names a
    // place in a file.
    VLUtil::String describe(const VLUtil::String& path) const;
};

class XMLParser {
public:
    virtual ~XMLParser() = default;

    // `attributes` holds (name, value) pairs in document order.
    virtual void startElement(const VLUtil::String& name, const VLUtil::StringPairList& attributes);
    virtual void endElement(const VLUtil::String& name);
    // One run of character data; expat may split a text node into several runs.
    virtual void characters(const VLUtil::String& text);

    // Reads the whole file, calling the handlers, and says how the read ended. A file that
    // cannot be opened, or that is no regular file (a folder, a named pipe, a device: refused
    // without waiting or reading), prints "Failed to load XML file <path>" and calls no handler;
    // malformed XML prints "<path>:<line>:  <expat's text>" and a line break after the handler
    // calls made before the error. Whether what the file held is what the subclass needed is
    // the subclass's own business.
    ReadResult parseFile(const VLUtil::String& path);

    // As parseFile(), from an open stream; `path` names it in the error line.
    ReadResult parseStream(std::FILE* file, const VLUtil::String& path);

    // Whether a file declared in the encoding `name` is read (expat's own encodings, any
    // case, and the two Windows-1252 spellings); any other declared name is an XML error.
    static bool knowsEncoding(const char* name);

protected:
    // A reader with no use for character data is made with Text::Skipped: characters() is then
    // never called, and the runs between elements (a line break and tabs before every element
    // of the kit's files) are not each made into a string for nothing.
    enum class Text { Passed, Skipped };
    XMLParser() = default;
    explicit XMLParser(Text text) : text_(text) {}

private:
    Text text_ = Text::Passed;
};

} // namespace XML
} // namespace Virtanel
