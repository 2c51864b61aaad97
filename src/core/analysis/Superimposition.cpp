/*
 * Superimposes the data specimens either onto an iterated consensus (generalized alignment) or
 * onto a given reference, writing the fits into a new AlignedSet. The two public entry points wrap
 * the Run functions and turn running out of memory into an error box; every other error passes up,
 * named after its specimen by OnSpecimen. Each run shows the gauge and finds the missing
 * landmarks. It then estimates them in the data specimens, normalises those specimens in place and
 * fits each with FitOnto. Last it projects the fits at the target and prints the target.
 * SizesToEstimate copies specimens before their first normalisation and, once the target is final,
 * fills their centroid sizes from those copies.
 */
#include "analysis/Superimposition.h"

#include "analysis/Fits.h"
#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "base/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace ovalis {

namespace {

// The change of the consensus, and the squared moves of the estimates, must both fall below this
// for the iteration to stop.
constexpr double kConverged = 1e-7;
// The loop stops at iteration 16 whether or not it has settled.
constexpr int kLastIteration = 16;

// A null AddProc makes every progress line silent.
void Say(const AddProc& add, const std::string& line)
{
    if (add)
        add(line);
}

// The gauge shown at 0 for a run and hidden whatever ends it.
class ShownGauge {
public:
    // The position is set before the gauge is shown, so it appears at 0.
    explicit ShownGauge(GaugeDisplay& gauge) : gauge_(gauge)
    {
        gauge_.SetGaugePosition(0);
        gauge_.ShowGauge(true);
    }
    // The gauge is hidden on a normal return and while an exception unwinds alike.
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
        // Only the innermost OnSpecimen names the place, so the specimen nearest the failure wins;
        // `throw;` keeps the error's own type.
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
    // An aligned specimen without an ID is named by its 1-based position, e.g. "Aligned 3".
    return x.ID().empty() ? Format("Aligned %d", {position}) : x.ID();
}

// Fits the data specimen x onto target into aligned. Both x and target have
// unit size, so aligned ends with size cos(rho), or 1 under unit centroid
// size scaling. In 2D an unscaled fit is centred only when centre is set.
void FitOnto(const TSpecimen& x, const TSpecimen& target, TSpecimen& aligned, ScalingMethod scaling,
             bool centre)
{
    // The target's dimension chooses the fit: a similarity in 2D, a rotation scaled by cos(rho)
    // afterwards in 3D.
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
    // Run after every branch, since each one changes the coordinates.
    aligned.Centroids();
}

// The missing landmarks of s at the centroid of its present ones: a first
// consensus when every specimen lacks a landmark.
void PlaceAtCentroid(TSpecimen& s, const std::vector<std::int32_t>& missing)
{
    // Indexed by landmark number 1..nLM, so slot 0 is unused.
    std::vector<bool> absent(static_cast<std::size_t>(s.nLM()) + 1, false);
    for (std::int32_t i : missing)
        absent[static_cast<std::size_t>(i)] = true;
    // Example: 5 landmarks, missing {2, 4}: in each dimension, landmarks 2 and 4 get the mean of
    // landmarks 1, 3 and 5.
    const auto present = static_cast<double>(s.nLM() - static_cast<std::int32_t>(missing.size()));
    for (std::int32_t d = 1; d <= s.nDims(); ++d) {
        double sum = 0.0;
        for (std::int32_t i = 1; i <= s.nLM(); ++i)
            if (!absent[static_cast<std::size_t>(i)])
                sum += s.getXY3(i, d);
        for (std::int32_t i : missing)
            s.putXY3(i, d, sum / present);
    }
}

// Sets the missing landmarks of x to target's under the inverse of the
// least-squares similarity (translation, rotation, scaling) that fits x's
// present landmarks onto target's: where x's fit puts them on target's.
// Returns the sum of the squared moves of the landmarks that held values.
double EstimateMissing(TSpecimen& x, const std::vector<std::int32_t>& missing, const TSpecimen& target)
{
    const std::int32_t p = x.nLM();
    const std::int32_t dims = x.nDims();
    std::vector<bool> absent(static_cast<std::size_t>(p) + 1, false);
    for (std::int32_t i : missing)
        absent[static_cast<std::size_t>(i)] = true;
    const std::int32_t present = p - static_cast<std::int32_t>(missing.size());
    // The means come from the present landmarks only, in both x and target; three slots cover 2D
    // and 3D.
    double xMean[3] = {}, tMean[3] = {};
    for (std::int32_t i = 1; i <= p; ++i)
        if (!absent[static_cast<std::size_t>(i)])
            for (std::int32_t d = 1; d <= dims; ++d) {
                xMean[d - 1] += x.getXY3(i, d);
                tMean[d - 1] += target.getXY3(i, d);
            }
    for (std::int32_t d = 0; d < dims; ++d) {
        xMean[d] /= present;
        tMean[d] /= present;
    }
    const auto xc = [&](std::int32_t i, std::int32_t d) { return x.getXY3(i, d) - xMean[d - 1]; };
    const auto tc = [&](std::int32_t i, std::int32_t d) { return target.getXY3(i, d) - tMean[d - 1]; };
    // The squared size of x's centred present landmarks divides both fits below.
    double size = 0.0;
    for (std::int32_t i = 1; i <= p; ++i)
        if (!absent[static_cast<std::size_t>(i)])
            for (std::int32_t d = 1; d <= dims; ++d)
                size += xc(i, d) * xc(i, d);

    // The landmark being placed, relative to x's present centroid.
    std::vector<double> estimate(static_cast<std::size_t>(dims));
    double moved = 0.0;
    // Writes the estimate back in x's own frame by adding x's present centroid. Only coordinates
    // that held a number count as moves, so a landmark that is still NaN adds nothing the first
    // time it is placed.
    const auto place = [&](std::int32_t i) {
        for (std::int32_t d = 1; d <= dims; ++d) {
            const double before = x.getXY3(i, d);
            const double now = estimate[static_cast<std::size_t>(d - 1)] + xMean[d - 1];
            if (!std::isnan(before))
                moved += (now - before) * (now - before);
            x.putXY3(i, d, now);
        }
    };
    // Fails with the same error as NormaliseShape.
    const auto coincide = [] {
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation, kLandmarksCoincide);
    };
    if (dims == 2) {
        // The fit is z -> a z with the complex a = sum(conj(x) t) / sum|x|^2;
        // its inverse multiplies by 1 / a.
        double re = 0.0, im = 0.0;
        for (std::int32_t i = 1; i <= p; ++i)
            if (!absent[static_cast<std::size_t>(i)]) {
                re += xc(i, 1) * tc(i, 1) + xc(i, 2) * tc(i, 2);
                im += xc(i, 1) * tc(i, 2) - xc(i, 2) * tc(i, 1);
            }
        // Example: if target is x turned by 90 degrees (t = i x), then re = 0, im = size, q =
        // size^2, br = 0 and bi = -1, so the estimate is -i t, which turns target's landmark back
        // by -90 degrees.
        const double q = re * re + im * im;
        // The negated tests also fail on NaN; q = 0 means no rotation or scale can be fitted.
        if (!(size > 0.0) || !(q > 0.0))
            coincide();
        const double br = size * re / q, bi = -size * im / q;
        for (std::int32_t i : missing) {
            estimate[0] = br * tc(i, 1) - bi * tc(i, 2);
            estimate[1] = br * tc(i, 2) + bi * tc(i, 1);
            place(i);
        }
        return moved;
    }
    // Only the present landmarks are packed, centred, into rows 1..present.
    Txyz source(present), onto(present);
    for (std::int32_t i = 1, r = 0; i <= p; ++i)
        if (!absent[static_cast<std::size_t>(i)]) {
            ++r;
            for (std::int32_t d = 1; d <= 3; ++d) {
                source.Putij(r, d, xc(i, d));
                onto.Putij(r, d, tc(i, d));
            }
        }
    if (!(size > 0.0))
        coincide();
    const std::unique_ptr<Tmatrix> H = RotationOnto3D(present, source, onto);
    // The sum of (source H) times onto over all cells; divided by size, it gives the least-squares
    // scale of the rotated source onto onto.
    double cross = 0.0;
    for (std::int32_t r = 1; r <= present; ++r)
        for (std::int32_t j = 1; j <= 3; ++j) {
            double rotated = 0.0;
            for (std::int32_t l = 1; l <= 3; ++l)
                rotated += source.Getij(r, l) * H->Getij(l, j);
            cross += rotated * onto.Getij(r, j);
        }
    const double scale = cross / size;
    // Catches a zero scale; a NaN passes `!= 0` but fails isfinite.
    if (!(scale != 0.0) || !std::isfinite(scale))
        coincide();
    for (std::int32_t i : missing) {
        for (std::int32_t l = 1; l <= 3; ++l) {
            double back = 0.0;
            for (std::int32_t j = 1; j <= 3; ++j)
                back += tc(i, j) * H->Getij(l, j);
            estimate[static_cast<std::size_t>(l - 1)] = back / scale;
        }
        place(i);
    }
    return moved;
}

// Estimates settle as the consensus does; those of the first iteration are
// the first.
bool Settled(double change, double moves, bool estimating, int iteration)
{
    // The estimates are first set in iteration 1, and their moves there skip the NaN coordinates.
    // So settling on the estimates needs a second iteration that measures a real change.
    return change < kConverged && (!estimating || (iteration > 1 && moves < kConverged));
}

// The specimens whose centroid size waits for their estimates, as they were
// before the superimposition normalised them.
class SizesToEstimate {
public:
    // raw_ holds one slot per specimen; the empty slots are skipped by Fill.
    SizesToEstimate(const SuperimpositionItems& items, const MissingLandmarks& missing)
        : sizes_(items.CentroidSizes), missing_(missing), raw_(missing.size())
    {
    }
    // The callers call this before estimating or normalising x, so the copy keeps x's size as
    // read. A copy is made only for a specimen with missing landmarks whose row exists and holds
    // no finite size.
    void Keep(int o, const TSpecimen& x)
    {
        const auto k = static_cast<std::size_t>(o);
        if (sizes_ && !missing_[k].empty() && k < sizes_->nRows() && !std::isfinite(sizes_->fullData()[k]))
            x.CopyTo(raw_[k]);
    }
    void Fill(const TSpecimen& target)
    {
        // Each copy is estimated against the final, normalised target; the estimate is a
        // similarity, so it takes on the copy's own size.
        for (std::size_t k = 0; k < raw_.size(); ++k) {
            TSpecimen* s = raw_[k].get();
            if (!s)
                continue;
            EstimateMissing(*s, missing_[k], target);
            s->Centroids();
            sizes_->fullData()[k] = s->scale() != 0.0 ? s->csize() * s->scale() : s->csize();
        }
    }

private:
    Tmatrix* sizes_;
    const MissingLandmarks& missing_;
    std::vector<std::unique_ptr<TSpecimen>> raw_;
};

MissingLandmarks MissingOf(const SuperimpositionItems& items)
{
    const TdataList& data = items.DataSet;
    // A given list is used only when it has one entry per specimen. Otherwise the NaN are searched
    // for now, and the estimates that earlier runs wrote into the data no longer show as NaN.
    if (items.Missing && items.Missing->size() == static_cast<std::size_t>(data.Count()))
        return *items.Missing;
    return FindMissing(data);
}

bool Estimating(const MissingLandmarks& missing)
{
    return std::any_of(missing.begin(), missing.end(), [](const auto& m) { return !m.empty(); });
}

// Example: missing {{2}, {}, {1, 3}} gives "3 landmarks of 2 specimens".
std::string EstimatedLine(const MissingLandmarks& missing)
{
    std::int32_t landmarks = 0, specimens = 0;
    for (const auto& m : missing)
        if (!m.empty()) {
            landmarks += static_cast<std::int32_t>(m.size());
            ++specimens;
        }
    return Format("Missing landmarks estimated: %d landmarks of %d specimens.", {landmarks, specimens});
}

void Project(TdataList& aligned, const TSpecimen& at, ProjectionMethod projection)
{
    // None leaves the aligned specimens as fitted.
    switch (projection) {
    case ProjectionMethod::Orthogonal: ProjectOrthogonal(aligned, at); break;
    case ProjectionMethod::Stereographic: ProjectStereographic(aligned, at); break;
    case ProjectionMethod::None: break;
    }
}

// Called after Project, whose moves would otherwise leave the ranges and centroids stale.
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
    // Comes first, so the gauge is hidden whatever the run ends with.
    ShownGauge shown(gauge);
    BusyCursor busy;
    items.AlignedSet.reset();
    items.Reference.reset();

    TdataList& data = items.DataSet;
    const MissingLandmarks missing = MissingOf(items);
    const bool estimating = Estimating(missing);
    SizesToEstimate sizes(items, missing);
    // The first consensus is the first specimen, or the first complete one.
    int start = 0;
    // Example: missing {{2}, {}, {1}} gives start 1. When every specimen lacks a landmark, the
    // loop stops at the last one and start falls back to 0.
    if (estimating) {
        while (start + 1 < data.Count() && !missing[static_cast<std::size_t>(start)].empty())
            ++start;
        if (!missing[static_cast<std::size_t>(start)].empty())
            start = 0;
    }
    const TSpecimen& first = data.Items(start);
    const std::int32_t p = first.nLM();
    items.Reference = std::make_unique<TSpecimen>(p, first.nDims());
    TSpecimen& consensus = *items.Reference;
    consensus.Copy(first);
    consensus.setID("Consensus configuration");
    // Reached only when no specimen is complete: the start specimen's gaps are filled at its
    // centroid so it can serve as the consensus.
    if (estimating && !missing[static_cast<std::size_t>(start)].empty())
        PlaceAtCentroid(consensus, missing[static_cast<std::size_t>(start)]);
    // The consensus is normalised before any fit, and a failure here is named after the start
    // specimen.
    OnSpecimen(items.DataFile, start + 1, first, [&] { NormaliseShape(consensus); });

    items.AlignedSet = std::make_unique<TdataList>();
    TdataList& alignedSet = *items.AlignedSet;
    const auto accumulator = std::make_unique<TSpecimen>(p, first.nDims());

    Say(add, "@H.....GPA iterations .....");
    if (estimating)
        Say(add, Format("%5s %10s %10s", {"iter", "change", "estimates"}));
    else
        Say(add, Format("%5s %10s", {"iter", "change"}));
    int iteration = 0;
    double change = 0.0;
    // The sum of the squared moves of the estimates in the last iteration;
    // the first one sets them.
    double moves = 0.0;
    // Iterations of many specimens take long: a yield at least every 50 ms.
    YieldPacer pacer;
    do {
        // Only in the first pass is the consensus still a copy of the start specimen, so only
        // there is it named after it.
        if (iteration == 0) // the first consensus is the first specimen
            OnSpecimen(items.DataFile, start + 1, first, [&] { AlignToPrincipalAxes(consensus, principalAxes); });
        else
            AlignToPrincipalAxes(consensus, principalAxes);
        ++iteration;
        accumulator->clear();
        // moves is reset here, so it covers only the current iteration.
        moves = 0.0;
        for (int o = 1; o <= data.Count(); ++o) {
            TSpecimen& x = data.Items(o - 1);
            const std::vector<std::int32_t>& absent = missing[static_cast<std::size_t>(o - 1)];
            // Keep runs before the estimate and the normalisation below change x.
            if (iteration == 1)
                sizes.Keep(o - 1, x);
            // Incomplete specimens are re-estimated against each new consensus and normalised
            // again; complete ones are normalised only once, in iteration 1.
            if (!absent.empty())
                OnSpecimen(items.DataFile, o, x, [&] {
                    moves += EstimateMissing(x, absent, consensus);
                    NormaliseShape(x);
                });
            TSpecimen* aligned;
            // The aligned specimens are created in iteration 1, in data order, so later iterations
            // find each at index o - 1.
            if (iteration == 1) {
                if (absent.empty())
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
            // The pacer is ticked every 64 specimens.
            if (o % 64 == 0)
                pacer.Tick();
        }
        accumulator->Normalize();
        change = accumulator->Diff(consensus);
        // Example: a change of 0.03 puts the gauge at 97. A change above 1 gives a negative value,
        // which the display shows as 0.
        gauge.SetGaugePosition(fp::roundToInt32((1.0 - change) * 100.0));
        // In the first iteration the moves measure no change yet, so they are not printed.
        if (!estimating || iteration == 1)
            Say(add, Format("%5d %10.8f", {iteration, change}));
        else
            Say(add, Format("%5d %10.8f %10.8f", {iteration, change, moves}));
        // The new consensus is rotated to its principal axes at the top of the next iteration.
        consensus.Copy(*accumulator);
        if (iteration % 10 == 0)
            pacer.Yield();
    } while (!(Settled(change, moves, estimating, iteration) || iteration >= kLastIteration));
    if (items.Iterations)
        *items.Iterations = iteration;
    if (estimating) {
        // The sizes are filled against the last consensus.
        sizes.Fill(consensus);
        Say(add, EstimatedLine(missing));
        // Uses the loop's own test, so the note appears exactly when the loop ended by reaching
        // kLastIteration.
        if (!Settled(change, moves, estimating, iteration))
            Say(add, Format("The estimates had not settled after %d iterations.", {iteration}));
    }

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
    // The reference's centroid and size are stored before NormaliseShape changes them.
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
    // With no specimens p is 0 and the loop below is skipped.
    const std::int32_t p = n > 0 ? data.Items(0).nLM() : 0;
    const MissingLandmarks missing = MissingOf(items);
    const bool estimating = Estimating(missing);
    SizesToEstimate sizes(items, missing);
    for (int w = 1; w <= n; ++w) {
        TSpecimen& x = data.Items(w - 1);
        // Unlike the generalized fit, each specimen is estimated once, against the fixed
        // reference.
        sizes.Keep(w - 1, x);
        const std::vector<std::int32_t>& absent = missing[static_cast<std::size_t>(w - 1)];
        OnSpecimen(items.DataFile, w, x, [&] {
            if (!absent.empty())
                EstimateMissing(x, absent, reference);
            NormaliseShape(x);
        });
        auto created = std::make_unique<TSpecimen>(p, reference.nDims());
        created->setID(AlignedID(x, w));
        TSpecimen& aligned = alignedSet.Add(std::move(created));
        OnSpecimen(items.DataFile, w, x, [&] { FitOnto(x, reference, aligned, items.Scaling, false); });
        // Example: n = 4 gives 0, 25, 50, 75; the gauge does not reach 100 inside the loop.
        gauge.SetGaugePosition(fp::roundToInt32(100.0 * (w - 1) / n));
        // Pending events are handled every 200 specimens.
        if (w % 200 == 0)
            ProcessPendingEvents();
    }

    if (estimating) {
        sizes.Fill(reference);
        Say(add, EstimatedLine(missing));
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

MissingLandmarks FindMissing(const TdataList& data)
{
    MissingLandmarks missing(static_cast<std::size_t>(data.Count()));
    for (int o = 0; o < data.Count(); ++o) {
        const TSpecimen& s = data.Items(o);
        for (std::int32_t i = 1; i <= s.nLM(); ++i)
            for (std::int32_t d = 1; d <= s.nDims(); ++d)
                if (std::isnan(s.getXY3(i, d))) {
                    missing[static_cast<std::size_t>(o)].push_back(i);
                    break;
                }
    }
    return missing;
}

bool GeneralizedAlignment(const SuperimpositionItems& items, std::unique_ptr<Tmatrix>& principalAxes,
                          const AddProc& add, GaugeDisplay& gauge)
{
    // Only std::bad_alloc is caught here; every other error reaches the caller.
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
        // Reference is the caller's input, so only the AlignedSet is dropped.
        items.AlignedSet.reset();
        ErrorBoxAt(kOutOfMemory, {std::string(items.DataFile), 0, 0, {}});
        return false;
    }
}

} // namespace ovalis
