// What the core asks of the program around it: letting windows repaint during
// long work, showing an error box, the busy cursor and the time. The desktop
// program installs widgets behind these, the command-line program a terminal,
// and tests a recorder. Without an installed platform the calls do nothing
// (ErrorBox writes to standard error; StandardErrorBox.cpp).
#pragma once

#include "base/Errors.h"

#include <chrono>
#include <string>

namespace ovalis {

// Thrown from ProcessPendingEvents to stop the running command at its yield
// (a Cancel button, an interrupt from an interpreter): a compute then puts
// the workspace back as it was before it started, and the Cancelled passes
// on to whoever started the command. Any other exception thrown there stops
// a command too, leaving what it had done so far.
struct Cancelled {};

class Platform {
public:
    virtual ~Platform() = default;

    // Lets the event loop run once (repaint, input).
    virtual void ProcessPendingEvents() {}
    // Error beep and a modal box with the message and one OK button.
    virtual void ErrorBox(const std::string& message);
    // The same for a message about a place in the input (a line of a file,
    // a specimen), which each program shows in its own form. Without one of
    // its own, the message alone.
    virtual void ErrorBoxAt(const std::string& message, const ErrorPlace& place);
    // Pushes the current cursor and shows the hourglass; RestoreCursor pops.
    virtual void ShowBusyCursor() {}
    virtual void RestoreCursor() {}
    // The clock that paces the yields during long work; a test sets the
    // time itself. Read on the thread that started the command only.
    virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// The installed platform (a default one when none is installed).
Platform& CurrentPlatform() noexcept;
// Installs p (nullptr: the default); the caller keeps ownership. Returns the
// platform installed before, so a test can put it back.
Platform* SetPlatform(Platform* p) noexcept;

inline void ProcessPendingEvents() { CurrentPlatform().ProcessPendingEvents(); }
inline void ErrorBox(const std::string& message) { CurrentPlatform().ErrorBox(message); }
inline void ErrorBoxAt(const std::string& message, const ErrorPlace& place)
{
    CurrentPlatform().ErrorBoxAt(message, place);
}

// Keeps the event loop running during long work: Tick() yields when the
// interval has passed since the last yield through this pacer; Yield()
// yields now (a fixed yield point) and starts the interval again.
class YieldPacer {
public:
    explicit YieldPacer(std::chrono::milliseconds interval = std::chrono::milliseconds(50))
        : interval_(interval), last_(CurrentPlatform().Now())
    {
    }
    void Tick()
    {
        if (CurrentPlatform().Now() - last_ >= interval_)
            Yield();
    }
    void Yield()
    {
        ProcessPendingEvents();
        last_ = CurrentPlatform().Now();
    }

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point last_;
};

// Shows the busy cursor for its lifetime, also when an error passes.
class BusyCursor {
public:
    BusyCursor() { CurrentPlatform().ShowBusyCursor(); }
    ~BusyCursor() { CurrentPlatform().RestoreCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace ovalis
