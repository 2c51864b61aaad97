// The desktop program's side of the core's platform interface: the event
// loop, the error box with its beep (through the program's Dialogs, so tests
// can answer it), and the busy cursor (Qt's override-cursor stack).
#pragma once

#include "base/Platform.h"

namespace ovalis::gui {

class GuiPlatform : public Platform {
public:
    void ProcessPendingEvents() override;
    void ErrorBox(const std::string& message) override;
    void ErrorBoxAt(const std::string& message, const ErrorPlace& place) override;
    void ShowBusyCursor() override;
    void RestoreCursor() override;
};

} // namespace ovalis::gui
