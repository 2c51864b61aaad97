// The entry points R calls, registered so that no other symbol is looked up.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" {

// The C entry points, declared with C linkage so the table below can take their addresses; each
// arity must match its entry in kCallMethods.
SEXP ovalis_compute(SEXP coords, SEXP dims, SEXP fields, SEXP reference, SEXP options, SEXP names);
SEXP ovalis_read(SEXP path, SEXP form, SEXP decimal);
SEXP ovalis_read_sample(SEXP paths, SEXP form, SEXP dimension, SEXP negativeMissing);
SEXP ovalis_write(SEXP coords, SEXP dims, SEXP fields, SEXP path, SEXP kind, SEXP decimal);
SEXP ovalis_available_threads();
SEXP ovalis_physical_memory();
SEXP ovalis_pixel_counts(SEXP x, SEXP y, SEXP limits, SEXP size);
SEXP ovalis_density_colors(SEXP counts, SEXP most);

// R's loader reads entries until the all-null sentinel row, and .Call checks the given argument
// count against the third field.
static const R_CallMethodDef kCallMethods[] = {
    {"ovalis_compute", reinterpret_cast<DL_FUNC>(&ovalis_compute), 6},
    {"ovalis_read", reinterpret_cast<DL_FUNC>(&ovalis_read), 3},
    {"ovalis_read_sample", reinterpret_cast<DL_FUNC>(&ovalis_read_sample), 4},
    {"ovalis_write", reinterpret_cast<DL_FUNC>(&ovalis_write), 6},
    {"ovalis_available_threads", reinterpret_cast<DL_FUNC>(&ovalis_available_threads), 0},
    {"ovalis_physical_memory", reinterpret_cast<DL_FUNC>(&ovalis_physical_memory), 0},
    {"ovalis_pixel_counts", reinterpret_cast<DL_FUNC>(&ovalis_pixel_counts), 4},
    {"ovalis_density_colors", reinterpret_cast<DL_FUNC>(&ovalis_density_colors), 2},
    {nullptr, nullptr, 0},
};

// R calls this by name when it loads the shared library. With dynamic symbols switched off, no
// other symbol is looked up. Forcing symbols requires the R code to call through the registered
// symbol objects rather than name strings.
void R_init_ovalis(DllInfo* dll)
{
    R_registerRoutines(dll, nullptr, kCallMethods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}

} // extern "C"
