// ovalis-cli: parses the command line and hands the work to the runner.
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    using namespace ovalis::cli;
    ReserveStandardStreams();
    ovalis::IgnoreFileSizeLimitSignal();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Options options;
    try {
        options = ParseCommandLine(args);
    } catch (const UsageError& e) {
        std::cerr << "ovalis-cli: " << e.message << "\nTry 'ovalis-cli --help'.\n";
        return 2;
    }
    if (options.help) {
        std::cout << HelpText("ovalis-cli");
        return CloseStandardOutput(0);
    }
    if (options.version) {
        std::cout << "ovalis-cli " << ovalis::kVersion << "\n";
        return CloseStandardOutput(0);
    }
    std::ios::sync_with_stdio(false);
    return CloseStandardOutput(Run(options, Streams{std::cout, std::cerr, isatty(STDERR_FILENO) == 1}));
}
