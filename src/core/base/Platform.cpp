#include "base/Platform.h"

#include <cstdio>

namespace ovalis {

namespace {

Platform gDefault;
Platform* gCurrent = nullptr;

} // namespace

void Platform::ErrorBox(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

void Platform::ErrorBoxAt(const std::string& message, const ErrorPlace&) { ErrorBox(message); }

Platform& CurrentPlatform() noexcept { return gCurrent ? *gCurrent : gDefault; }

Platform* SetPlatform(Platform* p) noexcept
{
    Platform* before = gCurrent;
    gCurrent = p;
    return before;
}

} // namespace ovalis
