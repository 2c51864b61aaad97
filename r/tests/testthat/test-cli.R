# The same numbers as ovalis-cli on the same file: the report, the saved
# distances, vectors and centroid sizes, and the saved configurations.

compare_with_cli <- function(data_file, read, args = character(), reference_file = NULL,
                             same_configuration_files = TRUE, ...) {
  dir <- tempfile("cli")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  saved <- function(name) file.path(dir, name)
  if (!is.null(reference_file)) args <- c(args, "--reference", reference_file)
  report <- run_cli(c(args, "--threads", "2",
                      "--save-procrustes", saved("pd.kmx"), "--save-tangent", saved("td.kmx"),
                      "--save-procrustes-to-ref", saved("pr.kmx"), "--save-tangent-to-ref", saved("tr.kmx"),
                      "--save-centroid-sizes", saved("cs.kmx"),
                      "--save-aligned", saved("al.lmk"), "--save-consensus", saved("co.lmk"),
                      data_file))
  data <- read(data_file)
  fit <- if (is.null(reference_file)) ovalis(data, ...)
         else ovalis(data, reference = read_lmk(reference_file), ...)
  n <- dim(data)[3]

  # The report after its header (name, version and date, a rule), line by
  # line; the CLI then names the files it saved.
  expect_identical(report[4:(3 + length(as_terminal(fit$report)))], as_terminal(fit$report))
  expect_identical(as_written(as.vector(fit$procrustes)), kmx_dist(saved("pd.kmx"), n))
  expect_identical(as_written(as.vector(fit$tangent)), kmx_dist(saved("td.kmx"), n))
  expect_identical(as_written(fit$to_reference$procrustes), kmx_values(saved("pr.kmx")))
  expect_identical(as_written(fit$to_reference$tangent), kmx_values(saved("tr.kmx")))
  expect_identical(as_written(unname(fit$centroid_size)), kmx_values(saved("cs.kmx")))

  # The configurations, written by the same writers.
  aligned <- file.path(tempdir(), "aligned.lmk")
  on.exit(unlink(aligned), add = TRUE)
  write_lmk(fit$aligned, aligned)
  if (same_configuration_files) {
    expect_identical(readBin(aligned, "raw", 1e6), readBin(saved("al.lmk"), "raw", 1e6))
  } else {
    ours <- read_lmk(aligned)
    theirs <- read_lmk(saved("al.lmk"))
    expect_identical(as.vector(ours), as.vector(theirs))
    expect_identical(dimnames(ours), dimnames(theirs))
  }
  consensus <- readBin(saved("co.lmk"), "raw", 1e6)
  unlink(saved("co.lmk"))
  write_lmk(fit$consensus, saved("co.lmk"))
  expect_identical(readBin(saved("co.lmk"), "raw", 1e6), consensus)
  fit
}

test_that("GLS on a matrix file of 3D specimens, cos(rho) sizes, stereographic projection", {
  fit <- compare_with_cli(extdata("skulls-small-variation.kmx"), read_kmx,
                          c("--scaling", "cos", "--projection", "stereographic"),
                          scaling = "cos", projection = "stereographic")
  expect_gt(fit$iterations, 1)
})

test_that("GLS on a landmark file of 2D specimens", {
  # Its IDs keep a blank in the CLI's files, which R names drop: the aligned
  # file is compared by its numbers.
  compare_with_cli(extdata("wings-small-variation.lmk"), read_lmk, same_configuration_files = FALSE)
})

test_that("a fit to a given reference without projection, on large variation", {
  compare_with_cli(extdata("wings-large-variation.kmx"), read_kmx, c("--projection", "none"),
                   reference_file = extdata("wing-reference.lmk"), projection = "none")
})

test_that("the aligned specimens in the matrix form are the CLI's file", {
  dir <- tempfile("cli")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  data <- extdata("wings-large-variation.kmx")
  run_cli(c("--quiet", "--save-aligned", file.path(dir, "cli.kmx"), data))
  fit <- ovalis(read_kmx(data))
  write_kmx(fit$aligned, file.path(dir, "r.kmx"))
  expect_identical(readLines(file.path(dir, "r.kmx")), readLines(file.path(dir, "cli.kmx")))
})
