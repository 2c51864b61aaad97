\name{available_threads}
\alias{available_threads}
\title{Processors this R session may use}
\description{
The number of processors the pairwise loops of \code{\link{ovalis}} run on by
default: those of the session's affinity mask (as \code{taskset} or a batch
scheduler binds it), no more than a CPU quota of its control group, at least 1.
Set the option \code{ovalis.threads} to choose another default.
}
\usage{
available_threads()
}
\value{
A single integer, at least 1.
}
\examples{
available_threads()
old <- options(ovalis.threads = 1)
options(old)
}
