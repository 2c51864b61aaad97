# Timings of the R package against ovalis-cli and against an analysis in R
# with the shapes package. Not part of the tests.
#
#   bash scripts/r-package.sh --install /tmp/ovalis-lib
#   R_LIBS=/tmp/ovalis-lib Rscript bench/r/ovalis_bench.R build/src/cli/ovalis-cli
#
# 1. 2,000 2D specimens of 30 landmarks: ovalis() on the array against
#    ovalis-cli on the same data in a landmark file (goal: within 1.2x),
#    with the time read_lmk() takes for the file besides.
# 2. 300 such specimens: ovalis() against shapes::procGPA plus riemdist of
#    every pair (goal: at least 100x faster).
# Each time is the median of a few runs after a first one, in seconds of
# wall-clock time.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript ovalis_bench.R PATH/TO/ovalis-cli [RUNS]")
cli <- normalizePath(args[1], mustWork = TRUE)
runs <- if (length(args) >= 2) as.integer(args[2]) else 5L
suppressPackageStartupMessages(library(ovalis))

# n specimens around one mean shape: small shape variation, random rotation,
# size and position.
sample_array <- function(n, p = 30, seed = 1) {
  set.seed(seed)
  angle <- seq(0, 2 * pi, length.out = p + 1)[-1]
  mean_shape <- cbind(cos(angle) * (1 + 0.3 * cos(3 * angle)), sin(angle))
  A <- array(0, c(p, 2, n), dimnames = list(NULL, c("x", "y"), sprintf("s%04d", seq_len(n))))
  for (i in seq_len(n)) {
    x <- mean_shape + matrix(rnorm(2 * p, sd = 0.03), p)
    t <- runif(1, 0, 2 * pi)
    A[, , i] <- runif(1, 50, 150) * x %*% matrix(c(cos(t), sin(t), -sin(t), cos(t)), 2) +
      rep(runif(2, -100, 100), each = p)
  }
  A
}

# The median time of f after one run that warms the caches (and R's heap).
timed <- function(f, runs) {
  f()
  median(vapply(seq_len(runs), function(i) system.time(f())[["elapsed"]], 0))
}

cat(sprintf("%d processors this session may use; each figure is the median of %d runs\n\n",
            ovalis::available_threads(), runs))

# 1. Against ovalis-cli, run in turn with ovalis() so that both see the same
# machine; the ratio is taken pair by pair. CPU time counts every thread
# (for ovalis-cli, its process as R's child).
A <- sample_array(2000)
file <- tempfile(fileext = ".lmk")
write_lmk(A, file)
from_file <- read_lmk(file)
in_r <- function() ovalis(from_file)
in_cli <- function() system2(cli, c("--quiet", shQuote(file)))
invisible(in_r())
invisible(in_cli())
times <- t(vapply(seq_len(runs), function(i) {
  r <- system.time(in_r())
  c <- system.time(in_cli())
  c(r_wall = r[["elapsed"]], r_cpu = r[["user.self"]] + r[["sys.self"]],
    cli_wall = c[["elapsed"]], cli_cpu = c[["user.child"]] + c[["sys.child"]])
}, numeric(4)))
read_time <- median(replicate(runs, system.time(read_lmk(file))[["elapsed"]]))
m <- apply(times, 2, median)
cat(sprintf("n = 2000, 30 2D landmarks (%s pairs)              wall      CPU\n",
            format(2000 * 1999 / 2, big.mark = ",")))
cat(sprintf("  ovalis() in R                                %7.3f s %7.3f s\n", m[["r_wall"]], m[["r_cpu"]]))
cat(sprintf("  ovalis-cli --quiet (reads the file)          %7.3f s %7.3f s\n", m[["cli_wall"]], m[["cli_cpu"]]))
cat(sprintf("  read_lmk() of the same file                  %7.3f s\n", read_time))
cat(sprintf("  ratio R / CLI, median of the pairs           %7.2f   %7.2f    (goal: at most 1.2)\n\n",
            median(times[, "r_wall"] / times[, "cli_wall"]), median(times[, "r_cpu"] / times[, "cli_cpu"])))
unlink(file)

# 2. Against procGPA and riemdist in R.
if (requireNamespace("shapes", quietly = TRUE)) {
  Sys.setenv(RGL_USE_NULL = "TRUE")
  B <- sample_array(300, seed = 2)
  in_r <- function() {
    gpa <- shapes::procGPA(B, distances = FALSE, pcaoutput = FALSE)
    n <- dim(B)[3]
    d <- numeric(n * (n - 1) / 2)
    k <- 0
    for (j in 1:(n - 1)) for (i in (j + 1):n) {
      k <- k + 1
      d[k] <- shapes::riemdist(B[, , i], B[, , j])
    }
    list(gpa, d)
  }
  shapes_time <- median(replicate(3, system.time(in_r())[["elapsed"]]))
  ovalis_time <- timed(function() ovalis(B), runs)
  cat("n = 300, 30 2D landmarks (44,850 pairs)\n")
  cat(sprintf("  shapes::procGPA + riemdist of every pair  %8.3f s\n", shapes_time))
  cat(sprintf("  ovalis()                                  %8.3f s\n", ovalis_time))
  cat(sprintf("  ratio                                     %8.0fx  (goal: at least 100x)\n",
              shapes_time / ovalis_time))
}
