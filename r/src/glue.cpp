/*
 * Connects the core to R in both directions. Guarded creates an RPlatform, which installs itself
 * for the duration of the work and collects error boxes, then runs an entry point's work. The work
 * turns validated R vectors into specimens through ExtentsOf, FieldsOf and DataSetFromArray. It
 * builds its R result only through BuildR, so any R error there unwinds the C++ frames first.
 * Guarded then attaches the collected messages as warnings, or turns a caught C++ exception into
 * an "ovalis_failure" list.
 */
#include "glue.h"

#include <cstring>
#include <new>

namespace ovalis::r {

// SetPlatform returns the platform it replaces, which is kept so the destructor can restore it;
// nested RPlatforms therefore unwind like a stack.
RPlatform::RPlatform() : before_(SetPlatform(this)) { }

RPlatform::~RPlatform()
{
    SetPlatform(before_);
}

// An interrupt surfaces here as an exception on the calling thread, so the core must only reach
// this from that thread.
void RPlatform::ProcessPendingEvents()
{
    // R_CheckUserInterrupt inside R_ToplevelExec: an interrupt becomes
    // Rcpp's exception, which unwinds the core's work.
    Rcpp::checkUserInterrupt();
}

void RPlatform::ErrorBox(const std::string& message)
{
    // Collected rather than shown; Guarded later turns the whole list into the "warnings"
    // attribute, in the order the boxes occurred.
    messages_.push_back(message);
}

void RPlatform::ErrorBoxAt(const std::string& message, const ErrorPlace& place)
{
    messages_.push_back(PlacedMessage(message, place));
}

// ---- from R ------------------------------------------------------------------

namespace {

// Thrown as the core's Error, so Guarded reports bad input from R as an "ovalis_failure" like any
// other core error.
[[noreturn]] void badArgument(const char* what)
{
    throw Error(std::string("invalid ") + what + " from R");
}

// x when it is NULL or a vector of the type with n elements.
SEXP optional(SEXP x, SEXPTYPE type, R_xlen_t n, const char* what)
{
    // NULL always passes. For example, with n = 5 a character vector of length 4, or a numeric
    // vector given for a string field, is rejected.
    if (x != R_NilValue && (TYPEOF(x) != static_cast<int>(type) || XLENGTH(x) != n))
        badArgument(what);
    return x;
}

} // namespace

// Expects c(p, k, n) as integers. For example, c(10L, 2L, 5L) gives 10 landmarks in 2D for 5
// specimens, while k = 4 or a negative count is refused.
Extents ExtentsOf(SEXP dims)
{
    if (TYPEOF(dims) != INTSXP || XLENGTH(dims) != 3)
        badArgument("array extents");
    const int* d = INTEGER(dims);
    if (d[0] < 0 || d[1] < 2 || d[1] > 3 || d[2] < 0)
        badArgument("array extents");
    return {d[0], d[1], d[2]};
}

std::string TextAt(SEXP strings, R_xlen_t i)
{
    if (strings == R_NilValue)
        return {};
    // No bounds check on i: callers pass indices below the length that FieldsOf checked against n.
    SEXP s = STRING_ELT(strings, i);
    // Length comes from the CHARSXP itself, so the copy does not rely on a terminating zero.
    return std::string(CHAR(s), static_cast<std::size_t>(LENGTH(s)));
}

Fields FieldsOf(SEXP list, int n)
{
    Fields f;
    if (list == R_NilValue)
        return f;
    // The five entries are positional, in the order ids, scales, comments, variables, image names;
    // names on the list are ignored.
    if (TYPEOF(list) != VECSXP || XLENGTH(list) != 5)
        badArgument("specimen fields");
    f.ids = optional(VECTOR_ELT(list, 0), STRSXP, n, "IDs");
    f.scale = optional(VECTOR_ELT(list, 1), REALSXP, n, "scales");
    f.comment = optional(VECTOR_ELT(list, 2), STRSXP, n, "comments");
    f.variables = optional(VECTOR_ELT(list, 3), STRSXP, n, "variables");
    f.image = optional(VECTOR_ELT(list, 4), STRSXP, n, "image file names");
    return f;
}

std::unique_ptr<TSpecimen> SpecimenFromBlock(const double* block, int p, int k)
{
    auto specimen = std::make_unique<TSpecimen>(p, k);
    if (p == 0) // no point array to fill
        return specimen;
    // R stores the block column-major: with p = 3, the x values sit at block[0..2] and the y
    // values at block[3..5].
    if (k == 2) {
        Tcoords* points = specimen->xy()->data();
        for (int l = 0; l < p; ++l)
            points[l] = {block[l], block[p + l]};
    } else {
        Tcoords3* points = specimen->xyz()->data();
        for (int l = 0; l < p; ++l)
            points[l] = {block[l], block[p + l], block[2 * p + l]};
    }
    // Computed after filling so the specimen carries the same derived values a file reader would
    // leave.
    specimen->Centroids();
    specimen->MinMax();
    return specimen;
}

std::unique_ptr<TdataList> DataSetFromArray(SEXP coords, const Extents& e, const Fields& f)
{
    // Computed in R_xlen_t so that p * k * n does not overflow int for large arrays.
    const R_xlen_t block = static_cast<R_xlen_t>(e.p) * e.k;
    if (TYPEOF(coords) != REALSXP || XLENGTH(coords) != block * e.n)
        badArgument("coordinates");
    auto data = std::make_unique<TdataList>();
    for (int s = 0; s < e.n; ++s) {
        // Specimen s starts s blocks into the array; with p = 10 and k = 2, specimen 3 starts at
        // element 60.
        std::unique_ptr<TSpecimen> specimen = SpecimenFromBlock(REAL(coords) + block * s, e.p, e.k);
        specimen->setID(TextAt(f.ids, s));
        // An NA scale (a NaN in R) leaves the specimen's own default scale untouched.
        if (f.scale != R_NilValue && !ISNAN(REAL(f.scale)[s]))
            specimen->setScale(REAL(f.scale)[s]);
        specimen->setComment(TextAt(f.comment, s));
        specimen->setVariables(TextAt(f.variables, s));
        specimen->setImageFn(TextAt(f.image, s));
        data->Add(std::move(specimen));
    }
    return data;
}

// ---- to R ----------------------------------------------------------------------

void CopyCoordinates(const TSpecimen& s, R_xlen_t p, R_xlen_t k, double* block) noexcept
{
    // The exact inverse of SpecimenFromBlock's layout; with no landmarks, there is nothing to read
    // and the point arrays are not touched.
    if (p == 0)
        return;
    if (k == 2) {
        const Tcoords* points = s.xy()->data();
        for (R_xlen_t l = 0; l < p; ++l) {
            block[l] = points[l].x;
            block[p + l] = points[l].y;
        }
    } else {
        const Tcoords3* points = s.xyz()->data();
        for (R_xlen_t l = 0; l < p; ++l) {
            block[l] = points[l].x;
            block[p + l] = points[l].y;
            block[2 * p + l] = points[l].z;
        }
    }
}

SEXP BuildR(const std::function<SEXP()>& build)
{
    // Rcpp's unwindProtect catches an R longjmp inside build and rethrows it as a C++ exception,
    // so destructors of frames above this call still run.
    return Rcpp::unwindProtect(build);
}

SEXP Text(const std::string& s)
{
    SEXP out = PROTECT(Rf_allocVector(STRSXP, 1));
    // The byte length is passed explicitly, and the bytes are marked native encoding without
    // conversion.
    SET_STRING_ELT(out, 0, Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), CE_NATIVE));
    UNPROTECT(1);
    return out;
}

SEXP TextVector(const std::vector<std::string>& lines)
{
    // Only out is protected; each CHARSXP is stored in it immediately, so it stays reachable
    // before the next allocation.
    SEXP out = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(lines.size())));
    for (std::size_t i = 0; i < lines.size(); ++i)
        SET_STRING_ELT(out, static_cast<R_xlen_t>(i),
                       Rf_mkCharLenCE(lines[i].data(), static_cast<int>(lines[i].size()), CE_NATIVE));
    UNPROTECT(1);
    return out;
}

SEXP NamedList(std::initializer_list<std::pair<const char*, SEXP>> items)
{
    const auto count = static_cast<R_xlen_t>(items.size());
    SEXP list = PROTECT(Rf_allocVector(VECSXP, count));
    // Both vectors stay protected until the names are attached, since Rf_mkChar allocates inside
    // the loop.
    SEXP names = PROTECT(Rf_allocVector(STRSXP, count));
    R_xlen_t i = 0;
    for (const auto& item : items) {
        SET_VECTOR_ELT(list, i, item.second);
        SET_STRING_ELT(names, i, Rf_mkChar(item.first));
        ++i;
    }
    Rf_setAttrib(list, R_NamesSymbol, names);
    UNPROTECT(2);
    return list;
}

namespace {

SEXP withWarnings(SEXP result, const std::vector<std::string>& messages)
{
    if (messages.empty())
        return result;
    // The Shield keeps result from being collected while TextVector and Rf_setAttrib allocate.
    const Rcpp::Shield<SEXP> kept(result); // while the unwind protection allocates
    return BuildR([&] {
        SEXP text = PROTECT(TextVector(messages));
        Rf_setAttrib(result, Rf_install("warnings"), text);
        UNPROTECT(1);
        return result;
    });
}

SEXP failure(const std::string& message, const ErrorPlace& place)
{
    return BuildR([&] {
        // Each allocation is protected by keep before the next one, and all of them are released
        // together at the end through keep.count.
        Keep keep;
        SEXP out = keep(NamedList({{"message", keep(Text(message))},
                                   {"file", keep(Text(place.file))},
                                   {"line", keep(Rf_ScalarReal(static_cast<double>(place.line)))},
                                   {"specimen", keep(Rf_ScalarInteger(place.specimen))},
                                   {"id", keep(Text(place.specimenId))}}));
        // The class lets the R code recognise a failure and raise it as an error.
        Rf_setAttrib(out, R_ClassSymbol, keep(Rf_mkString("ovalis_failure")));
        UNPROTECT(keep.count);
        return out;
    });
}

} // namespace

SEXP Guarded(const std::function<SEXP(RPlatform&)>& work)
{
    // Lives for the whole call, so error boxes raised during work and during the failure's
    // construction are both collected in Messages().
    RPlatform platform;
    std::string message;
    ErrorPlace place;
    try {
        return withWarnings(work(platform), platform.Messages());
    } catch (const Rcpp::internal::InterruptedException&) {
        throw;
    } catch (const Rcpp::LongjumpException&) {
        throw;
    } catch (const Error& e) {
        // Only Error carries a place; the other branches leave place default-constructed.
        message = PlacedMessage(e.what(), e.Place());
        place = e.Place();
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Reached only after a caught exception; the failure object still carries whatever warnings
    // were collected before the error.
    return withWarnings(failure(message, place), platform.Messages());
}

} // namespace ovalis::r
