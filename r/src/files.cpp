// read_landmarks(), read_lmk(), read_kmx(), write_lmk(), write_kmx(): the
// core's readers and writers on R arrays.
//
// The core's headers come before R's (in glue.h), whose macros clash with
// C++ names.
#include "analysis/Methods.h"
#include "base/ProgramInfo.h"
#include "io/DataFiles.h"
#include "io/ResultExport.h"
#include "io/TextFile.h"

#include "glue.h"

#include <csignal>

namespace ovalis::r {

namespace {

// Only a single string "." or "," passes; anything that is not a one-element character vector
// reads as "" and is refused, so d[0] is only taken from one of the two accepted characters.
char decimalOf(SEXP decimal)
{
    const std::string d = TYPEOF(decimal) == STRSXP && XLENGTH(decimal) == 1 ? TextAt(decimal, 0) : "";
    if (d != "." && d != ",")
        throw Error("invalid decimal character from R");
    return d[0];
}

std::string pathOf(SEXP path)
{
    // NA is refused here, before TextAt, so a missing path is reported as an invalid file name.
    if (TYPEOF(path) != STRSXP || XLENGTH(path) != 1 || STRING_ELT(path, 0) == NA_STRING)
        throw Error("invalid file name from R");
    return TextAt(path, 0);
}

// One text per specimen, or NULL when every one is empty.
SEXP textsOf(const std::vector<std::string>& texts)
{
    // Returns at the first non-empty text, so a vector is built only when some specimen has one;
    // when all are empty, NULL lets the R code leave that field out.
    for (const std::string& t : texts)
        if (!t.empty())
            return TextVector(texts);
    return R_NilValue;
}

// The specimens as the R code makes an array of them: the coordinates
// (missing ones NA) and every field the files can hold, of which the R code
// keeps those that are set, and the reading's notes.
SEXP dataSetToR(const TdataList& data, std::int32_t p, std::int32_t k, const std::vector<std::string>& notes)
{
    // The fields are gathered into C++ vectors first; a scale of 0 counts as unset and becomes NA.
    const std::int32_t n = data.Count();
    std::vector<std::string> ids, comments, variables, images;
    std::vector<double> scales;
    std::vector<const TSpecimen*> specimens;
    for (int s = 0; s < n; ++s) {
        const TSpecimen& specimen = data.Items(s);
        specimens.push_back(&specimen);
        ids.push_back(specimen.ID());
        comments.push_back(specimen.comment());
        variables.push_back(specimen.Variables());
        images.push_back(specimen.ImageFn());
        scales.push_back(specimen.scale() != 0.0 ? specimen.scale() : NA_REAL);
    }
    return BuildR([&] {
        Keep keep;
        // R_xlen_t{p} widens before the products, so p * k * n is not computed in 32 bits.
        SEXP coords = keep(Rf_allocVector(REALSXP, R_xlen_t{p} * k * n));
        for (R_xlen_t s = 0; s < n; ++s) {
            double* block = REAL(coords) + R_xlen_t{p} * k * s;
            CopyCoordinates(*specimens[static_cast<std::size_t>(s)], p, k, block);
            // A landmark missing in any coordinate is missing in all, as R's NA.
            for (R_xlen_t i = 0; i < p; ++i) {
                bool missing = false;
                for (R_xlen_t d = 0; d < k; ++d)
                    missing = missing || ISNAN(block[i + p * d]);
                for (R_xlen_t d = 0; missing && d < k; ++d)
                    block[i + p * d] = NA_REAL;
            }
        }
        SEXP dims = keep(Rf_allocVector(INTSXP, 3));
        INTEGER(dims)[0] = p;
        INTEGER(dims)[1] = k;
        INTEGER(dims)[2] = n;
        SEXP scale = keep(Rf_allocVector(REALSXP, n));
        // The "scale" entry stays NULL unless at least one specimen had a non-zero scale.
        bool anyScale = false;
        for (R_xlen_t s = 0; s < n; ++s) {
            REAL(scale)[s] = scales[static_cast<std::size_t>(s)];
            anyScale = anyScale || !ISNAN(scales[static_cast<std::size_t>(s)]);
        }
        SEXP out = keep(NamedList({{"coords", coords},
                                   {"dims", dims},
                                   {"ids", keep(TextVector(ids))},
                                   {"scale", anyScale ? scale : R_NilValue},
                                   {"comment", keep(textsOf(comments))},
                                   {"variables", keep(textsOf(variables))},
                                   {"image", keep(textsOf(images))},
                                   {"notes", keep(TextVector(notes))}}));
        // keep.count is the number of objects protected above, so every one is released before
        // returning.
        UNPROTECT(keep.count);
        return out;
    });
}

SEXP read(SEXP path, SEXP form, SEXP decimal)
{
    const std::string fn = pathOf(path);
    // Any form other than "kmx" is read as a landmark file.
    const std::string extension = TextAt(form, 0) == "kmx" ? ".KMX" : ".LMK";
    // decimalOf runs before the file is opened, so a bad decimal character fails without touching
    // the file.
    DecimalScope scope(decimalOf(decimal));
    std::unique_ptr<TdataList> data;
    std::int32_t p = 0, k = 0, n = 0;
    std::unique_ptr<Tmatrix> sizes;
    TextFile file(fn);
    // A reading error propagates as an Error to the entry point; sizes is filled but not returned,
    // and this path has no notes.
    ReadDataFrom(file, extension, data, p, k, n, sizes);
    return dataSetToR(*data, p, k, {});
}

// Files or folders as one sample, missing landmarks kept; form "" lets
// each file's extension choose.
SEXP readSample(SEXP paths, SEXP form, SEXP dimension, SEXP negativeMissing)
{
    // At least one path is needed, and any NA among them is refused.
    if (TYPEOF(paths) != STRSXP || XLENGTH(paths) < 1)
        throw Error("invalid file names from R");
    std::vector<std::string> given;
    for (R_xlen_t i = 0; i < XLENGTH(paths); ++i) {
        if (STRING_ELT(paths, i) == NA_STRING)
            throw Error("invalid file names from R");
        given.push_back(TextAt(paths, i));
    }
    DataReading reading;
    // A form that is not a single string becomes "?", which goes to DataFormNamed like any named
    // form. Only an explicit "" skips that call, leaving reading.form unset so each file's
    // extension chooses.
    const std::string named = TYPEOF(form) == STRSXP && XLENGTH(form) == 1 ? TextAt(form, 0) : "?";
    if (!named.empty()) {
        reading.form = DataFormNamed(named);
        if (!reading.form)
            throw Error("invalid form from R");
    }
    // Only 0, 2 or 3 are accepted.
    if (TYPEOF(dimension) != INTSXP || XLENGTH(dimension) != 1 ||
        (INTEGER(dimension)[0] != 0 && INTEGER(dimension)[0] != 2 && INTEGER(dimension)[0] != 3))
        throw Error("invalid dimension from R");
    reading.dimension = INTEGER(dimension)[0];
    // NA is refused, so the flag is strictly TRUE or FALSE.
    if (TYPEOF(negativeMissing) != LGLSXP || XLENGTH(negativeMissing) != 1 || LOGICAL(negativeMissing)[0] == NA_LOGICAL)
        throw Error("invalid negative_missing from R");
    reading.negativeMissing = LOGICAL(negativeMissing)[0] != 0;
    // Missing landmarks are always kept here; dataSetToR turns them into NA.
    reading.missing = MissingPolicy::Keep;
    // Samples are always parsed with '.' as the decimal character, whatever the other readers use.
    DecimalScope scope('.');
    std::unique_ptr<TdataList> data;
    std::int32_t p = 0, k = 0, n = 0;
    std::unique_ptr<Tmatrix> sizes;
    std::vector<std::string> notes;
    ReadSample(SampleFiles(given), reading, data, p, k, n, sizes, notes);
    return dataSetToR(*data, p, k, notes);
}

// A file-size limit fails a save with an error instead of ending R.
class FileSizeSignalIgnored {
public:
    // The constructor stores the previous handler and the destructor puts it back; copying is
    // deleted so it is restored exactly once. While SIGXFSZ is ignored, a write past the limit
    // fails with an error instead of ending the process.
    FileSizeSignalIgnored() { before_ = std::signal(SIGXFSZ, SIG_IGN); }
    ~FileSizeSignalIgnored() { std::signal(SIGXFSZ, before_); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    void (*before_)(int);
};

// kind: 0 a data set, 1 aligned specimens (with their scaling and
// projection), 2 one configuration saved as the consensus.
SEXP write(SEXP coords, SEXP dims, SEXP fields, SEXP path, SEXP kind, SEXP decimal)
{
    const Extents e = ExtentsOf(dims);
    const std::string fn = pathOf(path);
    if (TYPEOF(kind) != INTSXP || XLENGTH(kind) != 3)
        throw Error("invalid kind of file from R");
    const int* how = INTEGER(kind);
    // Each of the three values must be 0..2. Kind 2 needs exactly one specimen, since only
    // Items(0) is saved. how[1] and how[2] are used only when how[0] is 1.
    if (how[0] < 0 || how[0] > 2 || how[1] < 0 || how[1] > 2 || how[2] < 0 || how[2] > 2 || (how[0] == 2 && e.n != 1))
        throw Error("invalid kind of file from R");
    DecimalScope scope(decimalOf(decimal));
    const std::unique_ptr<TdataList> data = DataSetFromArray(coords, e, FieldsOf(fields, e.n));
    // The signal is ignored only for the save itself, after the array has been turned into a data
    // set.
    FileSizeSignalIgnored ignored;
    if (how[0] == 0)
        SaveDataSet(*data, fn);
    else if (how[0] == 1)
        SaveAlignedSpecimens(*data, fn, kVersion, static_cast<ScalingMethod>(how[1]),
                             static_cast<ProjectionMethod>(how[2]));
    else
        SaveConsensus(data->Items(0), fn, kVersion);
    return R_NilValue;
}

} // namespace

} // namespace ovalis::r

// Each entry point runs its body inside Guarded between BEGIN_RCPP and END_RCPP, which turn a C++
// exception into an R error instead of letting it cross into R.
extern "C" SEXP ovalis_read(SEXP path, SEXP form, SEXP decimal)
{
    BEGIN_RCPP
    return ovalis::r::Guarded([&](ovalis::r::RPlatform&) { return ovalis::r::read(path, form, decimal); });
    END_RCPP
}

extern "C" SEXP ovalis_read_sample(SEXP paths, SEXP form, SEXP dimension, SEXP negativeMissing)
{
    BEGIN_RCPP
    return ovalis::r::Guarded(
        [&](ovalis::r::RPlatform&) { return ovalis::r::readSample(paths, form, dimension, negativeMissing); });
    END_RCPP
}

extern "C" SEXP ovalis_write(SEXP coords, SEXP dims, SEXP fields, SEXP path, SEXP kind, SEXP decimal)
{
    BEGIN_RCPP
    return ovalis::r::Guarded(
        [&](ovalis::r::RPlatform&) { return ovalis::r::write(coords, dims, fields, path, kind, decimal); });
    END_RCPP
}
