# The distances are Procrustes distances: shapes' riemdist, computed in R.

riemdist_pairs <- function(A) {
  n <- dim(A)[3]
  unlist(lapply(seq_len(n - 1), function(j)
    vapply((j + 1):n, function(i) shapes::riemdist(A[, , i], A[, , j]), numeric(1))))
}

test_that("pairwise and to-reference Procrustes distances are riemdist's in 2D and 3D", {
  skip_if_not_installed("shapes")
  for (data in list(read_kmx(extdata("wings-large-variation.kmx")),
                    read_lmk(extdata("skulls-large-variation.lmk")))) {
    fit <- ovalis(data, threads = 2)
    expect_lt(max(abs(as.vector(fit$procrustes) - riemdist_pairs(data))), 1e-10)
    to_consensus <- vapply(seq_len(dim(data)[3]), function(i)
      shapes::riemdist(data[, , i], fit$consensus), numeric(1))
    expect_lt(max(abs(fit$to_reference$procrustes - to_consensus)), 1e-10)
  }
})

test_that("a fit to a given reference measures the distances to it", {
  skip_if_not_installed("shapes")
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  reference <- read_lmk(extdata("wing-reference.lmk"))[, , 1]
  fit <- ovalis(wings, reference = reference, scaling = "cos")
  expected <- vapply(1:30, function(i) shapes::riemdist(wings[, , i], reference), numeric(1))
  expect_lt(max(abs(fit$to_reference$procrustes - expected)), 1e-10)
  expect_equal(fit$reference, "given")
  expect_equal(fit$iterations, 0L)
})

test_that("the results keep the array's names and describe the same pairs", {
  skulls <- read_kmx(extdata("skulls-small-variation.kmx"))
  fit <- ovalis(skulls)
  ids <- sprintf("skull%02d", 1:20)
  expect_identical(dimnames(fit$aligned), dimnames(skulls))
  expect_identical(dimnames(fit$consensus), list(NULL, c("x", "y", "z")))
  expect_identical(attr(fit$procrustes, "Labels"), ids)
  expect_identical(attr(fit$tangent, "Labels"), ids)
  expect_identical(names(fit$centroid_size), ids)
  expect_identical(fit$to_reference$id, ids)
  expect_s3_class(fit$procrustes, "dist")
  expect_equal(attr(fit$tangent, "Size"), 20)

  # Centroid sizes of the data as given.
  size <- apply(skulls, 3, function(x) sqrt(sum(scale(x, scale = FALSE)^2)))
  expect_equal(unname(fit$centroid_size), unname(size), tolerance = 1e-13)

  # The statistics are those of the distances returned.
  p <- as.vector(fit$procrustes)
  t <- as.vector(fit$tangent)
  expect_equal(fit$statistics[c("min", "max", "mean"), "procrustes"], c(min(p), max(p), mean(p)),
               tolerance = 1e-14)
  expect_equal(fit$statistics[c("min", "max", "mean"), "tangent_to_reference"],
               with(fit$to_reference, c(min(tangent), max(tangent), mean(tangent))), tolerance = 1e-14)
  expect_equal(fit$statistics["largest_possible", "procrustes"], pi / 2)
  expect_equal(fit$regression["pairs", "slope"], sum(p * t) / sum(p^2), tolerance = 1e-12)
  expect_equal(fit$regression["pairs", "uncentered_correlation"],
               sum(p * t) / sqrt(sum(p^2) * sum(t^2)), tolerance = 1e-12)
  expect_equal(fit$regression["pairs", "rms_error"], sqrt(mean((p - t)^2)), tolerance = 1e-12)
  expect_equal(fit$regression["pairs", "pearson_r_squared"], cor(p, t)^2)
  r <- fit$to_reference
  expect_equal(fit$regression["to_reference", "pearson_r_squared"], cor(r$procrustes, r$tangent)^2)

  # An array without names gives results without them.
  plain <- array(as.vector(skulls), dim(skulls))
  bare <- ovalis(plain)
  expect_null(dimnames(bare$aligned))
  expect_null(attr(bare$procrustes, "Labels"))
  expect_null(names(bare$centroid_size))
  expect_true(all(is.na(bare$to_reference$id)))
  expect_identical(as.vector(bare$procrustes), as.vector(fit$procrustes))
})

test_that("any number of threads gives the same numbers", {
  wings <- read_kmx(extdata("wings-large-variation.kmx"))
  one <- ovalis(wings, threads = 1)
  two <- ovalis(wings, threads = 2)
  expect_identical(c(one$threads, two$threads), 1:2)
  one$call <- two$call <- one$threads <- two$threads <- NULL
  expect_identical(one, two)
})

test_that("the threads follow the argument, the option ovalis.threads, else the processors available", {
  n <- available_threads()
  expect_true(is.integer(n) && length(n) == 1 && n >= 1)
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  old <- options(ovalis.threads = NULL)
  on.exit(options(old))
  # option, _R_CHECK_LIMIT_CORES_ (as R CMD check sets it), argument, threads used
  cases <- list(
    list(NULL, "", NULL, n),
    list(NULL, "false", NULL, n),
    list(NULL, "TRUE", NULL, min(n, 2L)),
    list(NULL, "warn", 0, min(n, 2L)),
    list(NULL, "", 0, n),
    list(1, "TRUE", NULL, 1L),
    list(3, "", NULL, 3L),
    list(3, "", 1, 1L)
  )
  for (case in cases) {
    options(ovalis.threads = case[[1]])
    fit <- withr_env(c(`_R_CHECK_LIMIT_CORES_` = case[[2]]),
                     if (is.null(case[[3]])) ovalis(wings) else ovalis(wings, threads = case[[3]]))
    expect_identical(fit$threads, as.integer(case[[4]]), info = deparse(case[1:3]))
  }
  options(ovalis.threads = -1)
  expect_error(ovalis(wings), "threads must be a whole number from 0 (one per core) to 1024",
               fixed = TRUE, class = "ovalis_error")
})

test_that("integer coordinates and a scale attribute are taken as read_lmk gives them", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  whole <- round(wings * 100)
  storage.mode(whole) <- "integer"
  attr(whole, "scale") <- c(0.5, rep(NA, 29))
  fit <- ovalis(whole)
  size <- apply(whole, 3, function(x) sqrt(sum(scale(x, scale = FALSE)^2)))
  expect_equal(unname(fit$centroid_size), unname(size * c(0.5, rep(1, 29))), tolerance = 1e-13)
})

test_that("a matrix of one row per specimen (x1, y1, x2, y2, ...) is taken with p or k", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  skulls <- read_kmx(extdata("skulls-small-variation.kmx"))
  as_rows <- function(A) {
    rows <- t(apply(A, 3, function(m) as.vector(t(m))))
    rownames(rows) <- dimnames(A)[[3]]
    rows
  }
  strip <- function(fit) {
    fit$call <- NULL
    fit$report <- NULL # names the data by its expression
    fit
  }
  expected <- strip(ovalis(wings))
  for (fit in list(ovalis(as_rows(wings), p = 12), ovalis(as_rows(wings), k = 2),
                   ovalis(as_rows(wings), p = 12, k = 2)))
    expect_identical(strip(fit), expected)
  expect_identical(strip(ovalis(as_rows(skulls), k = 3)), strip(ovalis(skulls)))

  rows <- as_rows(wings)
  cases <- list(
    list(quote(ovalis(rows, p = 5)), "A has 24 columns, which are not p = 5 landmarks of k = 4.8 coordinates"),
    list(quote(ovalis(rows, p = 6)), "A has 24 columns, which are not p = 6 landmarks of k = 4 coordinates"),
    list(quote(ovalis(rows, p = 12, k = 3)), "A has 24 columns, which are not p = 12 landmarks of k = 3 coordinates"),
    list(quote(ovalis(rows, k = 4)), "k must be 2 or 3 coordinates per landmark, not 4"),
    list(quote(ovalis(rows, p = 0)), "p must be a whole number of landmarks, not 0"),
    list(quote(ovalis(rows, p = "12")), 'p must be a whole number of landmarks, not "12"'),
    list(quote(ovalis(wings, p = 12)),
         "A must be a numeric matrix of one row per specimen when p or k is given, not a 12 x 2 x 30 array"))
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "ovalis_error", info = deparse(case[[1]]))
})

test_that("groups get a comparison each, on their own superimposition, and a summary", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  attr(wings, "scale") <- c(2, rep(NA, 29))
  f <- factor(rep(c("left", "right", "left"), 10), levels = c("right", "left", "unused"))
  both <- ovalis(wings, groups = f)
  expect_s3_class(both, "ovalis_groups")
  expect_identical(names(both$groups), c("right", "left"))
  for (level in c("right", "left")) {
    keep <- which(f == level)
    alone <- wings[, , keep]
    attr(alone, "scale") <- attr(wings, "scale")[keep]
    expected <- ovalis(alone)
    got <- both$groups[[level]]
    for (part in c("aligned", "consensus", "centroid_size", "procrustes", "to_reference",
                   "statistics", "regression", "iterations"))
      expect_identical(got[[part]], expected[[part]], info = paste(level, part))
  }
  expect_identical(both$summary$group, c("right", "left"))
  expect_identical(both$summary$specimens, c(10L, 20L))
  expect_identical(both$summary$slope, c(both$groups$right$regression["pairs", "slope"],
                                         both$groups$left$regression["pairs", "slope"]))
  out <- capture.output(print(both))
  expect_identical(out[1], "Ovalis: 2 groups, each on its own superimposition")
  expect_match(out, "^ +right +10 ", all = FALSE)
  expect_true(all(nchar(out) <= 80))

  cases <- list(
    list(quote(ovalis(wings, groups = f[1:29])),
         "groups must give each of the 30 specimens its group, without NA, not a factor vector"),
    list(quote(ovalis(wings, groups = replace(as.character(f), 4, NA))),
         "groups must give each of the 30 specimens its group, without NA, not a character vector"),
    list(quote(ovalis(wings, groups = c(rep(1, 28), 2, 2))),
         "each group needs at least three specimens; 2 has 2"))
  for (case in cases)
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "ovalis_error", info = deparse(case[[1]]))
})
