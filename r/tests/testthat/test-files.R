# Files read into arrays and arrays written to files, by the core.

test_that("a landmark file gives an array named by its IDs, with its fields", {
  path <- extdata("wings-small-variation.lmk")
  wings <- read_lmk(path)
  expect_identical(dim(wings), c(12L, 2L, 30L))
  expect_identical(dimnames(wings), list(NULL, c("x", "y"), sprintf("wing%02d", 1:30)))
  expect_identical(wings[1:2, , "wing01"], matrix(c(-41.9079, -42.8232, 7.8764, 2.7182), 2,
                                                   dimnames = list(NULL, c("x", "y"))))
  expect_identical(attr(wings, "comment"),
                   c("30 wings, 12 landmarks, small shape variation", rep("", 29)))
  expect_identical(attr(wings, "file"), path)
  expect_null(attr(wings, "scale"))

  skulls <- read_kmx(extdata("skulls-small-variation.kmx"))
  expect_identical(dim(skulls), c(10L, 3L, 20L))
  expect_identical(dimnames(skulls)[[2]], c("x", "y", "z"))
  expect_identical(dimnames(skulls)[[3]][20], "skull20")
  expect_identical(skulls[1, , 1], c(x = -45.2420, y = 38.9259, z = 37.6477))
})

test_that("every field a landmark file holds comes back from the file written", {
  set.seed(3)
  A <- array(rnorm(5 * 3 * 4) * 1e3, c(5, 3, 4), dimnames = list(NULL, NULL, c("a", "b c", "d", "e")))
  attr(A, "scale") <- c(NA, 0.25, NA, 2)
  attr(A, "comment") <- c("adult", "", "two\nlines", "")
  attr(A, "variables") <- c("", "1 2 3", "", "")
  attr(A, "image") <- c("", "", "d.png", "")
  for (decimal in c(".", ",")) {
    file <- tempfile(fileext = ".LMK")
    write_lmk(A, file, decimal = decimal)
    back <- read_lmk(file, decimal = decimal)
    unlink(file)
    expect_identical(unclass(back)[seq_along(A)], as_written(as.vector(A)))
    expect_identical(dimnames(back)[[3]], c("a", "b c", "d", "e"))
    expect_identical(attr(back, "scale"), c(NA, 0.25, NA, 2))
    expect_identical(attr(back, "comment"), c("adult", "", "two lines", ""))
    expect_identical(attr(back, "variables"), c("", "1 2 3", "", ""))
    expect_identical(attr(back, "image"), c("", "", "d.png", ""))
  }
  # The matrix form keeps the IDs and the coordinates.
  file <- tempfile(fileext = ".kmx")
  on.exit(unlink(file))
  write_kmx(A, file)
  back <- read_kmx(file)
  expect_identical(as.vector(back), as_written(as.vector(A)))
  expect_identical(dimnames(back)[[3]], c("a", "b c", "d", "e"))

  # Without IDs, the readers name the specimens.
  write_kmx(array(as.vector(A), dim(A)), file)
  expect_identical(dimnames(read_kmx(file))[[3]], paste0("Spec", 1:4))
})

test_that("the decimal comma is read and written as asked", {
  file <- tempfile(fileext = ".lmk")
  on.exit(unlink(file))
  writeLines(c("LM=3", "1,5 2", "3 4,25", "5 6", "ID=a"), file)
  A <- read_lmk(file, decimal = ",")
  expect_identical(as.vector(A), c(1.5, 3, 5, 2, 4.25, 6))
  expect_error(read_lmk(file), "'1,5' is not a valid floating point value", fixed = TRUE)
  write_lmk(A, file, decimal = ",")
  expect_identical(readLines(file)[2], "1,50000000000000E+000 2,00000000000000E+000")
})

test_that("a file without specimens is refused, not read as an empty array", {
  file <- tempfile(fileext = ".lmk")
  on.exit(unlink(file))
  for (lines in list(character(), c("", "   "))) {
    writeLines(lines, file)
    expect_error(read_lmk(file), paste0(file, ": no specimens"), fixed = TRUE, class = "ovalis_error")
  }
})
