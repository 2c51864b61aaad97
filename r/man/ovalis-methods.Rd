\name{ovalis-methods}
\alias{print.ovalis}
\alias{summary.ovalis}
\alias{print.summary.ovalis}
\alias{plot.ovalis}
\alias{as.data.frame.ovalis}
\title{What an ovalis result says}
\description{
\code{print} shows the answer in one screen: the data, the options, the
statistics of both distances and the regressions. \code{summary} adds the
specimens farthest from the consensus (or reference), the ones to look at when
the plot bends away from Y = X. \code{plot} draws tangent against Procrustes
distance. \code{as.data.frame} gives one row per pair.
}
\usage{
\method{print}{ovalis}(x, digits = 6, ...)
\method{summary}{ovalis}(object, farthest = 5, ...)
\method{print}{summary.ovalis}(x, digits = 6, ...)
\method{plot}{ovalis}(x, to_reference = FALSE, equal_scales = TRUE,
     xlab = "Procrustes distance (radians)", ylab = "Tangent distance",
     main = NULL, ...)
\method{as.data.frame}{ovalis}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{ovalis}} (or of its \code{summary}).}
  \item{digits}{decimals of the numbers shown.}
  \item{farthest}{how many of the specimens farthest from the reference to list.}
  \item{to_reference}{plot each specimen's distances to the consensus (or given
    reference) instead of the pairs.}
  \item{equal_scales}{both axes from 0 to the larger maximum, so that Y = X is
    the diagonal; \code{FALSE} lets each axis cover its own range.}
  \item{xlab, ylab, main}{axis titles and title.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}; \code{optional}
    is not used.}
  \item{\dots}{further arguments: graphical parameters for \code{plot},
    otherwise not used.}
}
\value{
\code{print} returns \code{x} invisibly; \code{summary} an object of class
\code{"summary.ovalis"}; \code{plot} the plotted distances invisibly, a data
frame with columns \code{procrustes} and \code{tangent}; \code{as.data.frame} a
data frame with one row per pair, in the order of the \code{"dist"} objects:
\code{i < j} (the specimens' numbers), \code{id_i}, \code{id_j} (their IDs, or
\code{NA}), \code{procrustes} and \code{tangent}.
}
\details{
The plot shows Y = X in blue and the regression line through the origin in
red; when the dots hug both, shape variation is small.
}
\examples{
fit <- ovalis(read_kmx(system.file("extdata", "wings-large-variation.kmx",
                                   package = "ovalis")))
fit
summary(fit)
plot(fit)
plot(fit, to_reference = TRUE)
pairs <- as.data.frame(fit)
# The pairs whose tangent distance falls shortest of their Procrustes distance.
head(pairs[order(pairs$tangent - pairs$procrustes), ])
}
