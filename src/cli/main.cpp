// ovalis-cli: parses the command line and hands the work to the runner.
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "cli/CliRunner.h"
#include "cli/CommandLine.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

QtMessageHandler gQtHandler = nullptr;

// Qt's notices about the runtime directory (XDG_RUNTIME_DIR unset or shared,
// as on a server, in a container or under cron) say nothing about the run,
// so a script's log never holds them; every other message of Qt passes.
void withoutRuntimeDirectoryNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: "))
        && (message.contains(QLatin1String("runtime director")) || message.contains(QLatin1String("XDG_RUNTIME_DIR"))))
        return;
    if (gQtHandler)
        gQtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    using namespace ovalis::cli;
    ReserveStandardStreams();
    ovalis::IgnoreFileSizeLimitSignal();
    gQtHandler = qInstallMessageHandler(withoutRuntimeDirectoryNotices);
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
