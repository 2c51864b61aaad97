// Feeds arbitrary arguments to ovalis-cli's option parser: the input split
// at its bytes 0, as a shell passes them. Refusals are expected; anything
// else is a finding.
#include "cli/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    try {
        ovalis::cli::ParseCommandLine(args);
    } catch (const ovalis::cli::UsageError&) {
    }
    return 0;
}
