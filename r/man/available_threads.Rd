\name{available_threads}
\alias{available_threads}
\title{Processors this R session may use}
\description{
The number of processors the pairwise loops of \code{\link{ovalis}} run on by
default: those of the session's affinity mask (as \code{taskset} or a batch
scheduler binds it), no more than a CPU quota of its control group, at least 1.
Set the option \code{ovalis.threads} to choose another default; without it,
\code{\link{ovalis}} takes this number, or 2 when it cannot be had, and no more
than 2 while \code{R CMD check} limits the cores (\env{_R_CHECK_LIMIT_CORES_}).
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
