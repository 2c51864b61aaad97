// Shared by the fuzz targets: a silent platform, and the decimal character
// chosen by the first byte so both notations are explored.
#pragma once

#include "model/Format.h"
#include "model/Platform.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ovalis::fuzz {

class SilentPlatform : public Platform {
public:
    void ErrorBox(const std::string&) override {}
};

// Installs the silent platform once; returns the text after the selector byte.
inline std::string_view Prepare(const std::uint8_t* data, std::size_t size)
{
    static SilentPlatform platform;
    SetPlatform(&platform);
    if (size == 0)
        return {};
    SetDecimalChar((data[0] & 1) ? ',' : '.');
    return {reinterpret_cast<const char*>(data + 1), size - 1};
}

} // namespace ovalis::fuzz
