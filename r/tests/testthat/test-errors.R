# Arrays an R user may hand over by mistake, and the core's own errors: R
# errors with clear messages, never a crash.

test_that("bad arrays are refused before the core is called", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  with_na <- wings
  with_na[2, 1, 3] <- NA
  with_inf <- wings
  with_inf[5, 2, 7] <- -Inf
  apes_like <- list(x = wings, group = factor(rep(c("a", "b"), 15)))
  shape <- "a numeric p x k x n array of landmarks (p landmarks, k = 2 or 3 coordinates, n specimens)"
  cases <- list(
    list(quote(ovalis(letters)), paste0("A must be ", shape, ", not a character vector")),
    list(quote(ovalis(array("1", c(3, 2, 3)))), paste0("A must be ", shape, ", not a 3 x 2 x 3 array of character")),
    list(quote(ovalis(array(TRUE, c(3, 2, 3)))), paste0("A must be ", shape, ", not a 3 x 2 x 3 array of logical")),
    list(quote(ovalis(wings[, , 1])), paste0("A must be ", shape, ", not a 12 x 2 matrix")),
    list(quote(ovalis(data.frame(x = 1:3))), paste0("A must be ", shape, ", not a 3 x 1 data.frame")),
    list(quote(ovalis(NULL)), paste0("A must be ", shape, ", not a NULL vector")),
    list(quote(ovalis(apes_like)), "A must be a landmark array, not a list: pass its array, apes_like$x"),
    list(quote(ovalis(list(1, 2))), paste0("A must be ", shape, ", not a list vector")),
    list(quote(ovalis(array(0, c(5, 4, 6)))), "A must hold 2 or 3 coordinates per landmark (dim(A)[2]), not 4"),
    list(quote(ovalis(with_na)), "A holds missing landmarks (NA): the first is landmark 2 of specimen 3 (ID=wing03)"),
    list(quote(ovalis(with_inf)), "A holds infinite coordinates (1), the first at landmark 5, coordinate 2 of specimen 7"),
    list(quote(ovalis(wings[, , 1:2])), "A must hold at least three specimens, not 2"),
    list(quote(ovalis(wings[1:2, , ])), "A must hold at least three landmarks, not 2"),
    list(quote(ovalis(wings, threads = -1)), "threads must be a whole number from 0 (one per core) to 1024"),
    list(quote(ovalis(wings, threads = 1.5)), "threads must be a whole number from 0 (one per core) to 1024"),
    list(quote(ovalis(wings, threads = NA)), "threads must be a whole number from 0 (one per core) to 1024"),
    list(quote(ovalis(wings, scaling = "none")), 'scaling must be one of "unit", "cos", not "none"'),
    list(quote(ovalis(wings, scaling = c("cos", "unit"))),
         'scaling must be one of "unit", "cos", not a character vector'),
    list(quote(ovalis(wings, projection = 2)),
         'projection must be one of "orthogonal", "stereographic", "none", not 2'),
    list(quote(ovalis(wings, distances = NA)), "distances must be TRUE or FALSE, not NA"),
    list(quote(ovalis(wings, distances = "no")), 'distances must be TRUE or FALSE, not "no"'),
    list(quote(read_lmk("w.lmk", decimal = ";")), 'decimal must be one of ".", ",", not ";"'),
    list(quote(plot(ovalis(wings), which = "tangent")),
         'which must be one of "distances", "residuals", not "tangent"'),
    list(quote(ovalis(wings, reference = "wing.lmk")),
         "reference must be a numeric p x k matrix (k = 2 or 3) or a p x k x n array, not a character vector"),
    list(quote(ovalis(wings, reference = with_na[, , 3])),
         "reference holds missing or infinite coordinates (1), the first at landmark 2, coordinate 1")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "ovalis_error",
                 info = deparse(case[[1]]))
  }
  # The error names the call it stopped.
  e <- tryCatch(ovalis(wings, threads = -1), error = identity)
  expect_identical(deparse(conditionCall(e)), "ovalis(wings, threads = -1)")
  e <- tryCatch(ovalis(wings, scaling = "none"), error = identity)
  expect_identical(deparse(conditionCall(e)), "ovalis(wings, scaling = \"none\")")
  e <- tryCatch(write_kmx(wings, "w.lmk"), error = identity)
  expect_identical(deparse(conditionCall(e)), "write_kmx(wings, \"w.lmk\")")
})

test_that("IDs that name more than one specimen give a warning", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  dimnames(wings)[[3]][c(2, 5, 9)] <- c("wing01", "wing04", "wing01")
  expect_warning(fit <- ovalis(wings),
                 "IDs that name more than one specimen (2): wing01, wing04; the results' names do not tell those specimens apart",
                 fixed = TRUE)
  expect_identical(fit$n, 30L)
  expect_silent(ovalis(read_lmk(extdata("wings-small-variation.lmk"))))
})

test_that("the core's errors become R errors with their message and place", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))

  # A reference of another shape: the workspace's own message.
  expect_error(ovalis(wings, reference = wings[1:10, , 1]),
               "The reference has 10 2D landmarks, the data have 12 2D landmarks.", fixed = TRUE)

  # A specimen whose landmarks all coincide stops the superimposition,
  # which names it, in the file it came from.
  flat <- wings
  flat[, , 4] <- 7
  e <- tryCatch(ovalis(flat), error = identity)
  expect_s3_class(e, "ovalis_error")
  expect_identical(e$specimen, 4L)
  expect_identical(e$id, "wing04")
  expect_identical(e$file, attr(wings, "file"))
  expect_match(conditionMessage(e), paste0(attr(wings, "file"), ": specimen 4 (ID=wing04): "), fixed = TRUE)
  expect_match(conditionMessage(e), "Invalid floating point operation\nits landmarks all coincide: its centroid size is 0$")
  expect_identical(deparse(conditionCall(e)), "ovalis(flat)")

  # Specimens all of one shape: the program's message, led by the data's
  # name and followed by the cause.
  same <- array(rep(as.vector(wings[, , 1]), 3), c(dim(wings)[1:2], 3))
  e <- tryCatch(ovalis(same), error = identity)
  expect_s3_class(e, "ovalis_error")
  expect_identical(conditionMessage(e), "same: Invalid floating point operation\nall specimens have the same shape")

  # Without a file, the expression names the data.
  plain <- array(as.vector(flat), dim(flat))
  e <- tryCatch(ovalis(plain), error = identity)
  expect_match(conditionMessage(e), "^plain: specimen 4 \\(ID=\\): ")
})

test_that("reading errors name the file and the line", {
  file <- tempfile(fileext = ".lmk")
  on.exit(unlink(file))
  writeLines(c("LM=3", "1 2", "3 x", "5 6"), file)
  e <- tryCatch(read_lmk(file), error = identity)
  expect_s3_class(e, "ovalis_error")
  expect_identical(conditionMessage(e),
                   paste0(file, ":3: 'x' is not a valid floating point value\nBad decimal character in coordinates?"))
  expect_identical(e$line, 3)
  expect_identical(e$file, file)

  writeLines(c("1 2 6 0", "1 2 3 4 5 6"), file)
  expect_error(read_kmx(file), paste0(file, ":2: End of file reading row 2."), fixed = TRUE)
  expect_error(read_lmk(file), paste0(file, ":1: Invalid format: a lmk file must begin with LM= or LM3="),
               fixed = TRUE)
  expect_error(read_lmk(tempfile()), class = "ovalis_error")
  expect_error(read_lmk(c("a", "b")), "file must be one file name", fixed = TRUE)
})

test_that("where a reader's message misleads, a line after it says what was found", {
  file <- tempfile(fileext = ".lmk")
  on.exit(unlink(file))
  # lines of the file, the message (after the file's name)
  cases <- list(
    list(c("LM=3", "1 2", "3 1e999", "5 6"),
         ":3: '1e999' is not a valid floating point value\nBad decimal character in coordinates?\n'1e999' is beyond the range of doubles (about 1.8e308 at most)"),
    list(c("LM=3", "1 2", "3 -4e400", "5 6"),
         ":3: '-4e400' is not a valid floating point value\nBad decimal character in coordinates?\n'-4e400' is beyond the range of doubles (about 1.8e308 at most)"),
    list(c("LM=3", "1 2", "3,5 4", "5 6"),
         ":3: '3,5' is not a valid floating point value\nBad decimal character in coordinates?"),
    list(c("LM=3", "1 2", "3 4"),
         ":4: Error in reading coordinates: \nthe file ends at line 3, before the last specimen's landmarks are complete"),
    list(c("LM=3", "1 2", "3 4", "5 6", "ID=a", "LM=3", "1 2"),
         ":8: Error in reading coordinates: \nthe file ends at line 7, before the last specimen's landmarks are complete"))
  for (case in cases) {
    writeLines(case[[1]], file)
    e <- tryCatch(read_lmk(file), error = identity)
    expect_s3_class(e, "ovalis_error")
    expect_identical(conditionMessage(e), paste0(file, case[[2]]), info = case[[2]])
  }
})

test_that("a line the reader skips with a message gives a warning", {
  file <- tempfile(fileext = ".lmk")
  on.exit(unlink(file))
  writeLines(c("LM=3", "1 2", "3 4", "5 7", "ID=a", "no equals sign here", "LM=3", "1 2", "3 4", "5 6"), file)
  expect_warning(A <- read_lmk(file), paste0(file, ":6: Error in input file, \"=\" not found"), fixed = TRUE)
  expect_identical(dim(A), c(3L, 2L, 2L))
  expect_identical(A[, , 2], cbind(x = c(1, 3, 5), y = c(2, 4, 6)))
})

test_that("writing refuses what it cannot write and leaves R running", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  expect_error(write_lmk(wings, tempfile(fileext = ".kmx")), "file must end in .lmk", fixed = TRUE)
  expect_error(write_kmx(wings, tempfile(fileext = ".txt")), "file must end in .kmx", fixed = TRUE)
  expect_error(write_lmk(wings, file.path(tempfile(), "no", "such.lmk")), class = "ovalis_error")
  expect_error(write_lmk(wings[, , 1] > 0, tempfile(fileext = ".lmk")), "x must be a numeric p x k matrix")
  expect_error(write_lmk(wings[0, , ], tempfile(fileext = ".lmk")), "x holds no landmarks or no specimens")
  expect_error(write_kmx(matrix(0, 0, 2), tempfile(fileext = ".kmx")), "x holds no landmarks or no specimens")
  # A reference without landmarks is refused by the workspace, as a file of one would be.
  expect_error(ovalis(wings, reference = matrix(0, 0, 2)),
               "The reference has 0 2D landmarks, the data have 12 2D landmarks.", fixed = TRUE)
})

test_that("Ctrl+C stops a long compute with R's interrupt, with or without the distances", {
  skip_on_os("windows")
  # In a new R process, a SIGINT a second after a compute of 2500 3D
  # specimens (about four seconds of work on one thread) has begun.
  for (distances in c("TRUE", "FALSE")) {
    out <- run_r(c(
      "library(ovalis)",
      "set.seed(1)",
      "A <- array(rnorm(20 * 3 * 2500), c(20, 3, 2500))",
      "pid <- Sys.getpid()",
      "system(sprintf('(sleep 1; kill -INT %d) >/dev/null 2>&1 &', pid))",
      "start <- Sys.time()",
      sprintf(paste0("got <- tryCatch({ ovalis(A, threads = 1, distances = %s); 'finished' }, ",
                     "interrupt = function(i) 'interrupted')"), distances),
      "cat(got, as.numeric(Sys.time() - start, units = 'secs'), '\\n')",
      "x <- ovalis(A[, , 1:10])",
      "cat('still working', x$n, '\\n')"))
    expect_identical(out$status, 0L)
    expect_match(out$output, "^interrupted ", all = FALSE, info = distances)
    expect_match(out$output, "still working 10", all = FALSE, fixed = TRUE)
  }
})

test_that("a file-size limit fails the save with an error, not the R session", {
  skip_on_os("windows")
  out <- run_r(c(
    "library(ovalis)",
    "A <- array(rnorm(100 * 2 * 200), c(100, 2, 200))",
    "target <- tempfile(fileext = '.lmk')",
    "r <- tryCatch({ write_lmk(A, target); 'written' }, ovalis_error = function(e) conditionMessage(e))",
    "cat('result:', r, '\\n')",
    "cat('exists:', file.exists(target), '\\n')"),
    shell_prefix = "ulimit -f 64;")
  expect_identical(out$status, 0L)
  expect_match(out$output, "^result: ", all = FALSE)
  expect_false(any(grepl("result: written", out$output, fixed = TRUE)))
  expect_match(out$output, "exists: FALSE", all = FALSE, fixed = TRUE)
})
