// The core's default error box in R: the message on R's console (a message
// shown while no entry point runs; during one, RPlatform makes it a warning).
#include "base/Platform.h"

#include <R_ext/Print.h>

namespace ovalis {

void Platform::ErrorBox(const std::string& message)
{
    REprintf("%s\n", message.c_str());
}

} // namespace ovalis
