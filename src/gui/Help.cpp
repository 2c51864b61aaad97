/*
 * Maps help contexts to page names, finds the help and example folders beside the program or under
 * ../share/ovalis, and keeps the help window it opens in gHelpWindow. ShowHelp checks that the
 * page exists, then reuses or recreates the window and brings it to the front; OpenHelpWindow and
 * CloseHelpWindow read the same pointer.
 */
#include "gui/Help.h"

#include "gui/Dialogs.h"
#include "gui/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace ovalis::gui {

namespace {

// QPointer turns nullptr when the window is deleted, as on close (it has WA_DeleteOnClose), so the
// next ShowHelp opens a new one.
QPointer<HelpWindow> gHelpWindow;

} // namespace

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

namespace {

// The folder name beside the program, else in its ../share/ovalis: the first
// that holds the file probe (with no probe, that exists).
QString sharedFolderFor(const QString& programDir, const QString& name, const QString& probe = {})
{
    // A program in "/usr/bin" looks in "/usr/bin/help" first, then in
    // "/usr/bin/../share/ovalis/help", returned cleaned as "/usr/share/ovalis/help".
    for (const QString& dir :
         {programDir + QLatin1Char('/') + name, programDir + QStringLiteral("/../share/ovalis/") + name})
        if (probe.isEmpty() ? QFileInfo(dir).isDir() : QFileInfo::exists(dir + QLatin1Char('/') + probe))
            return QDir::cleanPath(dir);
    return {};
}

} // namespace

QString HelpFolderFor(const QString& programDir)
{
    return sharedFolderFor(programDir, QStringLiteral("help"), QStringLiteral("contents.html"));
}

QString HelpFolder()
{
    return HelpFolderFor(QCoreApplication::applicationDirPath());
}

QString ExamplesFolderFor(const QString& programDir)
{
    return sharedFolderFor(programDir, QStringLiteral("examples"));
}

QString ExamplesFolder()
{
    return ExamplesFolderFor(QCoreApplication::applicationDirPath());
}

bool ShowHelp(int context)
{
    const QString folder = HelpFolder();
    const QString page = HelpPage(context);
    if (folder.isEmpty() || !QFileInfo::exists(folder + QLatin1Char('/') + page)) {
        CurrentDialogs().ErrorBox(nullptr,
                                  QStringLiteral("The help page %1 is not installed beside the program.").arg(page));
        return false;
    }
    // Asked for from a modal dialog (its Help button), the window belongs to
    // that dialog, or the dialog would keep it from being read.
    QWidget* modal = QApplication::activeModalWidget();
    // A window owned elsewhere is deleted and made anew as a child of the active modal dialog;
    // with no modal dialog active the existing window is reused whatever its parent.
    if (gHelpWindow && modal && gHelpWindow->parentWidget() != modal && !gHelpWindow->isAncestorOf(modal))
        delete gHelpWindow;
    if (!gHelpWindow)
        gHelpWindow = new HelpWindow(folder, modal);
    gHelpWindow->ShowPage(page);
    gHelpWindow->show();
    gHelpWindow->raise();
    gHelpWindow->activateWindow();
    return true;
}

HelpWindow* OpenHelpWindow()
{
    return gHelpWindow;
}

void CloseHelpWindow()
{
    if (gHelpWindow)
        gHelpWindow->close();
}

} // namespace ovalis::gui
