// The default platform's error box: the message on standard error. Its own
// file so that a shell without a standard error of its own (the R package,
// whose messages go to R's console) links another in its place.
#include "base/Platform.h"

#include <cstdio>

namespace ovalis {

void Platform::ErrorBox(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

} // namespace ovalis
