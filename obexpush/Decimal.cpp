#include "Decimal.h"

namespace ObexPush {

bool parseDecimal(const char* text, int minimum, int maximum, int& value) {
    if (*text == '\0')
        return false;
    long long number = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9')
            return false;
        number = number * 10 + (*at - '0');
        // Past the maximum already: stop before the number can overflow.
        if (number > maximum)
            return false;
    }
    if (number < minimum)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace ObexPush
