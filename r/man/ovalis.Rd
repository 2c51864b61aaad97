\name{ovalis}
\alias{ovalis}
\title{Compare Procrustes and tangent distances of landmark configurations}
\description{
Superimposes the specimens of a landmark array (by generalized least squares,
or by fitting each to a given reference), projects them into the tangent space
at the consensus or reference, and compares, for every pair of specimens, the
Procrustes distance with the Euclidean distance in the tangent space. When the
two agree (slope and uncentered correlation of their regression through the
origin near 1, a small root mean square error), shape variation is small enough
for linear statistics on tangent coordinates.
}
\usage{
ovalis(A, reference = NULL, scaling = c("unit", "cos"),
       projection = c("orthogonal", "stereographic", "none"),
       threads = NULL, distances = NULL, p = NULL, k = NULL, groups = NULL,
       missing = c("refuse", "drop-landmarks", "drop-specimens"))
}
\arguments{
  \item{A}{a numeric \code{p x k x n} array: \code{p} landmarks (at least 3) of
    \code{k = 2} or \code{3} coordinates for \code{n} specimens (at least 3),
    with the specimens' IDs, if any, in \code{dimnames(A)[[3]]}. Missing
    landmarks (\code{NA}) are handled as \code{missing} says; infinite
    coordinates are refused. An attribute \code{scale} (one number or
    \code{NA} per specimen, as \code{\link{read_lmk}} gives it) multiplies the
    centroid sizes.}
  \item{reference}{\code{NULL} for the generalized superimposition, or the
    configuration every specimen is fitted to: a \code{p x k} matrix, or an array
    whose first specimen is used (as the command-line program uses the first
    configuration of a reference file). It must have the landmarks and the
    dimension of \code{A}.}
  \item{scaling}{the size of the aligned specimens: \code{"unit"} centroid size,
    or \code{"cos"}: cos(rho), the size the least-squares fit gives them.}
  \item{projection}{the projection of the aligned specimens into the tangent
    space: \code{"orthogonal"}, \code{"stereographic"} or \code{"none"}.}
  \item{threads}{threads of the pairwise loops: \code{NULL} for the option
    \code{ovalis.threads} when it is set, else one per processor this R session
    may use (\code{\link{available_threads}}), else 2; 0 also means one per
    such processor. While \code{R CMD check} limits the cores of examples and
    tests (\env{_R_CHECK_LIMIT_CORES_} set, as R's \pkg{parallel} package reads
    it), those defaults take at most 2. The results are the same for any
    number.}
  \item{p, k}{with either or both, \code{A} is a matrix of one row per
    specimen, its \code{p} landmarks' \code{k} coordinates side by side
    (\code{x1, y1, x2, y2, ...}, as \pkg{geomorph}'s \code{two.d.array} lays
    them out; the row names are the IDs), taken as the \code{p x k x n} array.}
  \item{missing}{what is done with missing landmarks (a landmark with an
    \code{NA} coordinate), as \code{\link{read_landmarks}} gives them:
    \code{"refuse"} stops with an error naming the first (its landmark and
    specimen) and the policies; \code{"drop-landmarks"} drops every landmark
    missing in any specimen (at least 3 must stay); \code{"drop-specimens"}
    drops every specimen that lacks a landmark (at least 3 must stay), and
    \code{groups} with them. A message says what was dropped: the counts, and
    which landmarks or specimens (by ID, else by number).}
  \item{groups}{\code{NULL}, or each specimen's group (a factor, or values
    taken as one): the comparison then runs within each group of three
    specimens or more, on the group's own superimposition (or fit to the
    reference), and the result is of class \code{"ovalis_groups"}. The report
    and errors name a group's data \code{"name (group level)"}, and number its
    specimens within the group.}
  \item{distances}{whether the result keeps the pairwise distances as two
    \code{"dist"} objects, of 8 bytes a pair each. \code{FALSE} computes every
    other result from one pass over the pairs, without ever holding them: a
    sample of any size fits. \code{NULL} (the default) keeps them unless they
    would take more than a quarter of the machine's physical memory, and says so
    with a message when it leaves them out.}
}
\details{
The numbers are those of the desktop program and of \code{ovalis-cli} for the
same data and options: the package compiles their core and runs its compute.
The core does the work on its own threads; Ctrl+C stops it (at its next yield,
at least every 50 ms) with R's interrupt.

Every error of the package is a condition of class \code{"ovalis_error"}: the
refused arguments, named by the call, and the errors of the core, with the
core's message led by where its cause lies when that is known (for example
\code{"wings.lmk: specimen 3 (ID=wing03): Invalid floating point operation"} for
a specimen whose landmarks all coincide); the core's errors also carry
\code{file}, \code{line}, \code{specimen} and \code{id}. When the distances do
not fit the memory, the error says how many pairs, n(n-1)/2, and how many bytes
they need.
}
\value{
An object of class \code{"ovalis"}, a list with
  \item{aligned}{the aligned specimens projected into the tangent space, an
    array like \code{A} with its dimnames, and attributes \code{scaling} and
    \code{projection} (so that \code{\link{write_lmk}} and \code{\link{write_kmx}}
    save it as the desktop program saves aligned specimens).}
  \item{consensus}{the consensus configuration (or the given reference,
    normalised and turned to its principal axes), a \code{p x k} matrix.}
  \item{centroid_size}{the centroid size of each specimen as given (times its
    scale when it has one), named by the IDs.}
  \item{procrustes, tangent}{the pairwise Procrustes distances (radians) and
    tangent distances, objects of class \code{"dist"} labelled by the IDs;
    \code{NULL} without \code{distances}.}
  \item{density}{\code{NULL} with \code{distances}; without them, what
    \code{\link{plot.ovalis}} draws of the pairs: \code{counts}, the pairs on each
    cell of a 512 x 512 raster over \code{[0, upper]} both ways (the first row
    the top one, cell centres on the corners), and \code{upper}, the larger of
    the largest distances rounded up to two significant digits.}
  \item{to_reference}{a data frame of each specimen's number, ID and
    Procrustes and tangent distance to the consensus (or given reference).}
  \item{statistics}{a data frame with rows \code{min}, \code{max}, \code{mean}
    and \code{largest_possible} (the largest possible Procrustes distance,
    pi/2) and columns \code{procrustes} and \code{tangent} for the pairs and
    \code{procrustes_to_reference} and \code{tangent_to_reference} for the
    distances to the reference.}
  \item{regression}{a data frame with rows \code{pairs} and
    \code{to_reference}: \code{slope} and \code{uncentered_correlation} of the
    regression through the origin of tangent on Procrustes distance,
    \code{rms_error}, the root mean square difference of the two distances, and
    \code{pearson_r_squared}, the squared (centred) Pearson correlation of the
    two distances.}
  \item{iterations}{the iterations of the generalized superimposition (at most
    16); 0 after a fit to a given reference.}
  \item{n, landmarks, dimensions, scaling, projection, threads}{the data's
    extents, the options and the threads used.}
  \item{reference}{\code{"consensus"} or \code{"given"}.}
  \item{report}{the lines of the report the desktop program shows for the
    compute (a line starting with \code{"@H"} is a heading).}
  \item{call}{the call.}

With \code{groups}, an object of class \code{"ovalis_groups"}: \code{groups},
the result of each group (as above), named by its level; \code{summary}, a data
frame of one row per group, its \code{group} and the columns of
\code{summary(fit)$overall} (see \code{\link{summary.ovalis}}); \code{call}.
}
\seealso{
\code{\link{print.ovalis}}, \code{\link{plot.ovalis}}, \code{\link{read_lmk}},
\code{\link{read_landmarks}},
\code{\link{ovalis-package}} for a walk from a file to the plot.
}
\examples{
wings <- read_lmk(system.file("extdata", "wings-small-variation.lmk",
                              package = "ovalis"))
fit <- ovalis(wings)
fit
fit$regression

# Fitted to a given reference, with cos(rho) sizes.
mean_wing <- read_lmk(system.file("extdata", "wing-reference.lmk",
                                  package = "ovalis"))
ovalis(wings, reference = mean_wing, scaling = "cos")$statistics

# Within each of two groups.
ovalis(wings, groups = rep(c("a", "b"), 15))

# Without the pairwise distances, as for a sample of any size.
ovalis(wings, distances = FALSE)$regression
}
