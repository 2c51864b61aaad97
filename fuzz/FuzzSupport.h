// Shared by the fuzz targets: a silent platform, and the first byte of an
// input choosing the decimal character (so both notations are explored) and
// how many bytes each read of the file gives (so lines, CR LF pairs and
// tokens meet the end of the reader's window anywhere).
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

inline void InstallSilentPlatform()
{
    static SilentPlatform platform;
    SetPlatform(&platform);
}

struct Selected {
    std::string_view text;          // the input after the selector byte
    std::size_t chunk = TextFile::kChunk;
};

// Installs the silent platform; applies the selector byte.
inline Selected Prepare(const std::uint8_t* data, std::size_t size)
{
    InstallSilentPlatform();
    if (size == 0)
        return {};
    SetDecimalChar((data[0] & 1) ? ',' : '.');
    static constexpr std::size_t kChunks[8] = {TextFile::kChunk, 1, 2, 3, 7, 16, 61, 4096};
    return {{reinterpret_cast<const char*>(data + 1), size - 1}, kChunks[(data[0] >> 1) & 7]};
}

// Reads the bytes as a data file and as a reference file with the given
// extension, through the entry the loaders use; the program's own errors
// are expected, anything else (a crash, a sanitizer report) is a finding.
inline void FeedLoaders(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const Selected in = Prepare(data, size);
    {
        TextFile file = TextFile::FromText(in.text, "<fuzz>", in.chunk);
        std::unique_ptr<TdataList> dataSet;
        std::unique_ptr<Tmatrix> sizes;
        std::int32_t landmarks = 0, dims = 0, count = 0;
        try {
            ReadDataFrom(file, extension, dataSet, landmarks, dims, count, sizes);
        } catch (const Error&) {
        }
    }
    {
        TextFile file = TextFile::FromText(in.text, "<fuzz>", in.chunk);
        std::unique_ptr<TSpecimen> reference;
        std::int32_t refCount = 0, landmarkCount = 0;
        try {
            ReadReferenceFrom(file, extension, reference, refCount, landmarkCount);
        } catch (const Error&) {
        }
    }
}

// Reads the bytes as a data file of the given form through the entry the
// loaders of samples use. The selector's bits beyond the chunk size choose
// the table's dimension and the policy for missing landmarks.
inline void FeedSample(const std::uint8_t* data, std::size_t size, DataForm form)
{
    const Selected in = Prepare(data, size);
    DataReading reading;
    if (size > 0) {
        reading.dimension = (data[0] & 0x10) ? 3 : (data[0] & 0x20) ? 2 : 0;
        static constexpr MissingPolicy kPolicies[4] = {MissingPolicy::Refuse, MissingPolicy::DropLandmarks,
                                                       MissingPolicy::DropSpecimens, MissingPolicy::Keep};
        reading.missing = kPolicies[(data[0] >> 6) & 3];
        if (reading.missing == MissingPolicy::Keep && (data[0] & 0x08))
            reading.missing = MissingPolicy::Estimate;
        reading.negativeMissing = (data[0] >> 6) == 3;
    }
    TextFile file = TextFile::FromText(in.text, "<fuzz>", in.chunk);
    std::unique_ptr<TdataList> dataSet;
    std::unique_ptr<Tmatrix> sizes;
    std::int32_t landmarks = 0, dims = 0, count = 0;
    std::vector<std::string> notes;
    try {
        ReadSampleFrom(file, form, reading, dataSet, landmarks, dims, count, sizes, notes);
    } catch (const Error&) {
    }
}

} // namespace ovalis::fuzz
