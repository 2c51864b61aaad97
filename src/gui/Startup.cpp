/*
 * Starts the desktop program and resolves the data file named on its command line. RunOvalis
 * installs a GuiPlatform as the core's platform and sets the styles, name and icon. It then runs
 * the main window's event loop and puts the earlier platform back before returning.
 */
#include "gui/Startup.h"

#include "base/Paths.h"
#include "base/ProgramInfo.h"
#include "gui/Branding.h"
#include "gui/GuiPlatform.h"
#include "gui/MainWindow.h"
#include "gui/WindowStyles.h"

#include <QApplication>
#include <QIcon>

#include <filesystem>
#include <system_error>

namespace ovalis::gui {

std::string CommandLineDataFile(const std::vector<std::string>& args, const std::string& programPath)
{
    auto first = args.begin();
    if (first != args.end() && UpperCase(*first) == "-E")
        ++first;
    std::string name;
    // Joining with single spaces rebuilds a path with blanks that arrived split into several
    // arguments.
    for (auto it = first; it != args.end(); ++it)
        name += (name.empty() ? "" : " ") + *it;
    if (name.empty())
        return name;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Only a name with no folder part that is absent from the current folder is looked for beside
    // the program. The error-code overloads do not throw.
    if (ExtractFilePath(name).empty() && !fs::exists(name, ec))
        name = ExtractFilePath(programPath) + name;
    const fs::path absolute = fs::absolute(name, ec);
    // When absolute fails, the name is returned as it stands.
    return ec ? name : absolute.lexically_normal().string();
}

int RunOvalis(const std::vector<std::string>& args, const std::string& programPath)
{
    GuiPlatform platform;
    Platform* before = SetPlatform(&platform);
    // The last style that is available wins; a missing one says so and
    // leaves the one in force.
    for (const char* style : {"Aqua Graphite", "Iceberg Classico", "Iceberg Classico"})
        TrySetStyle(QString::fromLatin1(style));
    QApplication::setApplicationName(QString::fromLatin1(kProgramName));
    // The desktop entry: the desktop shows its icon and name for the windows.
    QGuiApplication::setDesktopFileName(QStringLiteral(OVALIS_APP_ID));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128})
        icon.addPixmap(ProgramLogo(size));
    QApplication::setWindowIcon(icon);
    int exitCode = 0;
    {
        MainWindow mainWindow(args, programPath);
        mainWindow.show();
        exitCode = QApplication::exec();
    }
    SetPlatform(before);
    return exitCode;
}

} // namespace ovalis::gui
