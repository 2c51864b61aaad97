// Takes the README's pictures: the main window after a compute and the
// report listing at its statistics. Run it under a display (the
// screenshot script starts Xvfb):
//   ovalis_screenshots OUTPUT_FOLDER DATA_FILE
// The settings go to a temporary folder; the user's own stay untouched.
#include "ScriptedDialogs.h"

#include "gui/Dialogs.h"
#include "gui/GuiPlatform.h"
#include "gui/MainWindow.h"
#include "gui/ReportWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <cstdio>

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

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ovalis_screenshots OUTPUT_FOLDER DATA_FILE\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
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
        MainWindow main({argv[2]}, QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
        main.show();
        settle();
        main.ComputeBtn->click();
        for (const auto& r : dialogs.RequestsOf(ScriptedDialogs::Kind::ErrorBox)) {
            std::fprintf(stderr, "error: %s\n", qPrintable(r.text));
            ok = false;
        }
        ok = save(&main, out + QStringLiteral("/main-window.png")) && ok;

        ReportWindow* report = main.Report();
        main.ViewReportClick();
        report->resize(720, 520);
        // The statistics and the regression of the pairwise distances.
        QTextEdit* editor = report->Editor();
        editor->moveCursor(QTextCursor::End);
        for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
            if (b.text().startsWith(QStringLiteral("Statistic"))) {
                editor->setTextCursor(QTextCursor(b.previous()));
                break;
            }
        }
        ok = save(report, out + QStringLiteral("/report.png")) && ok;
        main.close();
    }
    SetPlatform(nullptr);
    return ok ? 0 : 1;
}
