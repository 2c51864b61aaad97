// Recorders for the analysis tests: a status display and a platform that
// log what the core asks of them, and a hook that makes one allocation fail.
#pragma once

#include "app/Workspace.h"
#include "model/Platform.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ovalis::test {

const char* CommandName(WorkspaceCommand c);

// Logs every call as one event: "status:<text>", "gauge:<n>", "gauge-shown:<0|1>",
// "<command>=<0|1>", "close-plot", "busy:<0|1>".
class RecordingDisplay : public StatusDisplay {
public:
    std::vector<std::string> events;
    std::string status;
    bool gaugeShown = false;

    void ShowGauge(bool visible) override;
    void SetGaugePosition(int percent) override;
    void SetStatusText(const std::string& text) override;
    void SetCommandEnabled(WorkspaceCommand command, bool enabled) override;
    void ClosePlotWindow() override;
    void SetBusy(bool busy) override;

    // Index of the first event equal to e at or after from, or npos.
    std::size_t Find(const std::string& e, std::size_t from = 0) const;
    // The gauge positions recorded between two event indices.
    std::vector<int> GaugePositions(std::size_t from, std::size_t to) const;
};

// Counts the busy cursor, keeps error boxes, and runs a hook at each yield.
class RecordingPlatform : public Platform {
public:
    RecordingPlatform();
    ~RecordingPlatform() override;
    RecordingPlatform(const RecordingPlatform&) = delete;
    RecordingPlatform& operator=(const RecordingPlatform&) = delete;

    void ProcessPendingEvents() override;
    void ErrorBox(const std::string& message) override;
    void ShowBusyCursor() override { ++cursorDepth; ++busyCursors; }
    void RestoreCursor() override { --cursorDepth; }

    int cursorDepth = 0;
    int busyCursors = 0;
    int yields = 0;
    std::vector<std::string> errorBoxes;
    std::function<void()> onYield;

private:
    Platform* previous_;
};

// The next allocation of at least `bytes` bytes throws std::bad_alloc; later
// ones succeed again.
void FailNextAllocationOf(std::size_t bytes);

} // namespace ovalis::test
