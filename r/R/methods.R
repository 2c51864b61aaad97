# Methods for the result of ovalis(): what it says, one row per pair, and the
# plot of tangent against Procrustes distance.

print.ovalis <- function(x, digits = 6, ...) {
  cat(headline(x), "\n\n", sep = "")
  print_tables(x, digits)
  cat("\nWhen slope and uncentered r are near 1 and the root MS error is small,",
      "tangent\ndistances stand in for Procrustes distances: shape variation is",
      "small enough\nfor linear statistics on tangent coordinates.\n")
  invisible(x)
}

summary.ovalis <- function(object, farthest = 5, ...) {
  ref <- object$to_reference
  order_by <- order(ref$procrustes, decreasing = TRUE)
  structure(list(
    headline = headline(object), statistics = object$statistics,
    regression = object$regression, reference = object$reference,
    farthest = ref[order_by[seq_len(min(farthest, nrow(ref)))], , drop = FALSE]),
    class = "summary.ovalis")
}

print.summary.ovalis <- function(x, digits = 6, ...) {
  cat(x$headline, "\n\n", sep = "")
  print_tables(x, digits)
  cat(sprintf("\nSpecimens farthest from the %s:\n",
              if (x$reference == "given") "reference" else "consensus"))
  farthest <- x$farthest
  rownames(farthest) <- NULL
  print(format_numbers(farthest, digits), row.names = FALSE)
  invisible(x)
}

headline <- function(x) {
  fit <- if (x$reference == "given") "fitted to the given reference"
         else sprintf("GLS superimposition in %d iteration%s", x$iterations,
                      if (x$iterations == 1) "" else "s")
  sprintf(paste0("Ovalis: %d %dD specimens of %d landmarks, %s\n",
                 "Scaling: %s; projection into the tangent space: %s"),
          x$n, x$dimensions, x$landmarks, fit,
          c(unit = "unit centroid size", cos = "cos(rho)")[[x$scaling]], x$projection)
}

# The statistics and the regressions, in columns that fit 80 characters.
print_tables <- function(x, digits) {
  f <- function(v, width) formatC(v, format = "f", digits = digits, width = width)
  target <- if (x$reference == "given") "reference" else "consensus"
  st <- x$statistics
  cat(sprintf("%-10s%24s%30s\n", "Distances", "pairs", paste("to the", target)))
  cat(sprintf("%-10s%12s%12s%18s%12s\n", "", "Procrustes", "tangent", "Procrustes", "tangent"))
  for (row in c("min", "max", "mean"))
    cat(sprintf("  %-8s%s%s%s%s\n", row, f(st[row, 1], 12), f(st[row, 2], 12),
                f(st[row, 3], 18), f(st[row, 4], 12)))
  cat(sprintf("Procrustes distances in radians; the largest possible is %s.\n",
              f(st["largest_possible", 1], 0)))

  rg <- x$regression
  cat("\nRegression of tangent on Procrustes distance through the origin:\n")
  cat(sprintf("%-16s%10s%15s%15s%13s\n", "", "slope", "uncentered r", "root MS error", "Pearson r^2"))
  labels <- c(pairs = "pairs", to_reference = paste("to", target))
  for (row in rownames(rg))
    cat(sprintf("  %-14s%s%s%s%s\n", labels[[row]], f(rg[row, 1], 10), f(rg[row, 2], 15),
                f(rg[row, 3], 15), f(rg[row, 4], 13)))
}

format_numbers <- function(frame, digits) {
  real <- vapply(frame, is.double, logical(1))
  frame[real] <- lapply(frame[real], formatC, format = "f", digits = digits)
  frame
}

plot.ovalis <- function(x, to_reference = FALSE, equal_scales = TRUE,
                        xlab = "Procrustes distance (radians)",
                        ylab = "Tangent distance", main = NULL, ...) {
  if (to_reference) {
    d <- x$to_reference[c("procrustes", "tangent")]
    slope <- x$regression["to_reference", "slope"]
  } else {
    d <- data.frame(procrustes = as.vector(x$procrustes), tangent = as.vector(x$tangent))
    slope <- x$regression["pairs", "slope"]
  }
  if (is.null(main))
    main <- if (to_reference) "Distances to the reference" else "Distances between pairs"
  largest <- max(d$procrustes, d$tangent)
  limits <- if (equal_scales) list(xlim = c(0, largest), ylim = c(0, largest))
            else list()
  # Many pairs: small dots, so that the lines stay visible.
  pch <- if (nrow(d) > 5000) "." else 20
  do.call(plot, c(list(d$procrustes, d$tangent, xlab = xlab, ylab = ylab,
                       main = main, pch = pch), limits, list(...)))
  abline(0, 1, col = "blue")
  abline(0, slope, col = "red")
  legend("topleft", c("Y = X", sprintf("regression, slope %.4f", slope)),
         col = c("blue", "red"), lty = 1, bty = "n")
  invisible(d)
}

as.data.frame.ovalis <- function(x, row.names = NULL, optional = FALSE, ...) {
  n <- x$n
  # The pairs in the order of the "dist" objects: i < j, j fastest.
  i <- rep.int(seq_len(n - 1), (n - 1):1)
  j <- sequence((n - 1):1, from = 2:n)
  ids <- attr(x$procrustes, "Labels")
  id <- function(k) if (is.null(ids)) rep(NA_character_, length(k)) else ids[k]
  data.frame(i = i, j = j, id_i = id(i), id_j = id(j),
             procrustes = as.vector(x$procrustes), tangent = as.vector(x$tangent),
             row.names = row.names, stringsAsFactors = FALSE)
}
