# Timings and memory of the R package against ovalis-cli and against an
# analysis in R with the shapes package. Not part of the tests.
#
#   bash scripts/r-package.sh --install /tmp/ovalis-lib
#   R_LIBS=/tmp/ovalis-lib Rscript bench/r/ovalis_bench.R build/src/cli/ovalis-cli
#
# 1. 2,000 2D specimens of 30 landmarks: ovalis() on the array against
#    ovalis-cli on the same data in a landmark file (goal: within 1.2x),
#    with the time read_lmk() takes for the file besides.
# 2. 300 such specimens: ovalis() against shapes::procGPA plus riemdist of
#    every pair (goal: at least 100x faster).
# 3. 10,000 such specimens: the peak memory (resident set) of an R session
#    that reads the file and runs ovalis(distances = FALSE), against
#    ovalis-cli on the file (goal: at most 3x), by GNU time's %M.
# 4. plot(fit) of 2,000 specimens on a PNG device (goal: under 1 s).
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

# 3. Peak memory without the distances, each program in a process of its own.
peak_kb <- function(command, args) {
  if (!file.exists("/usr/bin/time")) return(NA_real_)
  out <- system2("/usr/bin/time", c("-f", "PEAK=%M", command, args), stdout = TRUE, stderr = TRUE)
  as.numeric(sub("PEAK=", "", grep("^PEAK=", out, value = TRUE)))
}
big <- tempfile(fileext = ".lmk")
write_lmk(sample_array(10000, seed = 3), big)
script <- tempfile(fileext = ".R")
writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
             "suppressPackageStartupMessages(library(ovalis))",
             sprintf("fit <- ovalis(read_lmk('%s'), distances = FALSE)", big)), script)
baseline <- tempfile(fileext = ".R")
writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
             "suppressPackageStartupMessages(library(ovalis))"), baseline)
rscript <- file.path(R.home("bin"), "Rscript")
r_peak <- median(replicate(3, peak_kb(rscript, script)))
r_base <- median(replicate(3, peak_kb(rscript, baseline)))
cli_peak <- median(replicate(3, peak_kb(cli, c("--quiet", shQuote(big)))))
cat(sprintf("\nn = 10000, 30 2D landmarks (%s pairs), peak resident memory\n",
            format(10000 * 9999 / 2, big.mark = ",")))
cat(sprintf("  R: read_lmk + ovalis(distances = FALSE)  %8.1f MB\n", r_peak / 1024))
cat(sprintf("  R with the package loaded, no work       %8.1f MB\n", r_base / 1024))
cat(sprintf("  ovalis-cli --quiet                       %8.1f MB\n", cli_peak / 1024))
cat(sprintf("  ratio R / CLI                            %8.2f   (goal: at most 3)\n", r_peak / cli_peak))
unlink(c(big, script, baseline))

# 4. The plot of the pairs: the core's density raster of 2,000,000 pairs.
fit <- ovalis(sample_array(2000))
picture <- tempfile(fileext = ".png")
plot_time <- timed(function() {
  grDevices::png(picture, 800, 800)
  on.exit(grDevices::dev.off())
  plot(fit)
}, runs)
cat(sprintf("\nplot(fit), n = 2000 (%s pairs), 800 x 800 PNG  %6.3f s  (goal: under 1 s)\n",
            format(2000 * 1999 / 2, big.mark = ","), plot_time))
unlink(picture)
