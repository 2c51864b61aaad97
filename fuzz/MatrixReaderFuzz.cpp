// Feeds arbitrary bytes to the matrix-file loaders (data and reference),
// through the same entry ReadDataFile and ReadReferenceFile use.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovalis::fuzz::FeedLoaders(data, size, ".KMX");
    return 0;
}
