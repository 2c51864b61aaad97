// One GUI test's world: a fresh folder holding Ovalis.ini (opened as the
// run's settings file), scripted dialogs and a recording platform, all
// installed until the end of the test.
#pragma once

#include "Recorders.h"
#include "ScriptedDialogs.h"

#include "base/Settings.h"
#include "gui/Dialogs.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

namespace ovalis::test {

class GuiWorld {
public:
    GuiWorld() : scope_(dialogs) { OpenIniFileAt(Path("Ovalis.ini").toStdString()); }
    ~GuiWorld() { CloseIniFile(); }
    GuiWorld(const GuiWorld&) = delete;
    GuiWorld& operator=(const GuiWorld&) = delete;

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Folder() const { return dir_.path(); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    gui::ScriptedDialogs dialogs;
    RecordingPlatform platform;

private:
    QTemporaryDir dir_;
    gui::DialogsScope scope_;
};

} // namespace ovalis::test
