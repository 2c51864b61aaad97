# What an ovalis result prints, plots and gives as a data frame.

fit <- ovalis(read_kmx(extdata("wings-large-variation.kmx")))

test_that("print answers the question in one screen", {
  out <- capture.output(print(fit))
  expect_lte(length(out), 24)
  expect_identical(out[1], sprintf(
    "Ovalis: 30 2D specimens of 12 landmarks, GLS superimposition in %d iterations",
    fit$iterations))
  expect_identical(out[2], "Scaling: unit centroid size; projection into the tangent space: orthogonal")
  six <- function(x) formatC(x, format = "f", digits = 6)
  st <- fit$statistics
  row <- function(name, values) paste(c(name, six(values)), collapse = " +")
  expect_match(out, row("mean", unlist(st["mean", ])), all = FALSE)
  expect_match(out, "Procrustes distances in radians; the largest possible is 1.570796.",
               all = FALSE, fixed = TRUE)
  rg <- fit$regression
  expect_match(out, row("pairs", unlist(rg["pairs", ])), all = FALSE)
  expect_match(out, row("to consensus", unlist(rg["to_reference", ])), all = FALSE)
  expect_true(all(nchar(out) <= 80))
})

test_that("summary names the specimens farthest from the consensus", {
  s <- summary(fit, farthest = 3)
  expect_s3_class(s, "summary.ovalis")
  ref <- fit$to_reference
  expect_identical(s$farthest$id, ref$id[order(-ref$procrustes)][1:3])
  out <- capture.output(print(s))
  expect_match(out, "Specimens farthest from the consensus:", all = FALSE, fixed = TRUE)
  expect_match(out, s$farthest$id[1], all = FALSE, fixed = TRUE)
})

test_that("as.data.frame gives one row per pair, as the dist objects hold them", {
  pairs <- as.data.frame(fit)
  expect_identical(nrow(pairs), 435L)
  expect_true(all(pairs$i < pairs$j))
  expect_identical(pairs[1:3, c("i", "j")], data.frame(i = c(1L, 1L, 1L), j = 2:4))
  expect_identical(pairs$procrustes, as.matrix(fit$procrustes)[cbind(pairs$i, pairs$j)])
  expect_identical(pairs$tangent, as.matrix(fit$tangent)[cbind(pairs$j, pairs$i)])
  expect_identical(pairs$id_i[29:30], c("wing01", "wing02"))
  expect_identical(pairs$id_j[29:30], c("wing30", "wing03"))
})

# The dots of each cell of a rows x columns raster over usr, counted in R
# (cell centres on the corners, the first row the top one).
count_cells <- function(x, y, usr, rows, columns) {
  column <- round((x - usr[1]) * (columns - 1) / (usr[2] - usr[1]))
  row <- round((usr[4] - y) * (rows - 1) / (usr[4] - usr[3]))
  counts <- matrix(0, rows, columns)
  for (k in seq_along(x)) counts[row[k] + 1, column[k] + 1] <- counts[row[k] + 1, column[k] + 1] + 1
  counts
}

test_that("plot draws the pairs' density on equal scales, both axes from 0", {
  pdf(NULL)
  on.exit(dev.off())
  p <- as.vector(fit$procrustes)
  t <- as.vector(fit$tangent)
  drawn <- plot(fit)
  usr <- par("usr")
  # Up to the largest distance, 1.0791, rounded up to two digits.
  expect_gt(max(p, t), 1.07)
  expect_equal(usr, c(0, 1.1, 0, 1.1))
  expect_identical(c(drawn$x, drawn$y), usr)
  expect_identical(sum(drawn$counts), 435)
  expect_identical(drawn$counts, count_cells(p, t, usr, nrow(drawn$counts), ncol(drawn$counts)))

  # Each specimen against the consensus; each axis its own range on request.
  r <- fit$to_reference
  drawn <- plot(fit, to_reference = TRUE)
  expect_identical(drawn$counts, count_cells(r$procrustes, r$tangent, par("usr"),
                                             nrow(drawn$counts), ncol(drawn$counts)))
  plot(fit, to_reference = TRUE, equal_scales = FALSE)
  usr <- par("usr")
  expect_gt(usr[1], 0)
  expect_lt(usr[1], min(r$procrustes))
  expect_gt(usr[3], 0)
  expect_lt(usr[3], min(r$tangent))
})

test_that("the residual view draws tangent - Procrustes against Procrustes distance", {
  pdf(NULL)
  on.exit(dev.off())
  p <- as.vector(fit$procrustes)
  residual <- as.vector(fit$tangent) - p
  drawn <- plot(fit, which = "residuals")
  usr <- par("usr")
  expect_identical(usr[1:2], c(0, max(p)))
  expect_lt(usr[3], min(residual))
  expect_gt(usr[4], 0)
  expect_identical(drawn$counts, count_cells(p, residual, usr, nrow(drawn$counts), ncol(drawn$counts)))
})

test_that("the density colours are the other programs' scale, from one dot to the fullest pixel", {
  expect_identical(ovalis:::density_colors(c(0, 1, 1000, 5000), 1000, NULL),
                   c("transparent", "#440154", "#FDE725", "#FDE725"))
  expect_identical(ovalis:::density_colors(c(1, 1), 1, NULL), c("#440154", "#440154"))
})

test_that("coef, nobs and the summary's overall row give the fit in the forms of R's models", {
  rg <- fit$regression
  expect_identical(coef(fit), c(procrustes = rg["pairs", "slope"]))
  expect_identical(coef(fit, which = "to_reference"), c(procrustes = rg["to_reference", "slope"]))
  expect_identical(nobs(fit), 435)
  expect_identical(nobs(fit, which = "to_reference"), 30L)
  expect_error(coef(fit, which = "both"), 'which must be one of "pairs", "to_reference", not "both"',
               fixed = TRUE, class = "ovalis_error")

  overall <- summary(fit)$overall
  expect_identical(dim(overall), c(1L, 14L))
  expect_identical(overall$specimens, 30L)
  expect_identical(overall$pairs, 435)
  expect_identical(overall$reference, "consensus")
  expect_identical(overall$iterations, fit$iterations)
  expect_identical(unlist(overall[c("slope", "uncentered_correlation", "rms_error", "pearson_r_squared")]),
                   unlist(rg["pairs", ]))
  expect_identical(overall$max_procrustes, max(as.vector(fit$procrustes)))
})

test_that("print says how far from 1 an uncentered r is that shows as 1", {
  small <- ovalis(read_lmk(extdata("wings-small-variation.lmk")))
  r <- small$regression$uncentered_correlation
  expect_true(all(formatC(r, format = "f", digits = 6) == "1.000000"))
  out <- capture.output(print(small))
  line <- grep("^  1 - uncentered r: ", out, value = TRUE)
  expect_length(line, 1)
  shown <- as.numeric(regmatches(line, gregexpr("[0-9.]+e-[0-9]+", line))[[1]])
  expect_length(shown, 2)
  expect_equal(shown, 1 - r, tolerance = 1e-2)
  expect_match(line, "pairs [0-9.e-]+; to consensus [0-9.e-]+$")
  # Where r shows its distance from 1, no such line.
  expect_false(any(grepl("1 - uncentered r", capture.output(print(fit)), fixed = TRUE)))
})
