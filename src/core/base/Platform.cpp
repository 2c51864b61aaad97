/*
 * Keeps a default Platform and a pointer to the installed one, which CurrentPlatform prefers.
 * Ownership stays with whoever installs it.
 */
#include "base/Platform.h"

namespace ovalis {

namespace {

Platform gDefault;
Platform* gCurrent = nullptr;

} // namespace

void Platform::ErrorBoxAt(const std::string& message, const ErrorPlace&) { ErrorBox(message); }

Platform& CurrentPlatform() noexcept { return gCurrent ? *gCurrent : gDefault; }

Platform* SetPlatform(Platform* p) noexcept
{
    Platform* before = gCurrent;
    gCurrent = p;
    return before;
}

} // namespace ovalis
