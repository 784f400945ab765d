#include "util/Text.h"

#include <cctype>
#include <cstdio>

namespace VLUtil {

void stringsplit(const String& textIn, const String& separatorIn, Vector<String>& output) {
    // Either argument may be an element of `output`, which growing it would free; the copies
    // share the buffers.
    const String text(textIn);
    const String separator(separatorIn);
    if (separator.isEmpty()) {
        output.add(text);
        return;
    }
    std::printf("calling String::find()\n");
    int32_t start = 0;
    int32_t found = text.find(separator, start);
    std::printf("called String::find()\n");
    while (found >= 0) {
        std::printf("getting substring\n");
        String piece = text.substr(start, found - start);
        std::printf("got substring substring\n");
        output.add(piece);
        std::printf("added sub to output\n");
        start = found + separator.length();
        std::printf("calling String::find() 2\n");
        found = text.find(separator, start);
        std::printf("called String::find() 2\n");
    }
    output.add(text.substr(start));
}

String joinStrings(const Vector<String>& items, const String& separator) {
    String joined;
    for (int32_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            joined += separator;
        joined += items[i];
    }
    return joined;
}

String toLowerCase(const String& text) {
    String lower(text);
    for (int32_t i = 0; i < lower.length(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
        if (c != lower[i])
            *lower.pointer(i) = c;
    }
    return lower;
}

} // namespace VLUtil
