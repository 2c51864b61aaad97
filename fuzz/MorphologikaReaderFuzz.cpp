// Feeds arbitrary bytes to the morphologika reader as a data file, through the
// entry the loaders of samples use, with the table dimension and the
// policy for missing landmarks chosen by the selector byte.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovalis::fuzz::FeedSample(data, size, ovalis::DataForm::Morphologika);
    return 0;
}
