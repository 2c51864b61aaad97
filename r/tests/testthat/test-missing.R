# Arrays with missing landmarks (NA): refused by default, or their landmarks
# or specimens dropped, each policy giving what dropping them by hand gives.

# The results that depend on the data alone (not on how the call names it).
results <- function(fit)
  fit[c("aligned", "consensus", "centroid_size", "procrustes", "tangent", "to_reference",
        "statistics", "regression", "iterations", "n", "landmarks")]

test_that("each policy gives what dropping the landmarks or specimens by hand gives", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  holed <- wings
  holed[2, , 3] <- NA
  holed[5, 1, 7] <- NA
  holed[5, , 9] <- NA
  cases <- list(
    list("drop-landmarks", wings[-c(2, 5), , ],
         "Missing landmarks: dropped 2 landmarks (2, 5), missing in 3 specimens; 10 landmarks kept"),
    list("drop-specimens", wings[, , -c(3, 7, 9)],
         "Missing landmarks: dropped 3 specimens (ID=wing03, ID=wing07, ID=wing09); 27 specimens kept"))
  for (case in cases) {
    expect_message(fit <- ovalis(holed, missing = case[[1]], threads = 2), case[[3]], fixed = TRUE)
    by_hand <- ovalis(case[[2]], threads = 2)
    expect_identical(results(fit), results(by_hand), info = case[[1]])
  }
  # Data without missing landmarks are not touched by a policy.
  expect_silent(fit <- ovalis(wings, missing = "drop-specimens", threads = 2))
  expect_identical(results(fit), results(ovalis(wings, threads = 2)))
})

test_that("groups follow the specimens that a policy drops", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  f <- rep(c("left", "right"), 15)
  holed <- wings
  holed[4, 2, 2] <- NA
  expect_message(fit <- ovalis(holed, groups = f, missing = "drop-specimens", threads = 2),
                 "dropped 1 specimens (ID=wing02)", fixed = TRUE)
  by_hand <- ovalis(wings[, , -2], groups = f[-2], threads = 2)
  for (level in c("left", "right"))
    expect_identical(results(fit$groups[[level]]), results(by_hand$groups[[level]]), info = level)
  expect_identical(fit$groups$right$n, 14L)
})

test_that("a sample read with missing landmarks goes on with a policy", {
  dir <- tempfile("missing")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  rows <- c("a,0,0,3,0,0,4,1,1", "b,0,0,,,0,4,2,2", "c,1,1,4,1,1,5,3,3", "d,2,2,5,1,1,6,1,1",
            "e,0,1,3,1,0,5,1,2")
  table <- file.path(dir, "holed.csv")
  writeLines(c("ID,x1,y1,x2,y2,x3,y3,x4,y4", rows), table)
  complete <- file.path(dir, "complete.csv")
  writeLines(c("ID,x1,y1,x2,y2,x3,y3,x4,y4", rows[-2]), complete)
  A <- read_landmarks(table)
  expect_error(ovalis(A), paste0("A holds missing landmarks (NA): the first is landmark 2 of specimen 2 (ID=b); ",
                                 "the policies for missing landmarks are missing = \"refuse\", \"drop-landmarks\" ",
                                 "and \"drop-specimens\""), fixed = TRUE, class = "ovalis_error")
  expect_message(fit <- ovalis(A, missing = "drop-specimens", threads = 2), "dropped 1 specimens (ID=b)",
                 fixed = TRUE)
  expect_identical(results(fit), results(ovalis(read_landmarks(complete), threads = 2)))
})

test_that("what no policy can save is refused by ovalis()", {
  wings <- read_lmk(extdata("wings-small-variation.lmk"))
  most_holed <- wings
  most_holed[1:10, 1, 1] <- NA
  few_whole <- wings
  few_whole[1, 1, 3:30] <- NA
  unnamed <- unname(wings)
  unnamed[3, 2, 4] <- NA
  cases <- list(
    list(quote(ovalis(most_holed, missing = "drop-landmarks")),
         "only 2 landmarks are present in every specimen: at least 3 are needed"),
    list(quote(ovalis(few_whole, missing = "drop-specimens")),
         "only 2 specimens have every landmark: at least 3 are needed"),
    list(quote(ovalis(unnamed)), "the first is landmark 3 of specimen 4; the policies"),
    list(quote(ovalis(wings, missing = "estimate")),
         'missing must be one of "refuse", "drop-landmarks", "drop-specimens", not "estimate"'))
  for (case in cases) {
    e <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(e, "ovalis_error")
    expect_match(conditionMessage(e), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    expect_identical(conditionCall(e)[[1]], quote(ovalis), info = deparse(case[[1]]))
  }
})
