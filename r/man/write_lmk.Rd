\name{write_lmk}
\alias{write_lmk}
\alias{write_kmx}
\title{Write landmark and matrix files}
\description{
Writes landmark configurations as a landmark file (\code{.lmk}) or a matrix file
(\code{.kmx}) with the writers of the desktop program, which the readers (and
the desktop program) read back.
}
\usage{
write_lmk(x, file, decimal = c(".", ","))
write_kmx(x, file, decimal = c(".", ","))
}
\arguments{
  \item{x}{a numeric \code{p x k x n} array of specimens (IDs from
    \code{dimnames(x)[[3]]}), or one configuration as a \code{p x k} matrix.}
  \item{file}{the file's name, ending in \code{.lmk} or \code{.kmx} (any letter
    case) as the function says. An existing file is replaced only once the new
    one is complete.}
  \item{decimal}{the decimal character of the numbers written.}
}
\details{
Numbers are written with 15 significant digits. What is written depends on
\code{x}:
\itemize{
  \item an array of specimens: each with its ID and, in a landmark file, the
    attributes \code{scale}, \code{comment}, \code{variables} and \code{image}
    that \code{\link{read_lmk}} gives; a matrix file holds the IDs as row labels.
  \item the \code{aligned} array of an \code{\link{ovalis}} result (recognised
    by its attributes \code{scaling} and \code{projection}): the aligned
    specimens as the desktop program and \code{ovalis-cli --save-aligned} save
    them, with the options in the file.
  \item a \code{p x k} matrix such as the \code{consensus} of a result: the
    configuration as the desktop program saves the consensus (a matrix file
    then holds one landmark per row, which is not a data file).
}
Text values are written on their line: line breaks in them become blanks.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{read_lmk}}, \code{\link{ovalis}}.}
\examples{
wings <- read_lmk(system.file("extdata", "wings-small-variation.lmk",
                              package = "ovalis"))
file <- tempfile(fileext = ".kmx")
write_kmx(wings, file)
again <- read_kmx(file)
max(abs(again - wings))

fit <- ovalis(wings)
write_lmk(fit$aligned, aligned <- tempfile(fileext = ".lmk"))
write_lmk(fit$consensus, consensus <- tempfile(fileext = ".lmk"))
readLines(consensus, n = 3)
unlink(c(file, aligned, consensus))
}
