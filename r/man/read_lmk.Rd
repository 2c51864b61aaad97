\name{read_lmk}
\alias{read_lmk}
\alias{read_kmx}
\title{Read landmark and matrix files}
\description{
Reads the specimens of a landmark file (\code{.lmk}) or a matrix file
(\code{.kmx}) with the readers of the desktop program, into a \code{p x k x n}
array.
}
\usage{
read_lmk(file, decimal = c(".", ","))
read_kmx(file, decimal = c(".", ","))
}
\arguments{
  \item{file}{the file's name. It is read as the function's format whatever its
    extension.}
  \item{decimal}{the decimal character of the numbers in the file.}
}
\value{
A numeric array of \code{p} landmarks, \code{k = 2} or \code{3} coordinates
(named \code{x}, \code{y}, \code{z}) and \code{n} specimens, named by their IDs:
the \code{ID} lines of a landmark file (\code{"0"}, \code{"1"}, \dots for
specimens without one) or the row labels of a matrix file (\code{"Spec1"},
\code{"Spec2"}, \dots without them), without surrounding blanks.

Attribute \code{file} holds \code{file}, which \code{\link{ovalis}} names the
data by. Of a landmark file, the fields that any specimen has are kept as
attributes with one value per specimen: \code{scale} (\code{NA} for a specimen
without \code{SCALE}), \code{comment}, \code{variables} and \code{image}
(\code{""} for a specimen without). Curves and outlines are not read into the
array.
}
\details{
A malformed file stops the reading with the reader's message, led by the file
and line it found the fault on, as an error of class \code{"ovalis_error"}
(fields \code{file} and \code{line}); where the reader's text misleads, a line
after it says what was found (a number beyond the range of doubles, a file that
ends within a specimen). A file without specimens is refused
(\code{"no specimens"}). A line the reader skips with a message
(a keyword line without \code{"="}) gives a warning.
}
\seealso{\code{\link{read_landmarks}} for the other forms and several files,
\code{\link{write_lmk}}, \code{\link{ovalis}}.}
\examples{
wings <- read_lmk(system.file("extdata", "wings-small-variation.lmk",
                              package = "ovalis"))
dim(wings)
dimnames(wings)[[3]][1:5]
attr(wings, "comment")[1]

skulls <- read_kmx(system.file("extdata", "skulls-small-variation.kmx",
                               package = "ovalis"))
dim(skulls)
}
