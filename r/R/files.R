# Landmark files of every form, and samples of several files, read by the
# core; landmark (.lmk) and matrix (.kmx) files written by it.

read_landmarks <- function(paths, format = c("auto", "landmark", "matrix", "table", "morphologika", "slicer"),
                           dimension = NULL, negative_missing = FALSE) {
  call <- sys.call()
  if (!is.character(paths) || length(paths) < 1 || anyNA(paths) || !all(nzchar(paths)))
    refuse(call, "paths must name one or more files or folders, not %s", shown(paths))
  format <- choice(format, "format", call)
  if (!is.null(dimension) &&
      !(is.numeric(dimension) && length(dimension) == 1 && isTRUE(dimension %in% 2:3)))
    refuse(call, "dimension must be NULL, 2 or 3, not %s", shown(dimension))
  if (!isTRUE(negative_missing) && !isFALSE(negative_missing))
    refuse(call, "negative_missing must be TRUE or FALSE, not %s", shown(negative_missing))
  r <- .Call(C_ovalis_read_sample, enc2native(path.expand(paths)), if (format == "auto") "" else format,
             if (is.null(dimension)) 0L else as.integer(dimension), negative_missing)
  if (inherits(r, "ovalis_failure") && nzchar(r$file))
    r$message <- explained(r$message, r$line, r$file)
  r <- core_result(call, r)
  if (r$dims[3] == 0) refuse(call, "%s: no specimens", paste(paths, collapse = ", "))
  A <- landmark_array(r, paths)
  if (length(r$notes)) attr(A, "notes") <- r$notes
  A
}

read_lmk <- function(file, decimal = c(".", ",")) {
  call <- sys.call()
  decimal <- choice(decimal, "decimal", call)
  read_file(file, "lmk", decimal, call)
}

read_kmx <- function(file, decimal = c(".", ",")) {
  call <- sys.call()
  decimal <- choice(decimal, "decimal", call)
  read_file(file, "kmx", decimal, call)
}

write_lmk <- function(x, file, decimal = c(".", ",")) {
  call <- sys.call()
  decimal <- choice(decimal, "decimal", call)
  write_landmarks(x, file, "lmk", decimal, call)
}

write_kmx <- function(x, file, decimal = c(".", ",")) {
  call <- sys.call()
  decimal <- choice(decimal, "decimal", call)
  write_landmarks(x, file, "kmx", decimal, call)
}

read_file <- function(file, form, decimal, call) {
  check_file_name(file, call)
  r <- .Call(C_ovalis_read, enc2native(path.expand(file)), form, decimal)
  if (inherits(r, "ovalis_failure")) r$message <- explained(r$message, r$line, file)
  r <- core_result(call, r)
  if (r$dims[3] == 0) refuse(call, "%s: no specimens", file)
  landmark_array(r, file)
}

# The array of what the glue read, with the fields the files set.
landmark_array <- function(r, file) {
  # The landmark format keeps a blank after a one-word value; R names go
  # without it.
  trim <- function(x) gsub("^ +| +$", "", x)
  ids <- trim(r$ids)
  A <- array(r$coords, r$dims,
             dimnames = list(NULL, c("x", "y", "z")[seq_len(r$dims[2])],
                             if (length(ids)) ids))
  if (!is.null(r$scale)) attr(A, "scale") <- r$scale
  for (field in c("comment", "variables", "image"))
    if (!is.null(r[[field]])) attr(A, field) <- trim(r[[field]])
  attr(A, "file") <- file
  A
}

write_landmarks <- function(x, file, form, decimal, call) {
  check_file_name(file, call)
  if (!grepl(paste0("\\.", form, "$"), file, ignore.case = TRUE))
    refuse(call, "file must end in .%s: %s", form, file)
  scalings <- c(cos = 0L, unit = 1L)
  projections <- c(orthogonal = 0L, stereographic = 1L, none = 2L)
  if (is.matrix(x)) {
    # One configuration: written as the desktop program saves a consensus.
    if (!is.numeric(x) || !(ncol(x) %in% 2:3))
      refuse(call, "x must be a numeric p x k matrix (k = 2 or 3) or a p x k x n array, not %s",
             describe(x))
    check_finite(x, "x", call)
    A <- array(x, c(dim(x), 1L))
    kind <- c(2L, 0L, 0L)
  } else {
    check_landmarks(x, "x", call)
    A <- x
    scaling <- attr(x, "scaling")
    projection <- attr(x, "projection")
    aligned <- length(scaling) == 1 && length(projection) == 1 &&
      isTRUE(scaling %in% names(scalings)) && isTRUE(projection %in% names(projections))
    kind <- if (aligned) c(1L, scalings[[scaling]], projections[[projection]])
            else c(0L, 0L, 0L)
  }
  if (dim(A)[1] < 1 || dim(A)[3] < 1)
    refuse(call, "x holds no landmarks or no specimens, which a file cannot hold")
  core_result(call, .Call(C_ovalis_write, as_coordinates(A), dim(A),
                          specimen_fields(A, specimen_ids(A), call),
                          enc2native(path.expand(file)), kind, decimal))
  invisible(x)
}

# A reader's message, with a line after it where its text misleads: a number
# beyond the range of doubles is no bad decimal character, and a specimen
# that the end of the file cuts short has no coordinates to show.
explained <- function(message, line, file) {
  number <- regmatches(message, regexec("'([^']*)' is not a valid floating point value", message))[[1]]
  if (length(number) == 2 && is.infinite(suppressWarnings(as.numeric(number[2]))))
    return(sprintf("%s\n'%s' is beyond the range of doubles (about 1.8e308 at most)", message, number[2]))
  if (grepl("Error in reading coordinates: *$", message) && line > 0) {
    lines <- length(readLines(file, warn = FALSE))
    if (line > lines)
      return(sprintf("%s\nthe file ends at line %d, before the last specimen's landmarks are complete",
                     message, lines))
  }
  message
}

check_file_name <- function(file, call) {
  if (!is.character(file) || length(file) != 1 || is.na(file) || !nzchar(file))
    refuse(call, "file must be one file name")
}
