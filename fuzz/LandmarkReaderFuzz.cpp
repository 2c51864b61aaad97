// Feeds arbitrary bytes to the landmark-file loaders (data and reference),
// through the same entry ReadDataFile and ReadReferenceFile use.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovalis::fuzz::FeedLoaders(data, size, ".LMK");
    return 0;
}
