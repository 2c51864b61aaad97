// The compute command: superimposition, the two distance matrices, the
// distances to the reference, statistics and regressions, with the report
// lines and the three stages of enabling.
#include "workspace/Workspace.h"

#include "analysis/DistanceComparison.h"
#include "analysis/Superimposition.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Platform.h"

#include <numbers>

namespace ovalis {

namespace {

// Row labels from the identifiers of the first n specimens, or none when
// the first identifier is empty.
std::unique_ptr<TStringList> IdentifierLabels(const TdataList& list, std::int32_t n)
{
    if (n < 1 || list.Items(0).ID().empty())
        return nullptr;
    auto labels = std::make_unique<TStringList>();
    for (std::int32_t i = 0; i < n; ++i)
        labels->push_back(list.Items(i).ID());
    return labels;
}

std::unique_ptr<Tmatrix> DistanceMatrix(const char* comment, const TdataList& labelled, std::int32_t n)
{
    const auto size = static_cast<std::uint32_t>(n);
    auto D = std::make_unique<Tmatrix>(comment, Tkind::HalfdSymmetric, size, size);
    D->setRowLabs(IdentifierLabels(labelled, n));
    return D;
}

void PrintStatistics(const AddProc& say, const TDistanceStatistics& s)
{
    say(Format("%10s %13s %13s", {"Statistic", "Procrustes d", "Tangent d"}));
    say(Format("%10s %13.6f %13.6f", {"Min", s.MinProcrustesD, s.MinTangentD}));
    say(Format("%10s %13.6f %13.6f", {"Max", s.MaxProcrustesD, s.MaxTangentD}));
    say(Format("%10s %13.6f %13.6f", {"Mean", s.MeanProcrustesD, s.MeanTangentD}));
}

void PrintRegression(const AddProc& say, const TRegression& r)
{
    say("Regression through the origin for distance in tangent");
    say("space, Y, regressed onto Procrustes distance (in radians), X");
    say(Format("Y-intercept: %9.6f", {0.0}));
    say(Format("Slope:       %9.6f", {r.Slope}));
    say(Format("Correlation (uncentered): %9.6f", {r.Correlation}));
    say(Format("root MS error: %9.6f", {r.Error}));
}

} // namespace

void Workspace::ComputeBtnClick()
{
    CommandScope scope(*this);
    if (!scope.Acquired() || !DataSet)
        return;
    StatusDisplay& display = Display();
    const AddProc say = [this](const std::string& line) { report(line); };
    // The axes of the superimposition's last rotation; nothing reads them.
    std::unique_ptr<Tmatrix> principalAxes;

    AlignedSet.reset();
    ProcrustesD.reset();
    TangentD.reset();
    PairStatistics = {};
    ReferenceStatistics = {};
    Iterations = 0;
    SetEnabled(WorkspaceCommand::ViewPlot, false);
    SetEnabled(WorkspaceCommand::SaveAlignedSpecimens, false);
    SetEnabled(WorkspaceCommand::SaveProcrustesDistances, false);
    SetEnabled(WorkspaceCommand::SaveTangentDistances, false);
    display.ClosePlotWindow();
    display.SetStatusText("Performing GLS");

    ScalingMethod = MarkedScaling();
    ProjectionMethod = MarkedProjection();
    say(ScalingLabel(ScalingMethod));
    say(ProjectionLabel(ProjectionMethod));

    // Superimposition.
    const SuperimpositionItems items{*DataSet,         Reference,    AlignedSet,        ScalingMethod,
                                     ProjectionMethod, DataFileName, ReferenceFileName, &Iterations};
    bool aligned;
    if (ReferenceMode && Reference) {
        aligned = AlignWithReference(items, principalAxes, Add(), display);
    } else {
        Reference.reset();
        aligned = GeneralizedAlignment(items, principalAxes, Add(), display);
    }
    principalAxes.reset();
    if (!aligned) {
        // Nothing to compare: stop here, without a consensus to save.
        if (!Reference)
            SetEnabled(WorkspaceCommand::SaveConsensus, false);
        say("Superimposition failed: no distances were computed.");
        display.SetStatusText("Superimposition failed");
        return;
    }
    SetEnabled(WorkspaceCommand::SaveAlignedSpecimens, true);
    SetEnabled(WorkspaceCommand::SaveConsensus, true);

    BusyCursor busy;
    display.SetStatusText("Computing distances");
    display.SetGaugePosition(0);
    display.ShowGauge(true);

    // Pairwise distances.
    const std::int32_t n = SpecimenCount;
    ProcrustesD = DistanceMatrix("Procrustes distance (radians)", *DataSet, n);
    const TDistanceRun procrustes = PairwiseProcrustesDistances(*DataSet, n, DimensionCount, *ProcrustesD, display, ThreadCount);
    DistanceExtents.MinProcrustesD = procrustes.Min;
    DistanceExtents.MaxProcrustesD = procrustes.Max;

    TangentD = DistanceMatrix("Matrix of tangent distances", *AlignedSet, n);
    const TDistanceRun tangent = PairwiseTangentDistances(*AlignedSet, n, LandmarkCount, *TangentD, display, ThreadCount);
    DistanceExtents.MinTangentD = tangent.Min;
    DistanceExtents.MaxTangentD = tangent.Max;

    if (ProjectionMethod == ovalis::ProjectionMethod::None) {
        say("Note: the points are not actually in tangent space since");
        say("the NONE projection method was specified.");
    }
    SetEnabled(WorkspaceCommand::SaveProcrustesDistances, true);
    SetEnabled(WorkspaceCommand::SaveTangentDistances, true);
    display.SetStatusText("Computing statistics");

    // Pairwise statistics and regression.
    const double pairs = static_cast<double>(n) * (n - 1);
    TDistanceStatistics pairStatistics{procrustes.Min, procrustes.Max, fp::div(procrustes.Sum * 2, pairs),
                                       tangent.Min,    tangent.Max,    fp::div(tangent.Sum * 2, pairs),
                                       {}};
    say("");
    PrintStatistics(say, pairStatistics);
    say(Format("Largest possible Procrustes d = %8.6f", {std::numbers::pi / 2}));

    pairStatistics.Regression = PairRegression(*ProcrustesD, *TangentD, n, display, ThreadCount);
    PairStatistics = pairStatistics;
    RegressionSlope = pairStatistics.Regression.Slope;
    RegressionIntercept = 0.0;
    say("@H----- Regressions .....");
    PrintRegression(say, pairStatistics.Regression);
    say("");

    // Distances to the reference (the consensus without a given one).
    say("");
    say("Statistics for distance to reference:");
    ProcrustesDToRef = std::make_unique<TVect>(n);
    TangentDToRef = std::make_unique<TVect>(n);
    TDistanceRun procrustesToRef, tangentToRef;
    DistancesToReference(*DataSet, *AlignedSet, *Reference, n, DimensionCount, LandmarkCount, *ProcrustesDToRef,
                         *TangentDToRef, procrustesToRef, tangentToRef, ThreadCount);
    TDistanceStatistics referenceStatistics{procrustesToRef.Min, procrustesToRef.Max, fp::div(procrustesToRef.Sum, n),
                                            tangentToRef.Min,    tangentToRef.Max,    fp::div(tangentToRef.Sum, n),
                                            {}};
    PrintStatistics(say, referenceStatistics);
    referenceStatistics.Regression = ReferenceRegression(*ProcrustesDToRef, *TangentDToRef, n, display);
    ReferenceStatistics = referenceStatistics;
    say("");
    PrintRegression(say, referenceStatistics.Regression);
    say("");

    display.SetGaugePosition(100);
    SetEnabled(WorkspaceCommand::ViewPlot, true);
    SetEnabled(WorkspaceCommand::SaveProcrustesDistances, true);
    SetEnabled(WorkspaceCommand::SaveTangentDistances, true);
    SetEnabled(WorkspaceCommand::SaveProcrustesDToReference, true);
    SetEnabled(WorkspaceCommand::SaveTangentDToReference, true);
    display.SetStatusText("Results exist");
    display.ShowGauge(false);
}

} // namespace ovalis
