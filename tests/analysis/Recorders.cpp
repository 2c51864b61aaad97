/*
 * Implements the recorders for the analysis tests. RecordingDisplay turns each display call into
 * one text event, so a test can search the log with Find and take gauge positions from a slice of
 * it. RecordingPlatform installs itself as the platform for its lifetime, counts yields and runs a
 * hook at each one. The program's replacement global new and delete let one test make a single
 * allocation fail. A test arms that failure with FailNextAllocationOf before calling the code
 * under test, and the threshold clears as soon as it fires.
 */
#include "Recorders.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace ovalis::test {

// Gives the names used in the "<command>=<0|1>" events. Count_ and any value outside the listed
// cases give "?".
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

void RecordingDisplay::ShowGauge(bool visible)
{
    gaugeShown = visible;
    events.push_back(std::string("gauge-shown:") + (visible ? "1" : "0"));
}

void RecordingDisplay::SetGaugePosition(int percent) { events.push_back("gauge:" + std::to_string(percent)); }

void RecordingDisplay::SetStatusText(const std::string& text)
{
    status = text;
    events.push_back("status:" + text);
}

// The call is only logged and no per-command state is kept, so a test reads the enabled state from
// the events, in order.
void RecordingDisplay::SetCommandEnabled(WorkspaceCommand command, bool enabled)
{
    events.push_back(std::string(CommandName(command)) + (enabled ? "=1" : "=0"));
}

void RecordingDisplay::ClosePlotWindow() { events.push_back("close-plot"); }

void RecordingDisplay::SetBusy(bool busy) { events.push_back(std::string("busy:") + (busy ? "1" : "0")); }

// This is a linear scan. Passing the index just after an earlier hit finds the next occurrence of
// the same event.
std::size_t RecordingDisplay::Find(const std::string& e, std::size_t from) const
{
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i] == e)
            return i;
    return std::string::npos;
}

// The range is half-open, [from, to), and to may run past the end of the log. The number is read
// from offset 6, just past "gauge:", so "gauge:40" gives 40.
std::vector<int> RecordingDisplay::GaugePositions(std::size_t from, std::size_t to) const
{
    std::vector<int> positions;
    for (std::size_t i = from; i < to && i < events.size(); ++i)
        if (events[i].rfind("gauge:", 0) == 0)
            positions.push_back(std::stoi(events[i].substr(6)));
    return positions;
}

// SetPlatform returns the platform it replaced, and the destructor puts that one back. Copying is
// deleted so the old platform is restored exactly once.
RecordingPlatform::RecordingPlatform() : previous_(SetPlatform(this)) {}

RecordingPlatform::~RecordingPlatform() { SetPlatform(previous_); }

// Each yield is counted first and then runs onYield, if one is set, so a test can act at the point
// where the core yields.
void RecordingPlatform::ProcessPendingEvents()
{
    ++yields;
    if (onYield)
        onYield();
}

void RecordingPlatform::ErrorBox(const std::string& message) { errorBoxes.push_back(message); }

namespace {

// Zero means no failure is armed. The value is atomic so that the store in FailNextAllocationOf
// and the reads in operator new do not race across threads.
std::atomic<std::size_t> gFailAtLeast{0};

} // namespace

void FailNextAllocationOf(std::size_t bytes) { gFailAtLeast = bytes; }

} // namespace ovalis::test

// The test program's allocation functions, so a test can make one fail.
void* operator new(std::size_t size)
{
    const std::size_t limit = ovalis::test::gFailAtLeast.load();
    // A request at or above the limit fails once. The limit is reset before the throw, so
    // allocations made while the exception is handled succeed. With a limit of 1000, a 999-byte
    // request passes and a 4096-byte request throws.
    if (limit != 0 && size >= limit) {
        ovalis::test::gFailAtLeast = 0;
        throw std::bad_alloc();
    }
    // malloc may return null for zero bytes, so a zero-byte request asks for one byte instead and
    // still gets a usable pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Both delete forms release memory with free, which pairs them with the malloc-based operator new
// above.
void operator delete(void* p) noexcept { std::free(p); }

void operator delete(void* p, std::size_t) noexcept { std::free(p); }
