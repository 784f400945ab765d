/*
 * Expands a launcher template in one pass into a private buffer, so the caller's string changes
 * only after every conversion and the argument count have been checked.
 */
#include "build/TemplateFile.h"

namespace Brenn {

bool fillTemplate(const std::string& text,
                  const VLUtil::Vector<VLUtil::String>& arguments,
                  std::string& filled) {
    std::string out;
    out.reserve(text.size() + 256);
    int32_t used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A lone percent sign at the very end reads as '\0' and so ends in the refusal below.
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next == '%') {
            out += '%';
        } else if (next == 's' && used < arguments.size()) {
            const VLUtil::String& argument = arguments[used++];
            out.append(argument.c_str(), static_cast<size_t>(argument.length()));
        } else {
            return false;
        }
        ++i;
    }
    if (used != arguments.size())
        return false;
    filled.swap(out);
    return true;
}

} // namespace Brenn
