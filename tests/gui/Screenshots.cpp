// Takes the README's pictures: the main window after a compute and the
// report listing at its statistics. Run it under a display (the
// screenshot script starts Xvfb):
//   ovalis_screenshots OUTPUT_FOLDER DATA_FILE
// With --windows it pictures every window, dialog and menu in each style
// named (by default a light and a dark one), as <style>-<window>.png, prints
// the plot window to <style>-plot-print.pdf and writes the report as
// report.pdf, to look at them at a desktop's fonts:
//   ovalis_screenshots --windows [--font=FAMILY,POINTS] OUTPUT_FOLDER DATA_FILE [STYLE...]
// --font sets the application font, as a desktop does.
// The settings go to a temporary folder; the user's own stay untouched.
#include "ScriptedDialogs.h"

#include "gui/AboutDialog.h"
#include "gui/Dialogs.h"
#include "gui/GuiPlatform.h"
#include "gui/Help.h"
#include "gui/HelpWindow.h"
#include "gui/MainWindow.h"
#include "gui/PlotOptionsDialog.h"
#include "gui/PlotWindow.h"
#include "gui/ReportWindow.h"
#include "gui/StyleChooserDialog.h"
#include "gui/WindowHelpers.h"
#include "gui/WindowStyles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <cstdio>
#include <exception>

using namespace ovalis;
using namespace ovalis::gui;

namespace {

// Lets the windows settle (show, lay out, paint).
void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool save(QWidget* window, const QString& path)
{
    settle();
    const bool ok = window->grab().save(path);
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

// Puts the report's cursor at the statistics of the pairwise distances.
void showStatistics(ReportWindow& report)
{
    QTextEdit* editor = report.Editor();
    editor->moveCursor(QTextCursor::End);
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(QStringLiteral("Statistic"))) {
            editor->setTextCursor(QTextCursor(b.previous()));
            break;
        }
    }
}

bool readme(const QString& out, MainWindow& main, const ScriptedDialogs& dialogs)
{
    bool ok = true;
    for (const auto& r : dialogs.RequestsOf(ScriptedDialogs::Kind::ErrorBox)) {
        std::fprintf(stderr, "error: %s\n", qPrintable(r.text));
        ok = false;
    }
    ok = save(&main, out + QStringLiteral("/main-window.png")) && ok;
    ReportWindow* report = main.Report();
    main.ViewReportClick();
    report->resize(720, 520);
    showStatistics(*report);
    return save(report, out + QStringLiteral("/report.png")) && ok;
}

bool windows(const QString& out, MainWindow& main, const QStringList& styles, const QString& dataFile)
{
    bool ok = true;
    for (const QString& style : styles) {
        SetStyle(style);
        const QString prefix = out + QLatin1Char('/') + QString(style).replace(QLatin1Char(' '), QLatin1Char('-'));
        const auto shot = [&](QWidget* w, const char* name) {
            ok = save(w, prefix + QLatin1Char('-') + QLatin1String(name) + QStringLiteral(".png")) && ok;
        };
        shot(&main, "main");
        if (style == styles.constFirst()) {
            // The report's PDF, to look at its pages (pdftoppm).
            const QString pdf = out + QStringLiteral("/report.pdf");
            main.Report()->WritePdf(pdf);
            std::printf("wrote %s\n", qPrintable(pdf));
        }
        main.ViewReportClick();
        showStatistics(*main.Report());
        shot(main.Report(), "report");
        main.Report()->hide();
        main.ViewPlotBtn->click();
        auto* plot = qobject_cast<PlotWindow*>(FindForm(QStringLiteral("lmkPltF")));
        if (plot) {
            shot(plot, "plot");
            // The printout of the same window, to hold against it.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(prefix + QStringLiteral("-plot-print.pdf"));
            try {
                plot->PrintOn(printer);
                std::printf("wrote %s\n", qPrintable(printer.outputFileName()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "could not print: %s\n", e.what());
                ok = false;
            }
            plot->PlotOptionsClick();
            shot(plot->OptionsDialog(), "plot-options");
            plot->close();
        }
        {
            StyleChooserDialog chooser;
            chooser.show();
            shot(&chooser, "style-chooser");
            chooser.AvailableStylesCombo->showPopup();
            shot(chooser.AvailableStylesCombo->view()->window(), "style-list");
            chooser.AvailableStylesCombo->hidePopup();
            // The list in a previewed style (the other one of the run).
            const QString other = styles.value(styles.indexOf(style) == 0 ? 1 : 0, style);
            chooser.AvailableStylesCombo->setCurrentText(other);
            chooser.PreviewBtn->click();
            chooser.AvailableStylesCombo->showPopup();
            shot(&chooser, "style-chooser-preview");
            shot(chooser.AvailableStylesCombo->view()->window(), "style-list-preview");
            chooser.AvailableStylesCombo->hidePopup();
            SetStyle(style);
        }
        for (QAction* menu : main.menuBar()->actions()) {
            menu->menu()->popup(main.mapToGlobal(QPoint(0, 0)));
            shot(menu->menu(), qPrintable(QStringLiteral("menu-") + menu->text().remove(QLatin1Char('&')).toLower()));
            menu->menu()->hide();
        }
        {
            FileDialogSetup setup;
            setup.title = QStringLiteral("Input data file");
            setup.filter = QStringLiteral("Data files|*.KMX;*.LMK");
            setup.folder = QFileInfo(dataFile).absolutePath();
            const auto dialog = CreateFileDialog(&main, setup, false);
            dialog->show();
            shot(dialog.get(), "file-dialog");
        }
        main.AboutBox()->show();
        shot(main.AboutBox(), "about");
        main.AboutBox()->hide();
        ShowHelp(kHelpMainWindow);
        shot(OpenHelpWindow(), "help");
        CloseHelpWindow();
    }
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool all = !args.isEmpty() && args.constFirst() == QStringLiteral("--windows");
    if (all)
        args.removeFirst();
    if (all && !args.isEmpty() && args.constFirst().startsWith(QStringLiteral("--font="))) {
        const QStringList font = args.takeFirst().mid(7).split(QLatin1Char(','));
        QApplication::setFont(QFont(font.value(0), font.value(1, QStringLiteral("10")).toInt()));
    }
    if (args.size() < 2 || (!all && args.size() != 2)) {
        std::fprintf(stderr, "usage: ovalis_screenshots [--windows [--font=FAMILY,POINTS]] OUTPUT_FOLDER DATA_FILE [STYLE...]\n");
        return 2;
    }
    const QString out = args[0];
    QDir().mkpath(out);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // A dialog would stop the run: every one is cancelled and recorded.
    ScriptedDialogs dialogs;
    DialogsScope scope(dialogs);
    GuiPlatform platform;
    SetPlatform(&platform);

    bool ok = true;
    {
        MainWindow main({QFile::encodeName(args[1]).toStdString()},
                        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
        main.show();
        settle();
        main.ComputeBtn->click();
        if (all) {
            const QStringList styles = args.size() > 2 ? args.mid(2)
                                                       : QStringList{QStringLiteral("Iceberg Classico"),
                                                                     QStringLiteral("Windows10 Dark")};
            ok = windows(out, main, styles, args[1]);
        } else {
            ok = readme(out, main, dialogs);
        }
        main.close();
    }
    SetPlatform(nullptr);
    return ok ? 0 : 1;
}
