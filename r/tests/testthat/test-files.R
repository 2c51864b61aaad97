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

# A new folder for a test's files.
new_folder <- function() {
  dir <- tempfile("forms")
  dir.create(dir)
  dir
}

put <- function(dir, name, lines) {
  path <- file.path(dir, name)
  writeLines(lines, path)
  path
}

# The coordinates, extents and names of an array, without its other attributes.
bare <- function(A) array(as.vector(A), dim(A), dimnames(A))

triangles_lmk <- c("LM=3", "0 0", "3 0", "0 4", "ID=a", "LM=3", "0 0", "3.5 -1", "0 4", "ID=b",
                   "LM=3", "1 1", "4 1", "1 5", "ID=c")

test_that("every form gives the array the same data give from a landmark file", {
  dir <- new_folder()
  on.exit(unlink(dir, recursive = TRUE))
  lmk <- read_lmk(put(dir, "triangles.lmk", triangles_lmk))
  kmx <- file.path(dir, "triangles.kmx")
  write_kmx(lmk, kmx)
  file.copy(kmx, file.path(dir, "matrix.dat"))
  file.copy(file.path(dir, "triangles.lmk"), file.path(dir, "digitiser.dat"))
  cases <- list(
    list(put(dir, "wide.csv", c("ID,x1,y1,x2,y2,x3,y3", "a,0,0,3,0,0,4", "b,0,0,3.5,-1,0,4", "c,1,1,4,1,1,5")),
         "auto", NULL),
    list(put(dir, "semicolon.txt", c("id;LM1_x;LM1_y;LM2_x;LM2_y;LM3_x;LM3_y", "a;0;0;3;0;0;4",
                                     "b;0;0;3,5;-1;0;4", "c;1;1;4;1;1;5")), "table", NULL),
    list(put(dir, "plain.tsv", c("a\t0\t0\t3\t0\t0\t4", "b\t0\t0\t3.5\t-1\t0\t4", "c\t1\t1\t4\t1\t1\t5")),
         "auto", 2),
    list(put(dir, "long.csv", c("specimen,landmark,x,y", "a,1,0,0", "b,1,0,0", "a,2,3,0", "a,3,0,4",
                                "b,2,3.5,-1", "b,3,0,4", "c,1,1,1", "c,2,4,1", "c,3,1,5")), "auto", NULL),
    list(put(dir, "morpho.txt", c("[individuals]", "3", "[landmarks]", "3", "[dimensions]", "2",
                                  "[names]", "a", "b", "c", "[rawpoints]", "'#1", "0 0", "3 0", "0 4",
                                  "'#2", "0 0", "3.5 -1", "0 4", "'#3", "1 1", "4 1", "1 5")),
         "morphologika", NULL),
    list(kmx, "auto", NULL),
    list(file.path(dir, "matrix.dat"), "matrix", NULL),
    list(file.path(dir, "digitiser.dat"), "landmark", NULL))
  for (case in cases) {
    A <- read_landmarks(case[[1]], format = case[[2]], dimension = case[[3]])
    expect_identical(bare(A), bare(lmk), info = case[[1]])
    expect_identical(attr(A, "file"), case[[1]], info = case[[1]])
  }
})

test_that("markups files, one specimen each, read as a folder give the landmark file's array", {
  dir <- new_folder()
  on.exit(unlink(dir, recursive = TRUE))
  skulls <- file.path(dir, "skulls")
  dir.create(skulls)
  point <- function(x) sprintf('{"position": [%s]}', paste(x, collapse = ", "))
  for (s in 1:3)
    put(skulls, sprintf("s%d.mrk.json", s),
        sprintf('{"markups": [{"coordinateSystem": "RAS", "controlPoints": [%s, %s, %s]}]}',
                point(c(0, 0, 0)), point(c(s, 0, 0)), point(c(0, 2 * s, 1))))
  lines <- unlist(lapply(1:3, function(s)
    c("LM3=3", "0 0 0", sprintf("%d 0 0", s), sprintf("0 %d 1", 2 * s), sprintf("ID=s%d", s))))
  lmk <- read_lmk(put(dir, "skulls.lmk", lines))
  A <- read_landmarks(skulls)
  expect_identical(bare(A), bare(lmk))
  expect_identical(attr(A, "notes"), "Markups coordinate system: RAS (read as given)")

  # Files in the order given, a folder's in name order, as one sample.
  both <- read_landmarks(c(file.path(dir, "skulls.lmk"), skulls))
  expect_identical(dimnames(both)[[3]], c("s1", "s2", "s3", "s1", "s2", "s3"))
  expect_identical(both[, , 6], lmk[, , 3])
})

test_that("missing landmarks come back as NA, the whole landmark, where the files have them", {
  dir <- new_folder()
  on.exit(unlink(dir, recursive = TRUE))
  cases <- list(
    list(put(dir, "cells.csv", c("ID,x1,y1,x2,y2,x3,y3", "a,0,0,3,0,0,4", "b,0,0,,,0,4", "c,1,1,4,1,1,NA")),
         FALSE, rbind(c(2L, 2L), c(3L, 3L))),
    list(put(dir, "code.kmx", c("1 3 6 1 -9", "0 0 -9 0 0 4", "0 0 3 0 0 4", "1 1 4 1 1 5")),
         FALSE, rbind(c(2L, 1L))),
    list(put(dir, "negative.lmk", triangles_lmk), TRUE, rbind(c(2L, 2L))),
    list(put(dir, "status.mrk.json", c('{"markups": [{"controlPoints": [{"position": [1, 2, 3]},',
                                       '{"positionStatus": "missing"}, {"position": [1, 2, 4]}]}]}')),
         FALSE, rbind(c(2L, 1L))))
  for (case in cases) {
    A <- read_landmarks(case[[1]], negative_missing = case[[2]])
    absent <- apply(is.na(A), c(1, 3), any)
    expect_identical(which(absent, arr.ind = TRUE, useNames = FALSE), case[[3]], info = case[[1]])
    # Missing in every coordinate, and nothing else missing.
    expect_identical(sum(is.na(A)), nrow(case[[3]]) * dim(A)[2], info = case[[1]])
    expect_false(any(is.nan(A)), info = case[[1]])
  }
  # A negative coordinate is a coordinate unless asked otherwise.
  expect_identical(read_landmarks(file.path(dir, "negative.lmk"))[2, , "b"], c(x = 3.5, y = -1))
})

test_that("read_landmarks() refuses bad arguments and files with errors that name it", {
  dir <- new_folder()
  on.exit(unlink(dir, recursive = TRUE))
  wide <- put(dir, "wide.csv", c("ID,x1,y1,x2,y2,x3,y3", "a,0,0,3,0,0,4"))
  four <- put(dir, "four.csv", c("ID,x1,y1,x2,y2,x3,y3,x4,y4", "d,0,0,3,0,0,4,1,1"))
  dat <- put(dir, "triangles.dat", triangles_lmk)
  empty <- file.path(dir, "empty")
  dir.create(empty)
  blank <- put(dir, "blank.lmk", c("", "  "))
  cases <- list(
    list(quote(read_landmarks(character())), "paths must name one or more files or folders, not character(0)"),
    list(quote(read_landmarks(c(wide, NA))), "paths must name one or more files or folders, not a character vector"),
    list(quote(read_landmarks(wide, format = "excel")),
         'format must be one of "auto", "landmark", "matrix", "table", "morphologika", "slicer", not "excel"'),
    list(quote(read_landmarks(wide, dimension = 4)), "dimension must be NULL, 2 or 3, not 4"),
    list(quote(read_landmarks(wide, negative_missing = NA)), "negative_missing must be TRUE or FALSE, not NA"),
    list(quote(read_landmarks(dat)), "Unknown file extension: .DAT"),
    list(quote(read_landmarks(dat)), "reads as the landmark form"),
    list(quote(read_landmarks(c(wide, four))), "4 2D landmarks, but the files before hold 3 2D landmarks"),
    list(quote(read_landmarks(file.path(dir, "none.csv"))), "none.csv"),
    list(quote(read_landmarks(empty)), "the folder holds no data file"),
    list(quote(read_landmarks(c(blank, blank))), paste0(blank, ", ", blank, ": no specimens")))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(e, "ovalis_error")
    expect_match(conditionMessage(e), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    expect_identical(conditionCall(e)[[1]], quote(read_landmarks), info = deparse(case[[1]]))
  }
})
