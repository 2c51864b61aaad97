// The glue between R and the core: what the core needs of the program around
// it while it runs for R, the conversion of landmark arrays into specimens,
// and the one boundary every entry point passes its work through.
//
// Nothing here may leave the core by a longjmp: the core runs with C++
// exceptions only, R objects are built afterwards inside R's unwind
// protection, and an R error or interrupt is raised once every C++ frame has
// been left (Rcpp's END_RCPP, or stop() in the R code for the core's errors).
#pragma once

// The core's headers come before R's, whose macros clash with C++ names.
#include "base/Errors.h"
#include "base/Format.h"
#include "base/Platform.h"
#include "model/DataList.h"
#include "model/Specimen.h"
#include "plot/PairMarks.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Rcpp.h>

namespace ovalis::r {

// The platform while the core runs for R: a yield point checks for an
// interrupt (Ctrl+C) and stops the work with an exception, and error boxes
// become warnings. Installed for its lifetime, on the calling thread only;
// the core's worker threads never reach it.
class RPlatform : public Platform {
public:
    RPlatform();
    ~RPlatform() override;
    RPlatform(const RPlatform&) = delete;
    RPlatform& operator=(const RPlatform&) = delete;

    void ProcessPendingEvents() override;
    void ErrorBox(const std::string& message) override;
    void ErrorBoxAt(const std::string& message, const ErrorPlace& place) override;

    const std::vector<std::string>& Messages() const noexcept { return messages_; }

private:
    Platform* before_;
    std::vector<std::string> messages_;
};

// ---- from R ------------------------------------------------------------------

// The landmark array's extents: p landmarks, k coordinates, n specimens.
struct Extents {
    int p = 0;
    int k = 0;
    int n = 0;
};
Extents ExtentsOf(SEXP dims);

// Text of a character vector's element i; empty for NULL.
std::string TextAt(SEXP strings, R_xlen_t i);

// The per-specimen fields of a data set, each NULL or one entry per
// specimen: ids, scale (NA: none), comment, variables, image.
struct Fields {
    SEXP ids = R_NilValue;
    SEXP scale = R_NilValue;
    SEXP comment = R_NilValue;
    SEXP variables = R_NilValue;
    SEXP image = R_NilValue;
};
Fields FieldsOf(SEXP list, int n);

// A specimen from an R block of p landmarks and k coordinates (landmark
// fastest), with its centroid and extents as a reader leaves them.
std::unique_ptr<TSpecimen> SpecimenFromBlock(const double* block, int p, int k);

// Specimens from an R array (landmark fastest, then coordinate, then
// specimen) with their fields.
std::unique_ptr<TdataList> DataSetFromArray(SEXP coords, const Extents& e, const Fields& fields);

// ---- to R ----------------------------------------------------------------------

// The coordinates of s into an R block of p landmarks and k coordinates
// (landmark fastest). s holds at least p landmarks of k coordinates.
void CopyCoordinates(const TSpecimen& s, R_xlen_t p, R_xlen_t k, double* block) noexcept;

// Builds an R object with the R API: run inside R's unwind protection, so
// that an R error (out of memory) unwinds the C++ frames around it before R
// takes over. The builder must hold no C++ object that needs destroying,
// and must not throw.
SEXP BuildR(const std::function<SEXP()>& build);

// Helpers for builders, which must not throw either. Keep protects what a builder allocates until its
// end (UNPROTECT(keep.count)); every value is protected before the next
// allocation.
struct Keep {
    int count = 0;
    SEXP operator()(SEXP x)
    {
        PROTECT(x);
        ++count;
        return x;
    }
};
SEXP Text(const std::string& s);
SEXP TextVector(const std::vector<std::string>& lines);
// A list of the values (protected by the caller) with their names.
SEXP NamedList(std::initializer_list<std::pair<const char*, SEXP>> items);

// ---- the density raster of the plot ------------------------------------------

// The pixel map of a raster of cells x cells over [0, upper] both ways, upper
// the larger of the largest distances rounded up to two significant digits
// (so that the extents a streamed compute guesses before its pass mostly
// give the map of the extents it finds): a cell's centre at each multiple of
// upper / (cells - 1), the top row at upper.
PixelMap SquareMap(const TDistanceExtents& extents, int cells);
// x > 0 rounded up to two significant digits.
double RoundedUp(double x);
// The dots of each cell of the marks, as an R matrix (its first row the
// raster's top one). Allocates: for builders.
SEXP CountsOf(const PairMarks& marks);

// Runs an entry point's work: its result, or, when the core raised an error,
// an object of class "ovalis_failure" (message led by the place, file, line,
// specimen, id) that the R code raises as an error of class "ovalis_error".
// Either carries the error boxes shown meanwhile as attribute "warnings".
// An interrupt, and an R error of a builder, pass on to Rcpp's END_RCPP.
SEXP Guarded(const std::function<SEXP(RPlatform&)>& work);

} // namespace ovalis::r
