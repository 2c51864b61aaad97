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
  rg <- object$regression
  st <- object$statistics
  overall <- data.frame(
    specimens = object$n, pairs = nobs(object), landmarks = object$landmarks,
    dimensions = object$dimensions, scaling = object$scaling, projection = object$projection,
    reference = object$reference, iterations = object$iterations,
    slope = rg["pairs", "slope"], uncentered_correlation = rg["pairs", "uncentered_correlation"],
    rms_error = rg["pairs", "rms_error"], pearson_r_squared = rg["pairs", "pearson_r_squared"],
    max_procrustes = st["max", "procrustes"], mean_procrustes = st["mean", "procrustes"],
    stringsAsFactors = FALSE)
  structure(list(
    headline = headline(object), overall = overall, statistics = object$statistics,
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

# The regression through the origin of tangent on Procrustes distance has
# one coefficient, its slope; its observations are the pairs (or the
# specimens, for the distances to the reference).
coef.ovalis <- function(object, which = c("pairs", "to_reference"), ...) {
  which <- choice(which, "which", sys.call())
  c(procrustes = object$regression[which, "slope"])
}

nobs.ovalis <- function(object, which = c("pairs", "to_reference"), ...) {
  which <- choice(which, "which", sys.call())
  if (which == "pairs") object$n * (object$n - 1) / 2 else object$n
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
  # An uncentered r that shows as 1 tells nothing: how far from 1 it is.
  r <- rg[, "uncentered_correlation"]
  if (any(f(r, 0) == f(1, 0)))
    cat(sprintf("  1 - uncentered r: %s\n",
                paste(labels[rownames(rg)], formatC(1 - r, format = "g", digits = 3), collapse = "; ")))
}

format_numbers <- function(frame, digits) {
  real <- vapply(frame, is.double, logical(1))
  frame[real] <- lapply(frame[real], formatC, format = "f", digits = digits)
  frame
}

plot.ovalis <- function(x, which = c("distances", "residuals"), to_reference = FALSE,
                        equal_scales = TRUE, xlab = "Procrustes distance (radians)",
                        ylab = NULL, main = NULL, ...) {
  call <- sys.call()
  which <- choice(which, "which", call)
  residuals <- which == "residuals"
  target <- if (x$reference == "given") "reference" else "consensus"
  if (to_reference) {
    d <- x$to_reference[c("procrustes", "tangent")]
  } else if (!is.null(x$procrustes)) {
    # The "dist" objects themselves: their numbers go to the core uncopied.
    d <- list(procrustes = x$procrustes, tangent = x$tangent)
  } else if (residuals) {
    refuse(call, paste0("the residuals of the pairs need their distances, which this result ",
                        "was computed without: ovalis(A, distances = TRUE) keeps them"))
  } else {
    d <- NULL # the raster the compute marked
  }
  slope <- x$regression[if (to_reference) "to_reference" else "pairs", "slope"]
  if (is.null(main))
    main <- sprintf("%s %s", if (residuals) "Residuals of the distances" else "Distances",
                    if (to_reference) paste("to the", target) else "between pairs")
  if (is.null(ylab))
    ylab <- if (residuals) "Tangent - Procrustes distance" else "Tangent distance"

  # The plot's region: square, both axes from 0 to the larger distance, for
  # the distances on equal scales; each axis its own range otherwise.
  if (residuals) {
    y <- d$tangent - d$procrustes
    limits <- list(xlim = c(0, max(d$procrustes)), ylim = range(y, 0), xaxs = "i")
  } else if (equal_scales || is.null(d)) {
    upper <- if (is.null(d)) x$density$upper else rounded_up(max(d$procrustes, d$tangent))
    limits <- list(xlim = c(0, upper), ylim = c(0, upper), asp = 1, xaxs = "i", yaxs = "i")
    old <- par(pty = "s")
    on.exit(par(old))
  } else {
    y <- d$tangent
    limits <- list(xlim = range(d$procrustes), ylim = range(y))
  }
  if (!residuals && !is.null(d)) y <- d$tangent
  do.call(plot, c(list(NA, type = "n", xlab = xlab, ylab = ylab, main = main), limits,
                  list(...)))

  # The lines beneath the dots, visible where no dot covers them.
  if (residuals) {
    abline(h = 0, col = "blue")
    abline(0, slope - 1, col = "red")
  } else {
    abline(0, 1, col = "blue")
    abline(0, slope, col = "red")
  }

  # The dots: the core's counts of the dots on each cell of a raster of two
  # device pixels a cell (coarser for few dots, so that each shows), in the
  # density colours of the other programs' plots.
  usr <- par("usr")
  if (is.null(d)) {
    counts <- x$density$counts
  } else {
    pixels <- par("pin") * dev.size("px") / dev.size("in") / 2
    cells <- pmax(2L, pmin(ceiling(pixels), max(48L, ceiling(4 * sqrt(length(y)))), 4096L))
    counts <- pixel_counts(d$procrustes, y, usr, cells, call)
  }
  draw_counts(counts, usr, call)
  box()
  # Above Y = X few pairs lie; below the residuals' zero line, at the small
  # distances, none.
  key <- legend(if (residuals) "bottomleft" else "topleft",
                c("Y = X", sprintf("Regression, slope %.4f", slope)),
                col = c("blue", "red"), lty = 1, bty = "n", inset = 0.01)
  draw_key(key$rect, max(counts), if (to_reference) "specimens per pixel" else "pairs per pixel",
           residuals, call)
  invisible(list(counts = counts, x = usr[1:2], y = usr[3:4]))
}

# x > 0 rounded up to two significant digits: the end of the axes, as the
# raster of a compute without the distances ends.
rounded_up <- function(x) {
  if (!(x > 0 && is.finite(x))) return(1)
  unit <- 10^(floor(log10(x)) - 1)
  ceiling(x / unit) * unit
}

# The dots of each cell of a raster of cells[1] x cells[2] over the plot's
# region usr, marked by the core; its first row is the top one.
pixel_counts <- function(x, y, usr, cells, call) {
  doubles <- function(v) if (is.double(v)) v else as.double(v)
  core_result(call, .Call(C_ovalis_pixel_counts, doubles(x), doubles(y), as.double(usr),
                          as.integer(cells)))
}

density_colors <- function(counts, most, call) {
  core_result(call, .Call(C_ovalis_density_colors, as.double(counts), as.double(most)))
}

# The counts as a raster, each cell centred on its value, in the colours the
# fullest cell scales.
draw_counts <- function(counts, usr, call) {
  most <- max(counts)
  if (most < 1) return(invisible())
  colors <- matrix(density_colors(counts, most, call), nrow(counts))
  half_x <- (usr[2] - usr[1]) / (ncol(counts) - 1) / 2
  half_y <- (usr[4] - usr[3]) / (nrow(counts) - 1) / 2
  rasterImage(as.raster(colors), usr[1] - half_x, usr[3] - half_y, usr[2] + half_x,
              usr[4] + half_y, interpolate = FALSE)
}

# The colour key under the legend: the colours from one dot a pixel to the
# fullest pixel's count, on the dots' logarithmic scale.
draw_key <- function(rect, most, title, above, call) {
  if (most < 1) return(invisible())
  line <- strheight("M") * 1.5
  left <- rect$left + strwidth("M")
  width <- max(strwidth(title), rect$w / 2)
  top <- if (above) rect$top + 3 * line else rect$top - rect$h
  text(left, top - line / 2, title, adj = c(0, 0.5))
  steps <- unique(round(exp(seq(0, log(most), length.out = 64))))
  bar <- density_colors(steps, most, call)
  rasterImage(as.raster(matrix(bar, 1)), left, top - 1.6 * line, left + width, top - line,
              interpolate = FALSE)
  text(left, top - 2.2 * line, "1", adj = c(0, 0.5))
  if (most > 1) text(left + width, top - 2.2 * line, format(most), adj = c(1, 0.5))
}

as.data.frame.ovalis <- function(x, row.names = NULL, optional = FALSE, ...) {
  if (is.null(x$procrustes))
    refuse(sys.call(), paste0("the pairs' distances are not in this result, computed without ",
                              "them: ovalis(A, distances = TRUE) keeps them"))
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

# The result of ovalis(A, groups = f): one line a group.
print.ovalis_groups <- function(x, digits = 6, ...) {
  s <- x$summary
  cat(sprintf("Ovalis: %d groups, each on its own superimposition\n\n", nrow(s)))
  columns <- c("group", "specimens", "slope", "uncentered_correlation", "rms_error",
               "max_procrustes")
  shown <- format_numbers(s[columns], digits)
  names(shown) <- c("group", "specimens", "slope", "uncentered r", "root MS error",
                    "max Procrustes")
  print(shown, row.names = FALSE)
  cat("\nEach line: the regression of tangent on Procrustes distance of the group's",
      "\npairs; $groups holds each group's whole result.\n")
  invisible(x)
}
