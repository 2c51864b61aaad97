// The desktop program: takes the command line and hands over to start-up.
#include "base/ProgramInfo.h"
#include "base/SafeFile.h"
#include "base/Settings.h"
#include "gui/Startup.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Called first, before any argument is read, so that it also covers the help and version
    // paths.
    ovalis::IgnoreFileSizeLimitSignal();
    // Asking for help or the version needs no window (nor a display).
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: ovalis [-E] [DATAFILE]\n\n"
                    "Opens the desktop program; a landmark (.lmk) or matrix (.kmx) file given\n"
                    "is opened at once. -E keeps the settings file Ovalis.ini next to the\n"
                    "program instead of in %s.\n"
                    "For analyses from scripts, see ovalis-cli --help.\n",
                    ovalis::IniFolder(false, "").c_str());
        return 0;
    }
    // Both help and version act only as the sole argument; with any other argument beside them,
    // the window opens.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ovalis %s\n", ovalis::kVersion);
        return 0;
    }
    // QApplication takes argc by reference and removes the options it handles itself, so the
    // remaining arguments are read back from arguments() instead of from argv.
    QApplication app(argc, argv);
    std::vector<std::string> args;
    const QStringList arguments = QCoreApplication::arguments();
    // Index 0 is the program itself and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(QFile::encodeName(arguments[i]).toStdString());
    // Each argument and the program's own path pass through encodeName, so file names reach the
    // std::string start-up in the local file-name encoding; RunOvalis's result is the exit code.
    return ovalis::gui::RunOvalis(args, QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
}
