// ovalis(): the workspace's compute on an R array.
//
// The core's headers come before R's (in glue.h), whose macros clash with
// C++ names.
#include "analysis/Methods.h"
#include "base/Parallel.h"
#include "base/ZeroedArray.h"
#include "workspace/Workspace.h"

#include "glue.h"

#include <algorithm>

namespace ovalis::r {

namespace {

// The lower triangle of a half store (row by row, cells 1..r of row r) in
// the order of an R "dist" object (column by column below the diagonal).
// Blocks of columns keep the rows read and the columns written in cache.
void toDistOrder(const double* half, R_xlen_t n, double* out)
{
    constexpr R_xlen_t kBlock = 64;
    for (R_xlen_t j0 = 1; j0 < n; j0 += kBlock) {
        const R_xlen_t j1 = std::min(j0 + kBlock - 1, n - 1);
        for (R_xlen_t i = j0 + 1; i <= n; ++i) {
            const double* row = half + i * (i - 1) / 2 - 1; // row[j] is cell (i, j)
            const R_xlen_t last = std::min(j1, i - 1);
            for (R_xlen_t j = j0; j <= last; ++j)
                out[(j - 1) * (2 * n - j) / 2 + (i - j - 1)] = row[j];
        }
    }
}

// The coordinates of the specimens, one block of p x k after the other.
SEXP coordinatesOf(const std::vector<const TSpecimen*>& specimens, R_xlen_t p, R_xlen_t k)
{
    const auto n = static_cast<R_xlen_t>(specimens.size());
    SEXP out = Rf_allocVector(REALSXP, p * k * n);
    for (R_xlen_t s = 0; s < n; ++s)
        CopyCoordinates(*specimens[static_cast<std::size_t>(s)], p, k, REAL(out) + p * k * s);
    return out;
}

SEXP numbers(const double* from, R_xlen_t count)
{
    SEXP out = Rf_allocVector(REALSXP, count);
    std::copy(from, from + count, REAL(out));
    return out;
}

// Min, max and mean of both distances, then slope, uncentered correlation,
// root mean square error and squared Pearson correlation of the regression.
SEXP statisticsOf(const TDistanceStatistics& s)
{
    const TRegression& r = s.Regression;
    const double values[] = {s.MinProcrustesD, s.MaxProcrustesD, s.MeanProcrustesD, s.MinTangentD, s.MaxTangentD,
                             s.MeanTangentD,   r.Slope,          r.Correlation,     r.Error,       r.PearsonR2};
    return numbers(values, 10);
}

// A pair matrix as an R "dist" object labelled by the IDs (NULL: none).
// The matrix is freed at once, so that no more than three matrices of pairs
// are ever held; the object gets its attributes here, where R need not copy
// it to add them.
SEXP distOf(std::unique_ptr<Tmatrix>& matrix, R_xlen_t n, SEXP ids, const char* method)
{
    Keep keep;
    SEXP out = keep(Rf_allocVector(REALSXP, n * (n - 1) / 2));
    toDistOrder(matrix->halfData(), n, REAL(out));
    matrix.reset();
    Rf_setAttrib(out, Rf_install("Size"), keep(Rf_ScalarInteger(static_cast<int>(n))));
    if (ids != R_NilValue)
        Rf_setAttrib(out, Rf_install("Labels"), ids);
    Rf_setAttrib(out, Rf_install("Diag"), keep(Rf_ScalarLogical(FALSE)));
    Rf_setAttrib(out, Rf_install("Upper"), keep(Rf_ScalarLogical(FALSE)));
    Rf_setAttrib(out, Rf_install("method"), keep(Rf_mkString(method)));
    Rf_setAttrib(out, R_ClassSymbol, keep(Rf_mkString("dist")));
    UNPROTECT(keep.count);
    return out;
}

SEXP compute(SEXP coords, SEXP dims, SEXP fields, SEXP reference, SEXP options, SEXP names, const RPlatform& platform)
{
    const Extents e = ExtentsOf(dims);
    if (TYPEOF(options) != INTSXP || XLENGTH(options) != 5 || TYPEOF(names) != STRSXP || XLENGTH(names) != 2)
        throw Error("invalid options from R");
    // Scaling, projection, threads, whether the matrices are kept, and the
    // cells a side of the density raster a streamed compute marks.
    const int* o = INTEGER(options);
    if (o[0] < 0 || o[0] > 1 || o[1] < 0 || o[1] > 2 || o[2] < 0 || o[3] < 0 || o[3] > 1 || o[4] < 2
        || o[4] > 4096)
        throw Error("invalid options from R");
    const bool keep = o[3] == 1;
    const int cells = o[4];
    const Fields specimenFields = FieldsOf(fields, e.n);
    std::unique_ptr<TdataList> data = DataSetFromArray(coords, e, specimenFields);
    std::unique_ptr<TSpecimen> target;
    if (reference != R_NilValue) {
        // A p x k matrix of its own extents: the workspace compares them
        // with the data's.
        SEXP d = Rf_getAttrib(reference, R_DimSymbol);
        if (TYPEOF(reference) != REALSXP || TYPEOF(d) != INTSXP || XLENGTH(d) != 2 || INTEGER(d)[0] < 0
            || INTEGER(d)[1] < 2 || INTEGER(d)[1] > 3)
            throw Error("invalid reference from R");
        target = SpecimenFromBlock(REAL(reference), INTEGER(d)[0], INTEGER(d)[1]);
        target->setID("Ref");
    }

    std::vector<std::string> report;
    StatusDisplay display;
    Workspace ws(display, [&report](const std::string& line) { report.push_back(line); });
    ws.ThreadCount = o[2];
    ws.UseDataSet(std::move(data), TextAt(names, 0));
    if (target) {
        ws.ReferenceMode = true;
        ws.UseReference(std::move(target), TextAt(names, 1));
    }
    ws.SelectScaling(o[0] == 0 ? ScalingMethod::UnitCentroidSize : ScalingMethod::CosRho);
    ws.SelectProjection(static_cast<ProjectionMethod>(o[1]));
    ws.Matrices = keep ? MatrixKeeping::Keep : MatrixKeeping::Stream;
    if (!keep)
        ws.PlannedPlot = PlotPlan{[cells](const TDistanceExtents& ext) { return std::optional(SquareMap(ext, cells)); },
                                  PairMarking::Counts};
    ws.ComputeBtnClick();
    if (!ws.IsEnabled(WorkspaceCommand::ViewPlot)) {
        // The superimposition ran out of memory and said so in its box.
        const auto& shown = platform.Messages();
        throw Error(shown.empty() ? "the computation did not finish" : shown.back());
    }

    const R_xlen_t n = e.n;
    std::vector<const TSpecimen*> aligned;
    for (int s = 0; s < e.n; ++s)
        aligned.push_back(&ws.AlignedSet->Items(s));
    const std::vector<const TSpecimen*> consensus{ws.Reference.get()};
    // Without the matrices, the pairs' dots on the density raster: those the
    // compute's pass marked, or a pass of their own when the extents it
    // guessed gave another map.
    std::shared_ptr<const PairMarks> marks;
    double upper = 0.0;
    if (!keep) {
        const PixelMap map = SquareMap(ws.DistanceExtents, cells);
        marks = ws.PlotMarks && ws.PlotMarks->Map() == map ? ws.PlotMarks : ws.MarkPairs(map, PairMarking::Counts);
        if (!marks)
            throw Error("the pairs could not be marked");
        upper = map.maxY;
    }
    return BuildR([&] {
        Keep keep;
        SEXP procrustes = marks ? R_NilValue : keep(distOf(ws.ProcrustesD, n, specimenFields.ids, "procrustes"));
        SEXP tangent = marks ? R_NilValue : keep(distOf(ws.TangentD, n, specimenFields.ids, "tangent"));
        SEXP density = marks ? keep(NamedList({{"counts", keep(CountsOf(*marks))},
                                               {"upper", keep(Rf_ScalarReal(upper))}}))
                             : R_NilValue;
        SEXP out = keep(NamedList({
            {"aligned", keep(coordinatesOf(aligned, e.p, e.k))},
            {"consensus", keep(coordinatesOf(consensus, e.p, e.k))},
            {"centroid_size", keep(numbers(ws.CentroidSizes->fullData(), n))},
            {"procrustes", procrustes},
            {"tangent", tangent},
            {"procrustes_to_reference", keep(numbers(ws.ProcrustesDToRef->data(), n))},
            {"tangent_to_reference", keep(numbers(ws.TangentDToRef->data(), n))},
            {"pairs", keep(statisticsOf(ws.PairStatistics))},
            {"to_reference", keep(statisticsOf(ws.ReferenceStatistics))},
            {"density", density},
            {"iterations", keep(Rf_ScalarInteger(ws.Iterations))},
            {"report", keep(TextVector(report))},
        }));
        UNPROTECT(keep.count);
        return out;
    });
}

} // namespace

} // namespace ovalis::r

extern "C" SEXP ovalis_compute(SEXP coords, SEXP dims, SEXP fields, SEXP reference, SEXP options, SEXP names)
{
    BEGIN_RCPP
    return ovalis::r::Guarded([&](ovalis::r::RPlatform& platform) {
        return ovalis::r::compute(coords, dims, fields, reference, options, names, platform);
    });
    END_RCPP
}

// The processors the R session may use (its affinity mask and CPU quota).
extern "C" SEXP ovalis_available_threads()
{
    return Rf_ScalarInteger(ovalis::AvailableThreads());
}

// The machine's physical memory in bytes; 0 when unknown.
extern "C" SEXP ovalis_physical_memory()
{
    return Rf_ScalarReal(static_cast<double>(ovalis::PhysicalMemory()));
}
