/*
 * Implements the recording test doubles, each of which first checks its OwnerThread: a call from
 * any other thread is counted there and changes nothing else. RecordingPlatform installs itself
 * through SetPlatform on construction and restores the previous platform when destroyed.
 * RecordingDisplay keeps the latest value of each setting and also appends a string per call to
 * events, in call order. Find and GaugePositions search that log, so a test can check what
 * happened between two points in the run.
 */
#include "Recorders.h"

namespace ovalis::test {

// Returns the enumerator's own spelling, which RecordingDisplay uses in its "<command>=<0|1>"
// events; Count_ and any value outside the listed cases return "?".
const char* CommandName(WorkspaceCommand c)
{
    switch (c) {
    case WorkspaceCommand::Compute: return "Compute";
    case WorkspaceCommand::ViewPlot: return "ViewPlot";
    case WorkspaceCommand::SaveAlignedSpecimens: return "SaveAlignedSpecimens";
    case WorkspaceCommand::SaveCentroidSize: return "SaveCentroidSize";
    case WorkspaceCommand::SaveConsensus: return "SaveConsensus";
    case WorkspaceCommand::SaveProcrustesDistances: return "SaveProcrustesDistances";
    case WorkspaceCommand::SaveTangentDistances: return "SaveTangentDistances";
    case WorkspaceCommand::SaveProcrustesDToReference: return "SaveProcrustesDToReference";
    case WorkspaceCommand::SaveTangentDToReference: return "SaveTangentDToReference";
    case WorkspaceCommand::Count_: break;
    }
    return "?";
}

// ---- platform -------------------------------------------------------------------

RecordingPlatform::RecordingPlatform() : previous_(SetPlatform(this)) {}

// Reinstates the platform that was current at construction, so recorders destroyed in reverse
// order of creation leave each predecessor in place.
RecordingPlatform::~RecordingPlatform() { SetPlatform(previous_); }

void RecordingPlatform::ProcessPendingEvents()
{
    if (!thread.Here())
        return;
    ++yields;
    // Uses Peek rather than Read, so noting the time neither counts as a read nor advances the
    // clock by its step, and yields leave the core's own timing untouched.
    yieldTimes.push_back(clock.Peek());
    if (onYield)
        onYield();
}

std::chrono::steady_clock::time_point RecordingPlatform::Now()
{
    // Another thread's read is counted as a fault and leaves the clock alone.
    return thread.Here() ? clock.Read() : std::chrono::steady_clock::time_point{};
}

void RecordingPlatform::ErrorBox(const std::string& message)
{
    if (thread.Here()) {
        errors.push_back(message);
        // Appends an empty place so that places stays the same length as errors and places[i]
        // describes errors[i].
        places.emplace_back();
    }
}

void RecordingPlatform::ErrorBoxAt(const std::string& message, const ErrorPlace& place)
{
    if (thread.Here()) {
        errors.push_back(message);
        places.push_back(place);
    }
}

void RecordingPlatform::ShowBusyCursor()
{
    if (!thread.Here())
        return;
    ++busyShown;
    // ShowBusyCursor raises busyDepth and RestoreCursor lowers it, so a run with matched calls
    // ends at 0; a restore with no show before it makes the depth negative.
    ++busyDepth;
}

void RecordingPlatform::RestoreCursor()
{
    if (!thread.Here())
        return;
    ++restored;
    --busyDepth;
}

// ---- display --------------------------------------------------------------------

void RecordingDisplay::SetStatusText(const std::string& text)
{
    if (!thread.Here())
        return;
    status = text;
    statusHistory.push_back(text);
    events.push_back("status:" + text);
}

void RecordingDisplay::SetCommandEnabled(WorkspaceCommand command, bool on)
{
    if (!thread.Here())
        return;
    // The map keeps only the latest state of each command, while events keeps every change in
    // order.
    enabled[command] = on;
    events.push_back(std::string(CommandName(command)) + (on ? "=1" : "=0"));
}

void RecordingDisplay::ClosePlotWindow()
{
    if (!thread.Here())
        return;
    ++plotClosed;
    events.push_back("close-plot");
}

void RecordingDisplay::SetBusy(bool busy)
{
    if (thread.Here())
        events.push_back(std::string("busy:") + (busy ? "1" : "0"));
}

void RecordingDisplay::ShowGauge(bool visible)
{
    if (!thread.Here())
        return;
    gaugeShown = visible;
    events.push_back(std::string("gauge-shown:") + (visible ? "1" : "0"));
}

void RecordingDisplay::SetGaugePosition(int percent)
{
    if (!thread.Here())
        return;
    gauge.push_back(percent);
    events.push_back("gauge:" + std::to_string(percent));
}

std::vector<WorkspaceCommand> RecordingDisplay::Enabled() const
{
    std::vector<WorkspaceCommand> on;
    // std::map iterates in ascending enum value, and commands whose latest state is false are
    // skipped.
    for (const auto& [c, e] : enabled)
        if (e)
            on.push_back(c);
    return on;
}

std::size_t RecordingDisplay::Find(const std::string& e, std::size_t from) const
{
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i] == e)
            return i;
    return std::string::npos;
}

std::vector<int> RecordingDisplay::GaugePositions(std::size_t from, std::size_t to) const
{
    std::vector<int> positions;
    // A bound past the end is clamped to events.size(). Only events starting with "gauge:" match,
    // so "gauge-shown:1" is skipped, and substr(6) drops that six-character prefix; for example,
    // "gauge:40" yields 40.
    for (std::size_t i = from; i < to && i < events.size(); ++i)
        if (events[i].rfind("gauge:", 0) == 0)
            positions.push_back(std::stoi(events[i].substr(6)));
    return positions;
}

} // namespace ovalis::test
