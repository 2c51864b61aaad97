# Results without the two distance matrices: everything else is the same.

test_that("a compute without the distances gives every other result of the compute with them", {
  cases <- list(
    list(read_kmx(extdata("wings-large-variation.kmx")), NULL, "unit", "orthogonal"),
    list(read_lmk(extdata("skulls-large-variation.lmk")), NULL, "cos", "stereographic"),
    list(read_lmk(extdata("wings-small-variation.lmk")), read_lmk(extdata("wing-reference.lmk")),
         "unit", "none"))
  for (case in cases) {
    kept <- ovalis(case[[1]], reference = case[[2]], scaling = case[[3]], projection = case[[4]])
    streamed <- ovalis(case[[1]], reference = case[[2]], scaling = case[[3]], projection = case[[4]],
                       distances = FALSE)
    expect_null(streamed$procrustes)
    expect_null(streamed$tangent)
    expect_null(kept$density)
    for (part in c("aligned", "consensus", "centroid_size", "to_reference", "statistics",
                   "regression", "iterations", "report"))
      expect_identical(streamed[[part]], kept[[part]], info = part)

    # The compute's pass marked the raster the kept distances give.
    p <- as.vector(kept$procrustes)
    t <- as.vector(kept$tangent)
    upper <- streamed$density$upper
    expect_equal(upper, ovalis:::rounded_up(max(p, t)))
    expect_lt(max(p, t), upper)
    expect_gt(max(p, t), upper * 0.9)
    counts <- ovalis:::pixel_counts(p, t, c(0, upper, 0, upper), c(512L, 512L), NULL)
    expect_identical(streamed$density$counts, counts)
    expect_identical(sum(counts), as.numeric(length(p)))
  }
})

test_that("the distances are left out by default only when they would not fit a quarter of memory", {
  call <- quote(ovalis(A))
  # distances, n, physical memory in bytes (0: unknown), kept, message
  cases <- list(
    list(NULL, 1000, 64e9, TRUE, NA),
    list(NULL, 1000, 0, TRUE, NA),
    list(NULL, 1000, 4 * 7992000, TRUE, NA), # exactly a quarter
    list(NULL, 1000, 4 * 7992000 - 1, FALSE,
         "the distances of the 499,500 pairs would take 8.0 MB, more than a quarter of this machine's memory (32.0 MB)"),
    list(TRUE, 100000, 1e6, TRUE, NA),
    list(FALSE, 10, 64e9, FALSE, NA))
  for (case in cases) {
    decide <- function() ovalis:::keeps_distances(case[[1]], case[[2]], call, memory = case[[3]])
    if (is.na(case[[5]])) {
      expect_silent(kept <- decide())
    } else {
      expect_message(kept <- decide(), case[[5]], fixed = TRUE)
    }
    expect_identical(kept, case[[4]], info = deparse(case[1:3]))
  }
})

test_that("what needs the distances says how to keep them", {
  pdf(NULL)
  on.exit(dev.off())
  fit <- ovalis(read_kmx(extdata("wings-large-variation.kmx")), distances = FALSE)
  expect_error(as.data.frame(fit), "ovalis(A, distances = TRUE) keeps them", fixed = TRUE,
               class = "ovalis_error")
  expect_error(plot(fit, which = "residuals"), "ovalis(A, distances = TRUE) keeps them",
               fixed = TRUE, class = "ovalis_error")
  # The pairs' plot is the raster the compute marked.
  drawn <- plot(fit)
  expect_identical(drawn$counts, fit$density$counts)
  expect_equal(par("usr"), c(0, fit$density$upper, 0, fit$density$upper))
})

test_that("distances that do not fit the memory stop with the pairs and the bytes they need", {
  # A limit of the address space that the shell's ulimit -v sets.
  skip_if_not(Sys.info()[["sysname"]] == "Linux")
  out <- run_r(c(
    "library(ovalis)",
    "set.seed(1)",
    "A <- array(rnorm(4 * 2 * 20000), c(4, 2, 20000))",
    "r <- tryCatch({ ovalis(A, distances = TRUE, threads = 1); 'fitted' },",
    "              ovalis_error = function(e) conditionMessage(e))",
    "cat('result:', r, '\\n')"),
    shell_prefix = "ulimit -v 1500000;")
  expect_identical(out$status, 0L)
  expect_match(out$output, paste0(
    "result: out of memory: the distances of the n(n-1)/2 = 199,990,000 pairs need 3.2 GB ",
    "(3,199,840,000 bytes"), all = FALSE, fixed = TRUE)
})
