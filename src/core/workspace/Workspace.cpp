/*
 * Keeps the workspace's command states, status text, option marks and busy flag in step with its
 * status display. SetEnabled and SetStatusText store each value as well as showing it, so a
 * snapshot can put them back. A CommandScope lets one command at a time hold the busy flag, and
 * changing the scaling or projection leaves earlier results in memory but no longer offered until
 * the next compute.
 */
#include "workspace/Workspace.h"

#include "base/DateTimeFormats.h"
#include "base/Format.h"

namespace ovalis {

namespace {

// Alt+R on the "Data" button.
constexpr int kKeyR = 82;

} // namespace

// Every command starts disabled, and the reference button stays hidden until reference mode is
// switched on.
Workspace::Workspace(StatusDisplay& display, AddProc add) : display_(display), add_(std::move(add))
{
    for (std::size_t c = 0; c < kWorkspaceCommandCount; ++c)
        SetEnabled(static_cast<WorkspaceCommand>(c), false);
    display_.SetReferenceButtonVisible(false);
    display_.SetScalingMark(markedScaling_);
    display_.SetProjectionMark(markedProjection_);
}

Workspace::~Workspace() = default;

void Workspace::SetEnabled(WorkspaceCommand c, bool enabled)
{
    // The copy here is what a snapshot saves and a cancelled compute puts back.
    enabled_[static_cast<std::size_t>(c)] = enabled;
    display_.SetCommandEnabled(c, enabled);
}

void Workspace::ReportCancelled(const std::string& what) const
{
    std::tm now{};
    // A set LocalTime replaces the clock; otherwise the current local time is used.
    if (LocalTime) {
        now = LocalTime();
    } else {
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &now);
    }
    report(what + " cancelled by the user at " + FormatDateTime(LongTimeFormat(), now) + ".");
}

void Workspace::SetStatusText(const std::string& text)
{
    // Kept so that a pass over the pairs or a cancelled compute can show the earlier text again.
    status_ = text;
    display_.SetStatusText(text);
}

// When another command already holds the workspace, this scope changes nothing, and its destructor
// leaves the holder's busy flag alone.
Workspace::CommandScope::CommandScope(Workspace& ws) : ws_(ws), acquired_(!ws.busy_)
{
    if (acquired_) {
        ws_.busy_ = true;
        ws_.display_.SetBusy(true);
    }
}

Workspace::CommandScope::~CommandScope()
{
    if (acquired_) {
        ws_.busy_ = false;
        ws_.display_.SetBusy(false);
    }
}

void Workspace::DataBtnKeyDown(int key, bool altHeld)
{
    // Each Alt+R toggles reference mode.
    if (key == kKeyR && altHeld)
        SetReferenceMode(!ReferenceMode);
}

void Workspace::SetReferenceMode(bool on)
{
    ReferenceMode = on;
    display_.SetReferenceButtonVisible(on);
}

void Workspace::SelectScaling(ovalis::ScalingMethod m)
{
    // Ignored while a command runs, and choosing the option already marked leaves the results
    // current.
    if (busy_ || m == markedScaling_)
        return;
    markedScaling_ = m;
    display_.SetScalingMark(m);
    optionChanged();
}

void Workspace::SelectProjection(ovalis::ProjectionMethod m)
{
    if (busy_ || m == markedProjection_)
        return;
    markedProjection_ = m;
    display_.SetProjectionMark(m);
    optionChanged();
}

// The results stay in memory, but nothing shows them as current any more.
void Workspace::optionChanged()
{
    // Compute is offered again only when data is loaded.
    if (DataSet)
        SetEnabled(WorkspaceCommand::Compute, true);
    SetEnabled(WorkspaceCommand::ViewPlot, false);
    SetEnabled(WorkspaceCommand::SaveAlignedSpecimens, false);
    SetEnabled(WorkspaceCommand::SaveProcrustesDistances, false);
    SetEnabled(WorkspaceCommand::SaveTangentDistances, false);
    display_.ClosePlotWindow();
    SetStatusText("Data ready");
}

void Workspace::DecimalPeriodMnuClick()
{
    SetDecimalChar('.');
    ShowDecimalMark();
}

void Workspace::DecimalCommaMnuClick()
{
    SetDecimalChar(',');
    ShowDecimalMark();
}

void Workspace::ShowDecimalMark() { display_.SetDecimalMark(DecimalChar()); }

void Workspace::Release()
{
    // The streamed pairs read the data lists, so they go before the lists.
    Pairs.reset();
    PlotMarks.reset();
    DataSet.reset();
    MissingData.clear();
    AlignedSet.reset();
    CentroidSizes.reset();
    Reference.reset();
    ProcrustesD.reset();
    TangentD.reset();
    ProcrustesDToRef.reset();
    TangentDToRef.reset();
}

} // namespace ovalis
