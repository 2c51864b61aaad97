/*
 * Builds the message from the fixed first line, the label, the subscripts joined by single spaces
 * and the suffix, then throws it as an ElmkException.
 */
#include "base/Subscript.h"

#include "base/Errors.h"

namespace ovalis {

void ThrowSubscriptError(std::string_view label, std::initializer_list<long long> subscripts,
                         std::string_view suffix)
{
    std::string msg = "subscript out of bounds in\n";
    msg += label;
    bool first = true;
    for (long long s : subscripts) {
        if (!first)
            msg += ' ';
        msg += std::to_string(s);
        first = false;
    }
    msg += suffix;
    throw ElmkException(msg);
}

} // namespace ovalis
