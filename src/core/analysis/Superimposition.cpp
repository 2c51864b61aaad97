#include "analysis/Superimposition.h"

#include "analysis/Fits.h"
#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "base/PortableMath.h"

#include <cmath>
#include <new>

namespace ovalis {

namespace {

constexpr double kConverged = 1e-7;
constexpr int kLastIteration = 16;

void Say(const AddProc& add, const std::string& line)
{
    if (add)
        add(line);
}

// The gauge shown at 0 for a run and hidden whatever ends it.
class ShownGauge {
public:
    explicit ShownGauge(GaugeDisplay& gauge) : gauge_(gauge)
    {
        gauge_.SetGaugePosition(0);
        gauge_.ShowGauge(true);
    }
    ~ShownGauge() { gauge_.ShowGauge(false); }
    ShownGauge(const ShownGauge&) = delete;
    ShownGauge& operator=(const ShownGauge&) = delete;

private:
    GaugeDisplay& gauge_;
};

// Runs work on specimen `number` of file; an error of the program that
// names no specimen yet names this one.
template <typename Work>
void OnSpecimen(std::string_view file, int number, const TSpecimen& s, Work work)
{
    try {
        work();
    } catch (Error& e) {
        ErrorPlace& place = e.Place();
        if (place.specimen == 0) {
            place.file = file;
            place.specimen = number;
            place.specimenId = s.ID();
        }
        throw;
    }
}

// Scales s to unit centroid size. Landmarks all at one point have no shape
// to fit: 0 / 0, in 3D as in 2D.
void NormaliseShape(TSpecimen& s)
{
    s.Normalize();
    if (s.csize() == 0.0)
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation, kLandmarksCoincide);
}

std::string AlignedID(const TSpecimen& x, int position)
{
    return x.ID().empty() ? Format("Aligned %d", {position}) : x.ID();
}

// Fits the data specimen x onto target into aligned. Both x and target have
// unit size, so aligned ends with size cos(rho), or 1 under unit centroid
// size scaling. In 2D an unscaled fit is centred only when centre is set.
void FitOnto(const TSpecimen& x, const TSpecimen& target, TSpecimen& aligned, ScalingMethod scaling,
             bool centre)
{
    if (target.nDims() == 2) {
        FitSimilarity2D(LandmarksXY(x), target, LandmarksXY(aligned));
        if (scaling == ScalingMethod::UnitCentroidSize)
            aligned.Normalize();
        else if (centre)
            aligned.Center();
    } else {
        const std::int32_t p = target.nLM();
        FitRotation3D(p, LandmarksXYZ(x), LandmarksXYZ(target), LandmarksXYZ(aligned));
        if (scaling != ScalingMethod::UnitCentroidSize)
            aligned.Mult(portable::cos(ProcrustesDistance3D(p, LandmarksXYZ(x), LandmarksXYZ(target)).rho));
    }
    aligned.Centroids();
}

void Project(TdataList& aligned, const TSpecimen& at, ProjectionMethod projection)
{
    switch (projection) {
    case ProjectionMethod::Orthogonal: ProjectOrthogonal(aligned, at); break;
    case ProjectionMethod::Stereographic: ProjectStereographic(aligned, at); break;
    case ProjectionMethod::None: break;
    }
}

void RefreshDerivedValues(TdataList& aligned)
{
    for (int o = 0; o < aligned.Count(); ++o) {
        aligned.Items(o).MinMax();
        aligned.Items(o).Centroids();
    }
}

void RunGeneralizedAlignment(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                             const AddProc& add, GaugeDisplay& gauge)
{
    ShownGauge shown(gauge);
    BusyCursor busy;
    items.AlignedSet.reset();
    items.Reference.reset();

    TdataList& data = items.DataSet;
    const TSpecimen& first = data.Items(0);
    const std::int32_t p = first.nLM();
    items.Reference = std::make_unique<TSpecimen>(p, first.nDims());
    TSpecimen& consensus = *items.Reference;
    consensus.Copy(first);
    consensus.setID("Consensus configuration");
    OnSpecimen(items.DataFile, 1, first, [&] { NormaliseShape(consensus); });

    items.AlignedSet = std::make_unique<TdataList>();
    TdataList& alignedSet = *items.AlignedSet;
    const auto accumulator = std::make_unique<TSpecimen>(p, first.nDims());

    Say(add, "@H.....GPA iterations .....");
    Say(add, Format("%5s %10s", {"iter", "change"}));
    int iteration = 0;
    double change = 0.0;
    // Iterations of many specimens take long: a yield at least every 50 ms.
    YieldPacer pacer;
    do {
        if (iteration == 0) // the first consensus is the first specimen
            OnSpecimen(items.DataFile, 1, first, [&] { AlignToPrincipalAxes(consensus, principalAxes); });
        else
            AlignToPrincipalAxes(consensus, principalAxes);
        ++iteration;
        accumulator->clear();
        for (int o = 1; o <= data.Count(); ++o) {
            TSpecimen& x = data.Items(o - 1);
            TSpecimen* aligned;
            if (iteration == 1) {
                OnSpecimen(items.DataFile, o, x, [&] { NormaliseShape(x); });
                auto created = std::make_unique<TSpecimen>(p, consensus.nDims());
                created->setID(AlignedID(x, o));
                created->setComment(x.comment());
                created->setOrigScale(x.OrigScale());
                aligned = &alignedSet.Add(std::move(created));
            } else {
                aligned = &alignedSet.Items(o - 1);
            }
            OnSpecimen(items.DataFile, o, x, [&] { FitOnto(x, consensus, *aligned, items.Scaling, true); });
            accumulator->Sum(*aligned);
            if (o % 64 == 0)
                pacer.Tick();
        }
        accumulator->Normalize();
        change = accumulator->Diff(consensus);
        gauge.SetGaugePosition(fp::roundToInt32((1.0 - change) * 100.0));
        Say(add, Format("%5d %10.8f", {iteration, change}));
        consensus.Copy(*accumulator);
        if (iteration % 10 == 0)
            pacer.Yield();
    } while (!(change < kConverged || iteration >= kLastIteration));
    if (items.Iterations)
        *items.Iterations = iteration;

    Say(add, "Reference aligned with its PCA axes.");
    Project(alignedSet, consensus, items.Projection);
    Say(add, " ");
    Say(add, "Consensus configuration:");
    Say(add, " ");
    consensus.print(add, 10, 5);
    RefreshDerivedValues(alignedSet);
}

void RunAlignWithReference(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                           const AddProc& add, GaugeDisplay& gauge)
{
    items.AlignedSet.reset();
    if (items.Iterations)
        *items.Iterations = 0;
    TSpecimen& reference = *items.Reference;
    reference.FOrigCentroid = reference.Centroid();
    reference.FOrigCsize = reference.csize();
    ShownGauge shown(gauge);
    BusyCursor busy;
    OnSpecimen(items.ReferenceFile, 1, reference, [&] { NormaliseShape(reference); });
    items.AlignedSet = std::make_unique<TdataList>();
    TdataList& alignedSet = *items.AlignedSet;

    Say(add, "");
    Say(add, "LS computations:");
    OnSpecimen(items.ReferenceFile, 1, reference, [&] { AlignToPrincipalAxes(reference, principalAxes); });
    Say(add, "Reference aligned with its PCA axes.");

    TdataList& data = items.DataSet;
    const int n = data.Count();
    const std::int32_t p = n > 0 ? data.Items(0).nLM() : 0;
    for (int w = 1; w <= n; ++w) {
        TSpecimen& x = data.Items(w - 1);
        OnSpecimen(items.DataFile, w, x, [&] { NormaliseShape(x); });
        auto created = std::make_unique<TSpecimen>(p, reference.nDims());
        created->setID(AlignedID(x, w));
        TSpecimen& aligned = alignedSet.Add(std::move(created));
        OnSpecimen(items.DataFile, w, x, [&] { FitOnto(x, reference, aligned, items.Scaling, false); });
        gauge.SetGaugePosition(fp::roundToInt32(100.0 * (w - 1) / n));
        if (w % 200 == 0)
            ProcessPendingEvents();
    }

    Project(alignedSet, reference, items.Projection);
    Say(add, " ");
    Say(add, "Normalized reference configuration:");
    Say(add, " ");
    reference.print(add, 10, 5);
    reference.MinMax();
    RefreshDerivedValues(alignedSet);
}

} // namespace

bool GeneralizedAlignment(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                          const AddProc& add, GaugeDisplay& gauge)
{
    try {
        RunGeneralizedAlignment(items, principalAxes, add, gauge);
        return true;
    } catch (const std::bad_alloc&) {
        items.AlignedSet.reset();
        items.Reference.reset();
        ErrorBoxAt(kOutOfMemory, {std::string(items.DataFile), 0, 0, {}});
        return false;
    }
}

bool AlignWithReference(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                        const AddProc& add, GaugeDisplay& gauge)
{
    try {
        RunAlignWithReference(items, principalAxes, add, gauge);
        return true;
    } catch (const std::bad_alloc&) {
        items.AlignedSet.reset();
        ErrorBoxAt(kOutOfMemory, {std::string(items.DataFile), 0, 0, {}});
        return false;
    }
}

} // namespace ovalis
