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

Platform& CurrentPlatform() noexcept { return gCurrent ? *gCurrent : gDefault; }

Platform* SetPlatform(Platform* p) noexcept
{
    Platform* before = gCurrent;
    gCurrent = p;
    return before;
}

} // namespace ovalis
