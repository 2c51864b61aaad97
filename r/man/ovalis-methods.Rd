\name{ovalis-methods}
\alias{ovalis-methods}
\alias{print.ovalis}
\alias{summary.ovalis}
\alias{print.summary.ovalis}
\alias{plot.ovalis}
\alias{as.data.frame.ovalis}
\alias{coef.ovalis}
\alias{nobs.ovalis}
\alias{print.ovalis_groups}
\title{What an ovalis result says}
\description{
\code{print} shows the answer in one screen: the data, the options, the
statistics of both distances and the regressions (with 1 - r when an
uncentered r shows as 1). \code{summary} adds the
specimens farthest from the consensus (or reference), the ones to look at when
the plot bends away from Y = X. \code{plot} draws tangent against Procrustes
distance, or its residuals. \code{as.data.frame} gives one row per pair.
}
\usage{
\method{print}{ovalis}(x, digits = 6, ...)
\method{summary}{ovalis}(object, farthest = 5, ...)
\method{print}{summary.ovalis}(x, digits = 6, ...)
\method{plot}{ovalis}(x, which = c("distances", "residuals"),
     to_reference = FALSE, equal_scales = TRUE,
     xlab = "Procrustes distance (radians)", ylab = NULL, main = NULL, ...)
\method{as.data.frame}{ovalis}(x, row.names = NULL, optional = FALSE, ...)
\method{coef}{ovalis}(object, which = c("pairs", "to_reference"), ...)
\method{nobs}{ovalis}(object, which = c("pairs", "to_reference"), ...)
\method{print}{ovalis_groups}(x, digits = 6, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{ovalis}} (or of its \code{summary});
    for \code{print.ovalis_groups}, a result of \code{ovalis(A, groups = )},
    printed as one line a group.}
  \item{digits}{decimals of the numbers shown.}
  \item{farthest}{how many of the specimens farthest from the reference to list.}
  \item{which}{for \code{coef} and \code{nobs}: the regression of the pairs or
    of the distances to the reference. For \code{plot}, \code{"distances"}:
    tangent against Procrustes distance;
    \code{"residuals"}: tangent minus Procrustes distance against Procrustes
    distance (it needs the pairs' distances, see \code{distances} in
    \code{\link{ovalis}}, unless \code{to_reference}).}
  \item{to_reference}{plot each specimen's distances to the consensus (or given
    reference) instead of the pairs.}
  \item{equal_scales}{for the distances: both axes from 0 to the larger
    maximum (rounded up to two significant digits) on one scale (\code{asp = 1}), so that Y = X is the diagonal;
    \code{FALSE} lets each axis cover its own range (the pairs of a result
    without distances are drawn on equal scales).}
  \item{xlab, ylab, main}{axis titles and title; \code{ylab} and \code{main}
    say what is drawn when they are \code{NULL} ("Distances between pairs",
    "Distances to the consensus", or "to the reference" after a fit to one).}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional}
    is not used.}
  \item{\dots}{further arguments: graphical parameters for \code{plot},
    otherwise not used.}
}
\value{
\code{print} returns \code{x} invisibly; \code{summary} an object of class
\code{"summary.ovalis"}, whose \code{overall} is a one-row data frame of the
fit (\code{specimens}, \code{pairs}, \code{landmarks}, \code{dimensions},
\code{scaling}, \code{projection}, \code{reference}, \code{iterations}, and of
the pairs' regression \code{slope}, \code{uncentered_correlation},
\code{rms_error}, \code{pearson_r_squared}, with \code{max_procrustes} and
\code{mean_procrustes}); \code{coef} the slope of the regression through the
origin, named \code{procrustes}; \code{nobs} its observations: the pairs,
n(n-1)/2, or the n specimens; \code{plot}, invisibly, a list of \code{counts}, the
dots on each cell of the raster drawn (its first row the top one, cell centres
on the corners), and \code{x} and \code{y}, the ranges of the plot's region;
\code{as.data.frame} a
data frame with one row per pair, in the order of the \code{"dist"} objects:
\code{i < j} (the specimens' numbers), \code{id_i}, \code{id_j} (their IDs, or
\code{NA}), \code{procrustes} and \code{tangent}.
}
\details{
The plot shows Y = X in blue and the regression line through the origin in
red, beneath the dots; when the dots hug both, shape variation is small.
The dots are drawn as a raster of the device's resolution (coarser for few
dots, so that each one shows): each cell in the colour of the number of dots
on it, on the logarithmic scale from dark violet (one) to yellow (the fullest
cell) of the desktop program's and \code{ovalis-cli}'s density colours, with
its key. In the residual view Y = X is the line at 0.

\code{as.data.frame} needs the pairs' distances: a result computed without
them (\code{distances = FALSE}) refuses with an error saying so.
}
\examples{
fit <- ovalis(read_kmx(system.file("extdata", "wings-large-variation.kmx",
                                   package = "ovalis")))
fit
summary(fit)$overall
coef(fit)
nobs(fit)
plot(fit)
plot(fit, to_reference = TRUE)
plot(fit, which = "residuals")
pairs <- as.data.frame(fit)
# The pairs whose tangent distance falls shortest of their Procrustes distance.
head(pairs[order(pairs$tangent - pairs$procrustes), ])
}
