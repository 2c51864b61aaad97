#include "gui/Help.h"

#include "gui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace ovalis::gui {

QString HelpPage(int context)
{
    switch (context) {
    case kHelpOpenDialog: return QStringLiteral("open-dialog.html");
    case kHelpMainWindow: return QStringLiteral("main-window.html");
    case kHelpPlotWindow: return QStringLiteral("plot-window.html");
    case kHelpReport: return QStringLiteral("report.html");
    case kHelpPlotOptions: return QStringLiteral("plot-options.html");
    case kHelpSaveListing: return QStringLiteral("save-listing.html");
    default: return QStringLiteral("contents.html");
    }
}

QString HelpFolder()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        programDir + QStringLiteral("/help"),
        programDir + QStringLiteral("/../share/ovalis/help"),
#ifdef OVALIS_SOURCE_HELP_DIR
        QStringLiteral(OVALIS_SOURCE_HELP_DIR),
#endif
    };
    for (const QString& dir : candidates)
        if (QFileInfo::exists(dir + QStringLiteral("/contents.html")))
            return QDir::cleanPath(dir);
    return {};
}

bool ShowHelp(int context)
{
    const QString folder = HelpFolder();
    const QString page = folder + QLatin1Char('/') + HelpPage(context);
    if (folder.isEmpty() || !QFileInfo::exists(page)) {
        CurrentDialogs().ErrorBox(nullptr, QStringLiteral("The help page %1 is not installed beside the program.")
                                               .arg(HelpPage(context)));
        return false;
    }
    return CurrentDialogs().OpenUrl(QUrl::fromLocalFile(page));
}

} // namespace ovalis::gui
