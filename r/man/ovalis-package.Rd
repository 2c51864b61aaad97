\name{ovalis-package}
\alias{ovalis-package}
\docType{package}
\title{Is my sample's shape variation small?}
\description{
Linear statistics on tangent coordinates (principal components, regressions)
stand in for statistics in shape space only while shape variation is small: then
the Euclidean distances in the tangent space at the mean shape approximate the
Procrustes distances. \code{\link{ovalis}} measures how well they do, with the
core of the desktop program Ovalis and its command-line program \code{ovalis-cli},
on the \code{p x k x n} landmark arrays (\code{p} landmarks, \code{k = 2} or
\code{3} coordinates, \code{n} specimens, IDs in \code{dimnames(A)[[3]]}) that
morphometric packages use.
}
\details{
From a file to the answer:
\enumerate{
  \item Read the landmarks: \code{\link{read_lmk}} for a landmark file,
    \code{\link{read_kmx}} for a matrix file, \code{\link{read_landmarks}} for
    files of other programs, several files or a folder (missing landmarks as
    \code{NA}, for \code{ovalis(A, missing = )}); any numeric array of that
    shape will do as well.
  \item \code{fit <- ovalis(A)} superimposes the specimens (generalized least
    squares; \code{reference =} fits them to a given configuration instead),
    projects them into the tangent space and computes both distances for every
    pair.
  \item \code{fit} prints the answer: minimum, maximum and mean of both
    distances, and the regression through the origin of tangent on Procrustes
    distance. Slope and uncentered correlation near 1 and a root mean square
    error small against the distances mean the variation is small.
  \item \code{plot(fit)} shows every pair: the dots hug the blue line Y = X and
    the red regression line when the variation is small, and bend below them at
    the larger distances when it is not. \code{summary(fit)} names the specimens
    farthest from the consensus, and \code{as.data.frame(fit)} gives the pairs to
    look for the ones that bend the plot.
  \item \code{\link{write_lmk}} and \code{\link{write_kmx}} save the aligned
    specimens or the consensus for the desktop program.
}
The example data in \code{system.file("extdata", package = "ovalis")} hold 30
wings of 12 landmarks (2D) and 20 skulls of 10 landmarks (3D), each once with
small and once with large shape variation, and a reference wing.
}
\examples{
# A sample of small variation ...
small <- ovalis(read_lmk(system.file("extdata", "wings-small-variation.lmk",
                                     package = "ovalis")))
small$regression["pairs", ]

# ... and one of large variation, where tangent distances fall short.
large <- ovalis(read_kmx(system.file("extdata", "wings-large-variation.kmx",
                                     package = "ovalis")))
large
plot(large)
}
