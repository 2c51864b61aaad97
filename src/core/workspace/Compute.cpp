// The compute command: superimposition, the pairwise distances (kept in two
// matrices, or streamed past in one pass), the distances to the reference,
// statistics and regressions, with the report lines and the three stages of
// enabling; and the passes over streamed pairs that the plot and the saves
// of the matrices make afresh.
#include "workspace/Workspace.h"

#include "analysis/DistanceComparison.h"
#include "analysis/Superimposition.h"
#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Parallel.h"
#include "base/Paths.h"
#include "base/Platform.h"
#include "base/Settings.h"
#include "base/ZeroedArray.h"
#include "io/ResultExport.h"

#include <algorithm>
#include <numbers>

namespace ovalis {

namespace {

constexpr const char* kProcrustesComment = "Procrustes distance (radians)";
constexpr const char* kTangentComment = "Matrix of tangent distances";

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

// The gauge of a pass over rows 2..n: the share of the pairs done.
int PassGauge(std::int32_t r, std::int32_t n)
{
    return static_cast<int>(99.0 * (0.5 * r * (r - 1.0)) / (0.5 * n * (n - 1.0)));
}

// The extents of the pairs as far as the whole rows of a few specimens tell:
// those farthest from the mean of the aligned specimens, which hold the
// largest distances of most samples. Nothing when a row fails (the pass
// meets that failure in its own order).
std::optional<TDistanceExtents> GuessExtents(const PairStream& pairs, const TdataList& aligned, std::int32_t n,
                                             std::int32_t landmarks, int threads)
{
    if (n < 2)
        return std::nullopt;
    const std::int32_t k = aligned.Items(0).nDims();
    std::vector<double> mean(static_cast<std::size_t>(landmarks) * static_cast<std::size_t>(k));
    auto each = [&](auto&& use) {
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t l = 1; l <= landmarks; ++l)
                for (std::int32_t c = 1; c <= k; ++c)
                    use(i, static_cast<std::size_t>((l - 1) * k + c - 1), aligned.Items(i).getXY3(l, c));
    };
    each([&](std::int32_t, std::size_t q, double v) { mean[q] += v / n; });
    std::vector<double> far(static_cast<std::size_t>(n));
    each([&](std::int32_t i, std::size_t q, double v) { far[static_cast<std::size_t>(i)] += (v - mean[q]) * (v - mean[q]); });
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = i + 1;
    // The largest distance of a sample of many specimens spread around their
    // mean alike has one of the farthest few dozen at an end (in samples of
    // 500 to 20,000 specimens of 56 shape coordinates, always one of the
    // farthest 60). A few hundred rows at most: a hundredth or so of a pass
    // of many specimens.
    const auto rows = static_cast<std::size_t>(std::min(n, std::clamp(n / 250, 64, 400)));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(rows), order.end(),
                      [&](std::int32_t a, std::int32_t b) {
                          const double da = far[static_cast<std::size_t>(a - 1)];
                          const double db = far[static_cast<std::size_t>(b - 1)];
                          return da > db || (da == db && a < b);
                      });

    // Each candidate's row on any thread; extremes take no order.
    std::vector<TDistanceExtents> found(rows);
    std::vector<std::vector<double>> scratch(static_cast<std::size_t>(ResolveThreads(threads)),
                                             std::vector<double>(static_cast<std::size_t>(n)));
    YieldPacer pacer;
    try {
        ParallelBlocks(
            threads, rows, 0,
            [&](std::size_t b, int worker) {
                const std::int32_t r = order[b];
                std::vector<double>& row = scratch[static_cast<std::size_t>(worker)];
                TDistanceExtents& e = found[b];
                for (const bool procrustes : {true, false}) {
                    pairs.WholeRow(r, procrustes, row.data());
                    double lo = r == 1 ? row[1] : row[0], hi = lo;
                    for (std::int32_t c = 1; c <= n; ++c)
                        if (c != r) {
                            lo = std::min(lo, row[static_cast<std::size_t>(c - 1)]);
                            hi = std::max(hi, row[static_cast<std::size_t>(c - 1)]);
                        }
                    (procrustes ? e.MinProcrustesD : e.MinTangentD) = lo;
                    (procrustes ? e.MaxProcrustesD : e.MaxTangentD) = hi;
                }
            },
            [&](std::size_t) { pacer.Tick(); });
    } catch (const Error&) {
        return std::nullopt;
    }
    TDistanceExtents e = found[0];

    for (const TDistanceExtents& f : found) {
        e.MinProcrustesD = std::min(e.MinProcrustesD, f.MinProcrustesD);
        e.MinTangentD = std::min(e.MinTangentD, f.MinTangentD);
        e.MaxProcrustesD = std::max(e.MaxProcrustesD, f.MaxProcrustesD);
        e.MaxTangentD = std::max(e.MaxTangentD, f.MaxTangentD);
    }

    return e;
}

} // namespace

// What a compute changes, as it was before: put back when it is cancelled.
struct Workspace::Snapshot {
    std::unique_ptr<TdataList> data;       // a copy: the compute normalises the specimens
    std::unique_ptr<TSpecimen> reference;  // a copy: a fit to it turns it
    std::unique_ptr<TdataList> aligned;
    std::unique_ptr<Tmatrix> procrustesD, tangentD;
    std::unique_ptr<TVect> procrustesToRef, tangentToRef;
    std::unique_ptr<PairStream> pairs;
    std::shared_ptr<const PairMarks> marks;
    TDistanceExtents extents;
    double slope = 0.0, intercept = 0.0;
    TDistanceStatistics pairStatistics, referenceStatistics;
    int iterations = 0;
    ovalis::ScalingMethod scaling{};
    ovalis::ProjectionMethod projection{};
    std::array<bool, kWorkspaceCommandCount> enabled{};
    std::string status;
    std::int32_t n = 0, dims = 0, landmarks = 0;

    // The old matrices and the new ones would take the memory twice: the
    // results to put back stream their pairs instead, with the same bytes.
    void DropMatrices()
    {
        if (!procrustesD && !tangentD)
            return;
        procrustesD.reset();
        tangentD.reset();
        if (data && aligned && n <= data->Count() && n <= aligned->Count())
            pairs = std::make_unique<PairStream>(*data, *aligned, n, dims, landmarks);
    }
};

std::unique_ptr<Workspace::Snapshot> Workspace::takeSnapshot()
{
    auto s = std::make_unique<Snapshot>();
    DataSet->CopyTo(s->data);
    if (Reference) {
        Reference->CopyTo(s->reference);
        s->reference->setID(Reference->ID());
        s->reference->FOrigCentroid = Reference->FOrigCentroid;
        s->reference->FOrigCsize = Reference->FOrigCsize;
    }
    s->aligned = std::move(AlignedSet);
    s->procrustesD = std::move(ProcrustesD);
    s->tangentD = std::move(TangentD);
    s->procrustesToRef = std::move(ProcrustesDToRef);
    s->tangentToRef = std::move(TangentDToRef);
    s->pairs = std::move(Pairs);
    s->marks = std::move(PlotMarks);
    s->extents = DistanceExtents;
    s->slope = RegressionSlope;
    s->intercept = RegressionIntercept;
    s->pairStatistics = PairStatistics;
    s->referenceStatistics = ReferenceStatistics;
    s->iterations = Iterations;
    s->scaling = ScalingMethod;
    s->projection = ProjectionMethod;
    s->enabled = enabled_;
    s->status = status_;
    s->n = SpecimenCount;
    s->dims = DimensionCount;
    s->landmarks = LandmarkCount;
    return s;
}

void Workspace::restore(Snapshot& s)
{
    // The streamed pairs read the lists: gone before them.
    Pairs.reset();
    PlotMarks.reset();
    DataSet = std::move(s.data);
    Reference = std::move(s.reference);
    AlignedSet = std::move(s.aligned);
    ProcrustesD = std::move(s.procrustesD);
    TangentD = std::move(s.tangentD);
    ProcrustesDToRef = std::move(s.procrustesToRef);
    TangentDToRef = std::move(s.tangentToRef);
    Pairs = std::move(s.pairs);
    PlotMarks = std::move(s.marks);
    DistanceExtents = s.extents;
    RegressionSlope = s.slope;
    RegressionIntercept = s.intercept;
    PairStatistics = s.pairStatistics;
    ReferenceStatistics = s.referenceStatistics;
    Iterations = s.iterations;
    ScalingMethod = s.scaling;
    ProjectionMethod = s.projection;
    for (std::size_t c = 0; c < kWorkspaceCommandCount; ++c)
        SetEnabled(static_cast<WorkspaceCommand>(c), s.enabled[c]);
    display_.ShowGauge(false);
    SetStatusText(s.status);
}

bool Workspace::KeepsMatrices(std::int32_t n) const
{
    switch (Matrices) {
    case MatrixKeeping::Keep: return true;
    case MatrixKeeping::Stream: return false;
    case MatrixKeeping::WhenTheyFit: break;
    }
    // Both half stores; the other half of the memory is the system's, other
    // programs' and the rest of this one's: beyond it the machine pages and
    // a compute takes many times as long, or is stopped.
    const double bytes = 2.0 * sizeof(double) * (0.5 * n * (n + 1.0));
    const std::size_t memory = PhysicalMemory();
    return memory == 0 || bytes <= 0.5 * static_cast<double>(memory);
}

void Workspace::ComputeBtnClick()
{
    CommandScope scope(*this);
    if (!scope.Acquired() || !DataSet)
        return;
    try {
        computeRestoring();
    } catch (const Cancelled&) {
        ReportCancelled("Computation");
        throw;
    } catch (FloatingPointError& e) {
        // A fault of the whole data set (not of one specimen) is the data file's.
        ErrorPlace& place = e.Place();
        if (place.file.empty() && place.specimen == 0 && place.line == 0)
            place.file = DataFileName;
        throw;
    }
}

void Workspace::computeRestoring()
{
    if (!RestoreOnCancel) {
        Snapshot none;
        AlignedSet.reset();
        ProcrustesD.reset();
        TangentD.reset();
        Pairs.reset();
        PlotMarks.reset();
        return compute(none);
    }
    const std::unique_ptr<Snapshot> before = takeSnapshot();
    try {
        compute(*before);
    } catch (const Cancelled&) {
        restore(*before);
        throw;
    }
}

void Workspace::compute(Snapshot& before)
{
    StatusDisplay& display = Display();
    const AddProc say = [this](const std::string& line) { report(line); };
    // The axes of the superimposition's last rotation; nothing reads them.
    std::unique_ptr<Tmatrix> principalAxes;

    PairStatistics = {};
    ReferenceStatistics = {};
    Iterations = 0;
    SetEnabled(WorkspaceCommand::ViewPlot, false);
    SetEnabled(WorkspaceCommand::SaveAlignedSpecimens, false);
    SetEnabled(WorkspaceCommand::SaveProcrustesDistances, false);
    SetEnabled(WorkspaceCommand::SaveTangentDistances, false);
    display.ClosePlotWindow();
    SetStatusText("Performing GLS");

    ScalingMethod = MarkedScaling();
    ProjectionMethod = MarkedProjection();
    say(ScalingLabel(ScalingMethod));
    say(ProjectionLabel(ProjectionMethod));

    // Superimposition.
    const SuperimpositionItems items{*DataSet,         Reference,    AlignedSet,        ScalingMethod,
                                     ProjectionMethod, DataFileName, ReferenceFileName, &Iterations,
                                     &MissingData,     CentroidSizes.get()};
    bool aligned;
    if (ReferenceMode && Reference) {
        aligned = AlignWithReference(items, principalAxes, Add(), display);
    } else {
        // The "Reference file: ..." line of a refused or unread reference
        // would otherwise read as if it had been used.
        if (ReferenceMode)
            say("No reference is loaded: the specimens are fitted to their own consensus.");
        Reference.reset();
        aligned = GeneralizedAlignment(items, principalAxes, Add(), display);
    }
    principalAxes.reset();
    if (!aligned) {
        // Nothing to compare: stop here, without a consensus to save.
        if (!Reference)
            SetEnabled(WorkspaceCommand::SaveConsensus, false);
        say("Superimposition failed: no distances were computed.");
        SetStatusText("Superimposition failed");
        return;
    }
    SetEnabled(WorkspaceCommand::SaveAlignedSpecimens, true);
    SetEnabled(WorkspaceCommand::SaveConsensus, true);

    const std::int32_t n = SpecimenCount;
    const bool keep = KeepsMatrices(n);
    BusyCursor busy;
    SetStatusText(keep ? "Computing distances" : "Streaming distances");
    display.SetGaugePosition(0);
    display.ShowGauge(true);

    // Pairwise distances.
    TDistanceRun procrustes, tangent;
    std::optional<StreamedStatistics> streamed;
    if (keep) {
        before.DropMatrices();
        ProcrustesD = DistanceMatrix(kProcrustesComment, *DataSet, n);
        procrustes = PairwiseProcrustesDistances(*DataSet, n, DimensionCount, *ProcrustesD, display, ThreadCount);
        DistanceExtents.MinProcrustesD = procrustes.Min;
        DistanceExtents.MaxProcrustesD = procrustes.Max;

        TangentD = DistanceMatrix(kTangentComment, *AlignedSet, n);
        tangent = PairwiseTangentDistances(*AlignedSet, n, LandmarkCount, *TangentD, display, ThreadCount);
        DistanceExtents.MinTangentD = tangent.Min;
        DistanceExtents.MaxTangentD = tangent.Max;
    } else {
        streamed.emplace(streamPairs(n));
        procrustes = streamed->Procrustes();
        tangent = streamed->Tangent();
        DistanceExtents = {procrustes.Min, tangent.Min, procrustes.Max, tangent.Max};
    }

    if (ProjectionMethod == ovalis::ProjectionMethod::None) {
        say("Note: the points are not actually in tangent space since");
        say("the NONE projection method was specified.");
    }
    SetEnabled(WorkspaceCommand::SaveProcrustesDistances, true);
    SetEnabled(WorkspaceCommand::SaveTangentDistances, true);
    SetStatusText("Computing statistics");

    // Pairwise statistics and regression.
    const double pairs = static_cast<double>(n) * (n - 1);
    TDistanceStatistics pairStatistics{procrustes.Min, procrustes.Max, fp::div(procrustes.Sum * 2, pairs),
                                       tangent.Min,    tangent.Max,    fp::div(tangent.Sum * 2, pairs),
                                       {}};
    say("");
    PrintStatistics(say, pairStatistics);
    say(Format("Largest possible Procrustes d = %8.6f", {std::numbers::pi / 2}));

    pairStatistics.Regression =
        keep ? PairRegression(*ProcrustesD, *TangentD, n, display, ThreadCount) : streamed->Regression();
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
    SetStatusText(keep ? "Results exist" : "Results exist (streamed)");
    display.ShowGauge(false);
}

StreamedStatistics Workspace::streamPairs(std::int32_t n)
{
    Pairs = std::make_unique<PairStream>(*DataSet, *AlignedSet, n, DimensionCount, LandmarkCount);
    StreamedStatistics statistics(n, n >= 2 ? Pairs->ProcrustesDistance(2, 1) : 0.0,
                                  n >= 2 ? Pairs->TangentDistance(2, 1) : 0.0);
    // The plot to come: its dots marked in this pass under the map its
    // drawing would have for the extents guessed beforehand.
    std::optional<PixelMap> guessed;
    std::optional<PairMarker> marker;
    if (PlannedPlot && PlannedPlot->MapFor)
        if (const std::optional<TDistanceExtents> extents =
                GuessExtents(*Pairs, *AlignedSet, n, LandmarkCount, ThreadCount))
            if ((guessed = PlannedPlot->MapFor(*extents)))
                marker.emplace(*guessed, PlannedPlot->Marking, ThreadCount);
    std::vector<PairConsumer*> consumers{&statistics};
    if (marker)
        consumers.push_back(&*marker);
    Pairs->Run({true, true, false}, consumers, ThreadCount, [&](std::int32_t r) {
        display_.SetGaugePosition(PassGauge(r, n));
        return r % 10 == 0;
    });
    // The marks hold when the distances as they came give the same map.
    if (marker) {
        const TDistanceRun p = statistics.Procrustes(), t = statistics.Tangent();
        if (PlannedPlot->MapFor({p.Min, t.Min, p.Max, t.Max}) == guessed)
            PlotMarks = marker->Take();

    }
    return statistics;
}

// ---- passes over the streamed pairs -----------------------------------------------

void Workspace::passOverPairs(const std::string& status, const PairPassRows& rows,
                              const std::vector<PairConsumer*>& consumers)
{
    BusyCursor busy;
    const std::string before = status_;
    SetStatusText(status);
    display_.SetGaugePosition(0);
    display_.ShowGauge(true);
    // The status line and gauge as they were, however the pass ends.
    struct Done {
        Workspace& ws;
        const std::string& status;
        ~Done()
        {
            ws.display_.ShowGauge(false);
            ws.SetStatusText(status);
        }
    } done{*this, before};
    const std::int32_t n = Pairs->Count();
    Pairs->Run(rows, consumers, ThreadCount, [&](std::int32_t r) {
        display_.SetGaugePosition(rows.Whole ? static_cast<int>(99.0 * r / n) : PassGauge(r, n));
        return r % 10 == 0;
    });
}

std::shared_ptr<const PairMarks> Workspace::MarkPairs(const PixelMap& map, PairMarking marking)
{
    if (!Pairs)
        return nullptr;
    CommandScope scope(*this);
    if (!scope.Acquired())
        return nullptr;
    PairMarker marker(map, marking, ThreadCount);
    passOverPairs("Drawing the pairs", {true, true, false}, {&marker});
    return marker.Take();
}

std::optional<std::uint64_t> Workspace::DistanceFileSize(const std::string& path, bool procrustes) const
{
    if (const Tmatrix* kept = procrustes ? ProcrustesD.get() : TangentD.get())
        return SavedSize(*kept, path);
    if (!Pairs)
        return std::nullopt;
    const std::int32_t n = Pairs->Count();
    const std::unique_ptr<TStringList> labels = IdentifierLabels(procrustes ? *DataSet : *AlignedSet, n);
    return DistanceMatrixSize(path, procrustes ? kProcrustesComment : kTangentComment, n, labels.get());
}

void Workspace::saveDistances(const std::string& path, bool procrustes)
{
    const std::int32_t n = Pairs->Count();
    const std::unique_ptr<TStringList> labels = IdentifierLabels(procrustes ? *DataSet : *AlignedSet, n);
    DistanceMatrixWriter writer(path, procrustes ? kProcrustesComment : kTangentComment, n, labels.get(),
                                procrustes);
    passOverPairs("Saving the distances", writer.Rows(), {&writer});
    writer.Commit();
    report(std::string(procrustes ? kProcrustesComment : kTangentComment) + " written to file: " + path);
}

} // namespace ovalis
