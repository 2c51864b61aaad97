\name{read_landmarks}
\alias{read_landmarks}
\title{Read landmark files of any form, one or several as one sample}
\description{
Reads one file, several files or a folder as one sample into a
\code{p x k x n} array, with the readers of the program: landmark and matrix
files, tables, Morphologika files and markups files. Missing landmarks are kept
as \code{NA}, for \code{\link{ovalis}} to handle as its \code{missing} argument
says.
}
\usage{
read_landmarks(paths, format = c("auto", "landmark", "matrix", "table",
                                 "morphologika", "slicer"),
               dimension = NULL, negative_missing = FALSE)
}
\arguments{
  \item{paths}{the names of the files or folders. The files are read in the
    order given, a folder's files (neither hidden ones nor subfolders) in name
    order, every specimen of each file after those of the files before.}
  \item{format}{the form of every file; \code{"auto"} takes it from each file's
    extension: \code{.lmk} landmark, \code{.kmx} matrix, \code{.csv} and
    \code{.tsv} table, \code{.json} (\code{.mrk.json}) and \code{.fcsv}
    markups. Any other extension is refused unless the form is named (a
    landmark file saved as \code{.dat}, a Morphologika \code{.txt}).}
  \item{dimension}{\code{NULL}, or \code{2} or \code{3}: the dimension of a
    table without a header row.}
  \item{negative_missing}{whether a negative coordinate in a landmark file marks
    a missing landmark, as some digitisers write it.}
}
\value{
A numeric array of \code{p} landmarks, \code{k = 2} or \code{3} coordinates
(named \code{x}, \code{y}, \code{z}) and \code{n} specimens, named by their
IDs; a file that gives none names its specimens by its own name (numbered when
it holds several). A missing landmark (an empty or \code{NA} cell of a table,
the missing-value marker or code of a matrix file, a markups point whose status
is missing) is \code{NA} in all its coordinates.

Attribute \code{file} holds \code{paths}; attribute \code{notes}, when the
reading has any, the lines a report gives of it (the coordinate system of
markups files). The fields of landmark files are kept as
\code{\link{read_lmk}} keeps them.
}
\details{
Tables are read in the wide form (one specimen per row: an ID column and
\code{x1, y1[, z1], x2, \dots} columns, or names such as \code{LM1_x}) and the
long form (one landmark per row: specimen, landmark, \code{x}, \code{y}[,
\code{z}]), separated by commas, semicolons (with a decimal comma) or tabs.
The numbers of landmark files are read with a decimal point.

Every file must have the landmark count and dimension of the files before; the
first that differs stops the reading with its name and both counts. A malformed
file stops the reading with the reader's message led by the file and line, an
unknown extension with a line saying which form its content reads as, and a
sample without specimens is refused (\code{"no specimens"}); each as an error of
class \code{"ovalis_error"}.
}
\seealso{\code{\link{ovalis}} and its \code{missing} argument,
\code{\link{read_lmk}}.}
\examples{
table <- tempfile(fileext = ".csv")
writeLines(c("ID,x1,y1,x2,y2,x3,y3",
             "a,0,0,3,0,0,4",
             "b,0,0,,,0,4",
             "c,1,1,4,1,1,5"), table)
A <- read_landmarks(table)
A[, , "b"]
unlink(table)
}
