// Shared pieces of the GUI tests: a temporary folder with the run's INI file
// in it, scripted dialogs, and a platform that counts its calls.
#pragma once

#include "app/Config.h"
#include "app/gui/Dialogs.h"
#include "model/Platform.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace ovalis::test {

// Counts the core's platform calls.
struct CountingPlatform : Platform {
    int pumps = 0;
    int busy = 0;
    int restored = 0;
    std::vector<std::string> errors;
    void ProcessPendingEvents() override { ++pumps; }
    void ErrorBox(const std::string& message) override { errors.push_back(message); }
    void ShowBusyCursor() override { ++busy; }
    void RestoreCursor() override { ++restored; }
};

// One test's world: a fresh folder holding Ovalis.ini (opened as the run's INI
// file), the scripted dialogs and the counting platform, all installed until
// the end of the test.
class GuiWorld {
public:
    GuiWorld() : scope_(dialogs)
    {
        before_ = SetPlatform(&platform);
        OpenIniFileAt(Path("Ovalis.ini").toStdString());
    }
    ~GuiWorld()
    {
        CloseIniFile();
        SetPlatform(before_);
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Folder() const { return dir_.path(); }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    gui::ScriptedDialogs dialogs;
    CountingPlatform platform;

private:
    QTemporaryDir dir_;
    gui::DialogsScope scope_;
    Platform* before_ = nullptr;
};

} // namespace ovalis::test
