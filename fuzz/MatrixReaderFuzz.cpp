// Feeds arbitrary bytes to the matrix-file loaders (data and reference),
// through the same entry ReadDataFile and ReadReferenceFile use.
#include "FuzzSupport.h"

#include "io/DataFiles.h"
#include "model/Errors.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ovalis;
    const std::string_view text = fuzz::Prepare(data, size);
    {
        TextFile file = TextFile::FromText(text);
        std::unique_ptr<TdataList> dataSet;
        std::unique_ptr<Tmatrix> sizes;
        std::int32_t landmarks = 0, dims = 0, count = 0;
        try {
            ReadDataFrom(file, ".KMX", dataSet, landmarks, dims, count, sizes);
        } catch (const Error&) {
        }
    }
    {
        TextFile file = TextFile::FromText(text);
        std::unique_ptr<TSpecimen> reference;
        std::int32_t refCount = 0, landmarkCount = 0;
        try {
            ReadReferenceFrom(file, ".KMX", reference, refCount, landmarkCount);
        } catch (const Error&) {
        }
    }
    return 0;
}
