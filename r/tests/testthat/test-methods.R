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

test_that("plot draws the distances on equal scales from 0", {
  pdf(NULL)
  on.exit(dev.off())
  drawn <- plot(fit)
  expect_identical(drawn$procrustes, as.vector(fit$procrustes))
  largest <- max(drawn)
  usr <- par("usr")
  expect_equal(usr[1:2], usr[3:4])
  expect_lt(usr[1], 0)
  expect_gt(usr[2], largest)
  expect_lt(usr[2], largest * 1.1)

  drawn <- plot(fit, to_reference = TRUE, equal_scales = FALSE)
  expect_identical(drawn$tangent, fit$to_reference$tangent)
  usr <- par("usr")
  expect_gt(usr[1], 0)
})
