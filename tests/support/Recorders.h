// The test doubles of the core's interfaces to the outside: a platform, a
// status display and a file chooser that record what the core asked of them.
#pragma once

#include "base/Platform.h"
#include "workspace/Workspace.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ovalis::test {

const char* CommandName(WorkspaceCommand c);

// The thread a recorder was made on. The core must make every platform and
// display call on the thread that started the command; a call from another
// thread is counted and otherwise ignored.
class OwnerThread {
public:
    bool Here() noexcept
    {
        if (std::this_thread::get_id() == owner_)
            return true;
        ++foreign_;
        return false;
    }
    int ForeignCalls() const noexcept { return foreign_.load(); }

private:
    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<int> foreign_{0};
};

// The time of a test: it stands still until the test moves it, by Advance
// or by a step at each read (standing in for the work between two looks at
// the clock), so that pacing by time gives the same yields on any machine.
class ManualClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    TimePoint Read() noexcept
    {
        ++reads;
        const TimePoint t = now_;
        now_ += step;
        return t;
    }
    TimePoint Peek() const noexcept { return now_; }
    void Advance(std::chrono::steady_clock::duration d) noexcept { now_ += d; }

    std::chrono::steady_clock::duration step{};
    long reads = 0;

private:
    TimePoint now_{};
};

// Installs itself as the platform for its lifetime (and puts the one before
// back), keeps the error boxes, counts yields (and notes when they came on
// its clock) and the busy cursor, and runs a hook at each yield.
class RecordingPlatform : public Platform {
public:
    RecordingPlatform();
    ~RecordingPlatform() override;
    RecordingPlatform(const RecordingPlatform&) = delete;
    RecordingPlatform& operator=(const RecordingPlatform&) = delete;

    void ProcessPendingEvents() override;
    void ErrorBox(const std::string& message) override;
    void ErrorBoxAt(const std::string& message, const ErrorPlace& place) override;
    void ShowBusyCursor() override;
    void RestoreCursor() override;
    std::chrono::steady_clock::time_point Now() override;

    std::vector<std::string> errors;  // error-box messages, in order
    std::vector<ErrorPlace> places;   // and where each one lies (empty: not said)
    int yields = 0;                   // ProcessPendingEvents calls
    std::vector<std::chrono::steady_clock::time_point> yieldTimes;  // on the clock
    ManualClock clock;
    int busyShown = 0;                // ShowBusyCursor calls
    int restored = 0;                 // RestoreCursor calls
    int busyDepth = 0;                // shown and not yet restored
    std::function<void()> onYield;
    OwnerThread thread;

private:
    Platform* previous_;
};

// Keeps what the workspace shows, and logs the calls of the compute in order
// as events: "status:<text>", "gauge:<n>", "gauge-shown:<0|1>",
// "<command>=<0|1>", "close-plot", "busy:<0|1>".
class RecordingDisplay : public StatusDisplay {
public:
    std::vector<std::string> events;
    std::string dataLabel, dataSummary, status;
    std::vector<std::string> statusHistory;
    std::map<WorkspaceCommand, bool> enabled;
    bool referenceVisible = false;
    bool gaugeShown = false;
    std::vector<int> gauge;
    int plotClosed = 0;
    std::optional<ScalingMethod> scalingMark;
    std::optional<ProjectionMethod> projectionMark;
    std::optional<char> decimalMark;
    OwnerThread thread;

    void SetDataLabel(const std::string& text) override { dataLabel = text; }
    void SetDataSummary(const std::string& text) override { dataSummary = text; }
    void SetStatusText(const std::string& text) override;
    void SetCommandEnabled(WorkspaceCommand command, bool on) override;
    void SetReferenceButtonVisible(bool visible) override { referenceVisible = visible; }
    void SetScalingMark(ScalingMethod m) override { scalingMark = m; }
    void SetProjectionMark(ProjectionMethod m) override { projectionMark = m; }
    void SetDecimalMark(char c) override { decimalMark = c; }
    void ClosePlotWindow() override;
    void SetBusy(bool busy) override;
    void ShowGauge(bool visible) override;
    void SetGaugePosition(int percent) override;

    // The enabled commands, in declaration order.
    std::vector<WorkspaceCommand> Enabled() const;
    // Index of the first event equal to e at or after from, or npos.
    std::size_t Find(const std::string& e, std::size_t from = 0) const;
    // The gauge positions recorded between two event indices.
    std::vector<int> GaugePositions(std::size_t from, std::size_t to) const;
};

// Answers the open dialog with a fixed path, or cancels.
struct FixedChooser : FileChooser {
    std::optional<std::string> answer;
    std::vector<std::string> askedFolders;
    explicit FixedChooser(std::optional<std::string> a) : answer(std::move(a)) {}
    std::optional<std::string> ChooseDataFile(const std::string& folder) override
    {
        askedFolders.push_back(folder);
        return answer;
    }
};

} // namespace ovalis::test
