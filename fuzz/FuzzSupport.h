// Shared by the fuzz targets: a silent platform, and the decimal character
// chosen by the first byte so both notations are explored.
#pragma once

#include "base/Errors.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "io/DataFiles.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Reads the bytes as a data file and as a reference file with the given
// extension, through the entry the loaders use; the program's own errors
// are expected, anything else (a crash, a sanitizer report) is a finding.
inline void FeedLoaders(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::string_view text = Prepare(data, size);
    {
        TextFile file = TextFile::FromText(text);
        std::unique_ptr<TdataList> dataSet;
        std::unique_ptr<Tmatrix> sizes;
        std::int32_t landmarks = 0, dims = 0, count = 0;
        try {
            ReadDataFrom(file, extension, dataSet, landmarks, dims, count, sizes);
        } catch (const Error&) {
        }
    }
    {
        TextFile file = TextFile::FromText(text);
        std::unique_ptr<TSpecimen> reference;
        std::int32_t refCount = 0, landmarkCount = 0;
        try {
            ReadReferenceFrom(file, extension, reference, refCount, landmarkCount);
        } catch (const Error&) {
        }
    }
}

} // namespace ovalis::fuzz
