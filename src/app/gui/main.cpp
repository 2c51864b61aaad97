// The desktop program: takes the command line and hands over to start-up.
#include "app/gui/Startup.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::vector<std::string> args;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(QFile::encodeName(arguments[i]).toStdString());
    return ovalis::gui::RunOvalis(args, QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString());
}
