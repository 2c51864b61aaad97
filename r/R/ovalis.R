# ovalis(): superimposition, pairwise Procrustes and tangent distances,
# statistics and regressions, computed by the core on a p x k x n array.

ovalis <- function(A, reference = NULL, scaling = c("unit", "cos"),
                   projection = c("orthogonal", "stereographic", "none"),
                   threads = NULL, distances = NULL, p = NULL, k = NULL, groups = NULL,
                   missing = c("refuse", "drop-landmarks", "drop-specimens")) {
  call <- sys.call()
  data_name <- source_name(A, substitute(A))
  # The data sets of the shapes package come as lists of the array ($x)
  # and its groups.
  if (is.list(A) && !is.data.frame(A) && is.array(A$x))
    refuse(call, "A must be a landmark array, not a list: pass its array, %s$x", data_name)
  if (!is.null(p) || !is.null(k)) A <- from_rows(A, p, k, call)
  missing <- choice(missing, "missing", call)
  handled <- without_missing(A, missing, call)
  # The groups of the specimens kept, when they give one per specimen given.
  if (!is.null(handled$kept) && length(groups) == dim(A)[3]) groups <- groups[handled$kept]
  A <- handled$A
  check_landmarks(A, "A", call)
  extents <- dim(A)
  if (extents[3] < 3)
    refuse(call, "A must hold at least three specimens, not %d", extents[3])
  if (extents[1] < 3)
    refuse(call, "A must hold at least three landmarks, not %d", extents[1])
  scaling <- choice(scaling, "scaling", call)
  projection <- choice(projection, "projection", call)
  threads <- thread_count(threads, call)
  if (!is.null(distances)) keeps_distances(distances, extents[3], call)

  reference_name <- ""
  if (!is.null(reference)) {
    reference_name <- source_name(reference, substitute(reference))
    reference <- first_configuration(reference, call)
  }
  matched <- match.call()
  fit <- function(A, name) {
    fit_specimens(A, name, reference, reference_name, scaling, projection, threads,
                  keeps_distances(distances, dim(A)[3], call), call, matched)
  }
  if (is.null(groups)) return(fit(A, data_name))

  # One comparison within each group, on its own superimposition.
  f <- group_factor(groups, extents[3], call)
  fits <- lapply(levels(f), function(level)
    fit(specimens_of(A, which(f == level)), sprintf("%s (group %s)", data_name, level)))
  names(fits) <- levels(f)
  overall <- do.call(rbind, lapply(fits, function(x) summary(x)$overall))
  structure(list(groups = fits,
                 summary = cbind(group = levels(f), overall, stringsAsFactors = FALSE),
                 call = matched),
            class = "ovalis_groups")
}

# The compute on the specimens of A, named by name in the report and errors.
fit_specimens <- function(A, name, reference, reference_name, scaling, projection, threads,
                          distances, call, matched) {
  extents <- dim(A)
  ids <- specimen_ids(A)
  duplicated_ids <- unique(ids[duplicated(ids)])
  if (length(duplicated_ids) > 0)
    warning(simpleWarning(sprintf(
      "IDs that name more than one specimen (%d): %s; the results' names do not tell those specimens apart",
      length(duplicated_ids), paste(head(duplicated_ids, 5), collapse = ", ")), call))
  fields <- specimen_fields(A, ids, call)
  options <- c(match(scaling, c("unit", "cos")) - 1L,
               match(projection, c("orthogonal", "stereographic", "none")) - 1L,
               threads, as.integer(distances), kDensityCells)
  # Memory that runs out while the distances are kept: the core's matrices
  # or R's "dist" objects.
  result <- tryCatch(
    .Call(C_ovalis_compute, as_coordinates(A), extents, fields, reference, options,
          enc2native(c(name, reference_name))),
    error = function(e) if (distances && is_out_of_memory(conditionMessage(e))) e else stop(e))
  if (inherits(result, "error") ||
      (distances && inherits(result, "ovalis_failure") && is_out_of_memory(result$message)))
    stop(ovalis_error(out_of_memory_message(extents[3]), call))
  result <- core_result(call, result)
  fit <- new_ovalis(result, A, ids, scaling, projection, !is.null(reference), matched)
  fit$threads <- threads
  fit
}

# The groups as a factor of one level a group, each of three specimens or more.
group_factor <- function(groups, n, call) {
  if (!is.atomic(groups) || length(groups) != n || anyNA(groups))
    refuse(call, "groups must give each of the %d specimens its group, without NA, not %s",
           n, describe(groups))
  f <- droplevels(as.factor(groups))
  sizes <- table(f)
  if (any(sizes < 3))
    refuse(call, "each group needs at least three specimens; %s",
           paste(sprintf("%s has %d", names(sizes)[sizes < 3], sizes[sizes < 3]), collapse = ", "))
  f
}

# The specimens keep of A (and its landmarks landmarks), with their
# per-specimen attributes.
specimens_of <- function(A, keep, landmarks = seq_len(dim(A)[1])) {
  B <- A[landmarks, , keep, drop = FALSE]
  for (field in c("scale", "comment", "variables", "image"))
    if (!is.null(attr(A, field))) attr(B, field) <- attr(A, field)[keep]
  B
}

# A with its missing landmarks (NA) handled as the policy says: refused at
# the first one, or every landmark missing in any specimen dropped, or every
# specimen that lacks one; a message says what was dropped. A list of the
# array and, when specimens were dropped, the indices of those kept.
without_missing <- function(A, missing, call) {
  if (!is.array(A) || !is.numeric(A) || length(dim(A)) != 3 || !(dim(A)[2] %in% 2:3) || !anyNA(A))
    return(list(A = A))
  # Landmark by specimen: whether any of its coordinates is missing.
  absent <- rowSums(is.na(aperm(A, c(1, 3, 2))), dims = 2) > 0
  ids <- specimen_ids(A)
  specimen_name <- function(s) if (is.null(ids)) as.character(s) else paste0("ID=", ids[s])
  listed <- function(x) paste(c(head(x, 20), if (length(x) > 20) "..."), collapse = ", ")
  if (missing == "refuse") {
    first <- which(absent, arr.ind = TRUE)[1, ]
    refuse(call, paste0("A holds missing landmarks (NA): the first is landmark %d of specimen %d%s; ",
                        "the policies for missing landmarks are missing = \"refuse\", \"drop-landmarks\" ",
                        "and \"drop-specimens\""),
           first[1], first[2], if (is.null(ids)) "" else sprintf(" (ID=%s)", ids[first[2]]))
  }
  if (missing == "drop-landmarks") {
    dropped <- which(rowSums(absent) > 0)
    kept <- setdiff(seq_len(dim(A)[1]), dropped)
    if (length(kept) < 3)
      refuse(call, "only %d landmarks are present in every specimen: at least 3 are needed", length(kept))
    message(sprintf("Missing landmarks: dropped %d landmarks (%s), missing in %d specimens; %d landmarks kept",
                    length(dropped), listed(dropped), sum(colSums(absent) > 0), length(kept)))
    return(list(A = specimens_of(A, seq_len(dim(A)[3]), kept)))
  }
  dropped <- which(colSums(absent) > 0)
  kept <- setdiff(seq_len(dim(A)[3]), dropped)
  if (length(kept) < 3)
    refuse(call, "only %d specimens have every landmark: at least 3 are needed", length(kept))
  message(sprintf("Missing landmarks: dropped %d specimens (%s); %d specimens kept",
                  length(dropped), listed(specimen_name(dropped)), length(kept)))
  list(A = specimens_of(A, kept), kept = kept)
}

# The cells a side of the density raster a compute without the distances
# keeps for plot().
kDensityCells <- 512L

# The share of the physical memory the two "dist" objects may take before
# ovalis() leaves them out by default.
kDistanceMemoryShare <- 0.25

# The object ovalis() returns, from the core's results.
new_ovalis <- function(result, A, ids, scaling, projection, given_reference, call) {
  extents <- dim(A)
  n <- extents[3]
  aligned <- array(result$aligned, extents, dimnames = dimnames(A))
  attr(aligned, "scaling") <- scaling
  attr(aligned, "projection") <- projection
  consensus <- matrix(result$consensus, extents[1], extents[2],
                      dimnames = dimnames(A)[1:2])

  # Objects of class "dist" labelled by the IDs, as the glue made them (NULL
  # without the distances).
  procrustes <- result$procrustes
  tangent <- result$tangent
  id_column <- if (is.null(ids)) rep(NA_character_, n) else ids
  to_reference <- data.frame(specimen = seq_len(n), id = id_column,
                             procrustes = result$procrustes_to_reference,
                             tangent = result$tangent_to_reference,
                             stringsAsFactors = FALSE)

  pairs <- result$pairs
  ref <- result$to_reference
  statistics <- data.frame(
    procrustes = c(pairs[1:3], pi / 2),
    tangent = c(pairs[4:6], NA),
    procrustes_to_reference = c(ref[1:3], pi / 2),
    tangent_to_reference = c(ref[4:6], NA),
    row.names = c("min", "max", "mean", "largest_possible"))
  regression <- data.frame(
    slope = c(pairs[7], ref[7]),
    uncentered_correlation = c(pairs[8], ref[8]),
    rms_error = c(pairs[9], ref[9]),
    # NA (not NaN) when a distance does not vary.
    pearson_r_squared = ifelse(is.nan(c(pairs[10], ref[10])), NA_real_, c(pairs[10], ref[10])),
    row.names = c("pairs", "to_reference"))

  centroid_size <- result$centroid_size
  names(centroid_size) <- ids
  structure(list(
    aligned = aligned, consensus = consensus, centroid_size = centroid_size,
    procrustes = procrustes, tangent = tangent, to_reference = to_reference,
    statistics = statistics, regression = regression,
    density = result$density, iterations = result$iterations,
    n = n, landmarks = extents[1], dimensions = extents[2],
    scaling = scaling, projection = projection,
    reference = if (given_reference) "given" else "consensus",
    report = result$report, call = call), class = "ovalis")
}

# ---- argument checks, before the core is called ------------------------------

# Every error of the package, of the arguments as of the core: a condition
# of class "ovalis_error", with the fields the core gives of its cause.
ovalis_error <- function(message, call, ...) {
  structure(class = c("ovalis_error", "error", "condition"),
            list(message = message, call = call, ...))
}

# Stops the call with the message (a format and its values).
refuse <- function(call, format, ...) stop(ovalis_error(sprintf(format, ...), call))

# One of the values an argument may take (the first of its default when it
# is not given), by its full name.
choice <- function(value, what, call) {
  choices <- eval(formals(sys.function(sys.parent()))[[what]])
  if (identical(value, choices)) return(choices[1])
  if (!is.character(value) || length(value) != 1 || is.na(value) || !(value %in% choices))
    refuse(call, "%s must be one of %s, not %s", what,
           paste0("\"", choices, "\"", collapse = ", "), shown(value))
  value
}

# A value as an error message quotes it: short, on one line.
shown <- function(value) {
  text <- paste(deparse(value, width.cutoff = 40L, nlines = 1L), collapse = "")
  if (length(value) > 1 || nchar(text) > 40) describe(value) else text
}

check_landmarks <- function(A, what, call) {
  if (!is.array(A) || !is.numeric(A) || length(dim(A)) != 3)
    refuse(call, paste0("%s must be a numeric p x k x n array of landmarks ",
                        "(p landmarks, k = 2 or 3 coordinates, n specimens), not %s"),
           what, describe(A))
  k <- dim(A)[2]
  if (k != 2 && k != 3)
    refuse(call, "%s must hold 2 or 3 coordinates per landmark (dim(%s)[2]), not %d", what, what, k)
  check_finite(A, what, call)
}

check_finite <- function(x, what, call) {
  bad <- which(!is.finite(x))
  if (length(bad) > 0) {
    at <- arrayInd(bad[1], dim(x))
    place <- sprintf("landmark %d, coordinate %d", at[1], at[2])
    if (length(dim(x)) == 3) place <- sprintf("%s of specimen %d", place, at[3])
    refuse(call, "%s holds %s coordinates (%d), the first at %s", what,
           if (anyNA(x)) "missing or infinite" else "infinite", length(bad), place)
  }
}

# The processors this R session may use: those of its affinity mask
# (taskset, a batch scheduler's binding), no more than its cgroup's CPU quota.
available_threads <- function() {
  .Call(C_ovalis_available_threads)
}

# The threads of the pair loops: those asked for, else the option
# ovalis.threads, else the processors the session may use (also for 0).
thread_count <- function(threads, call) {
  if (is.null(threads)) threads <- getOption("ovalis.threads")
  if (is.null(threads)) return(session_threads())
  if (!is.numeric(threads) || length(threads) != 1 || is.na(threads) ||
      threads != round(threads) || threads < 0 || threads > 1024)
    refuse(call, "threads must be a whole number from 0 (one per core) to 1024")
  if (threads == 0) session_threads() else as.integer(threads)
}

# The processors this session may use, else 2; no more than 2 while R CMD
# check limits the cores of examples and tests, as R's parallel package does.
session_threads <- function() {
  threads <- available_threads()
  if (length(threads) != 1 || is.na(threads) || threads < 1) threads <- 2L
  limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  if (nzchar(limit) && limit != "false") threads <- min(threads, 2L)
  as.integer(threads)
}

# Whether the compute keeps both distance matrices: as asked, else when the
# two "dist" objects take at most a share of the physical memory (with a
# message when they would take more).
keeps_distances <- function(distances, n, call, memory = .Call(C_ovalis_physical_memory)) {
  if (!is.null(distances)) {
    if (!is.logical(distances) || length(distances) != 1 || is.na(distances))
      refuse(call, "distances must be TRUE or FALSE, not %s", shown(distances))
    return(distances)
  }
  needed <- distance_bytes(n)
  if (memory == 0 || needed <= kDistanceMemoryShare * memory) return(TRUE)
  message(sprintf(paste0(
    "ovalis(): the distances of the %s pairs would take %s, more than a ",
    "quarter of this machine's memory (%s): computed without them ",
    "(distances = FALSE); distances = TRUE keeps them."),
    format(n * (n - 1) / 2, big.mark = ",", scientific = FALSE), bytes_text(needed),
    bytes_text(memory)))
  FALSE
}

# The bytes of the two "dist" objects of n specimens.
distance_bytes <- function(n) 2 * 8 * n * (n - 1) / 2

bytes_text <- function(bytes) {
  units <- c("bytes", "kB", "MB", "GB", "TB")
  power <- max(0, min(length(units) - 1, floor(log(bytes, 1000))))
  if (power == 0) sprintf("%.0f bytes", bytes)
  else sprintf("%.1f %s", bytes / 1000^power, units[power + 1])
}

is_out_of_memory <- function(message) {
  grepl("^(Out of memory|out of memory|cannot allocate)", message)
}

out_of_memory_message <- function(n) {
  sprintf(paste0(
    "out of memory: the distances of the n(n-1)/2 = %s pairs need %s ",
    "(%s bytes, two \"dist\" objects of 8 bytes a pair) and, while the core's ",
    "matrices are copied into them, half as much again; distances = FALSE ",
    "computes everything else without them"),
    format(n * (n - 1) / 2, big.mark = ",", scientific = FALSE),
    bytes_text(distance_bytes(n)),
    format(distance_bytes(n), big.mark = ",", scientific = FALSE))
}

# A p x k x n array from a matrix of one row per specimen, its landmarks'
# coordinates side by side (x1, y1, x2, y2, ...), as geomorph's two.d.array
# lays them out; the row names become the IDs. p or k may be left out.
from_rows <- function(A, p, k, call) {
  if (!is.matrix(A) || !is.numeric(A))
    refuse(call, "A must be a numeric matrix of one row per specimen when p or k is given, not %s",
           describe(A))
  whole <- function(x) is.numeric(x) && length(x) == 1 && !is.na(x) && x == round(x) && x >= 1
  if (!is.null(p) && !whole(p)) refuse(call, "p must be a whole number of landmarks, not %s", shown(p))
  if (!is.null(k) && !(is.numeric(k) && length(k) == 1 && k %in% 2:3))
    refuse(call, "k must be 2 or 3 coordinates per landmark, not %s", shown(k))
  if (is.null(k)) k <- ncol(A) / p
  if (is.null(p)) p <- ncol(A) / k
  if (p * k != ncol(A) || p != round(p) || !(k %in% 2:3))
    refuse(call, "A has %d columns, which are not p = %s landmarks of k = %s coordinates",
           ncol(A), format(p), format(k))
  B <- aperm(array(t(A), c(k, p, nrow(A))), c(2, 1, 3))
  dimnames(B) <- list(NULL, c("x", "y", "z")[seq_len(k)], rownames(A))
  B
}

# The reference: a p x k matrix, or the first specimen of a p x k x n array.
first_configuration <- function(reference, call) {
  if (is.array(reference) && is.numeric(reference) && length(dim(reference)) == 3 &&
      dim(reference)[3] >= 1)
    reference <- reference[, , 1]
  if (!is.matrix(reference) || !is.numeric(reference) ||
      !(ncol(reference) %in% 2:3))
    refuse(call, paste0("reference must be a numeric p x k matrix (k = 2 or 3) ",
                        "or a p x k x n array, not %s"), describe(reference))
  check_finite(reference, "reference", call)
  storage.mode(reference) <- "double"
  attributes(reference) <- list(dim = dim(reference))
  reference
}

describe <- function(x) {
  d <- dim(x)
  what <- if (is.null(d)) sprintf("a %s vector", class(x)[1])
          else sprintf("a %s %s", paste(d, collapse = " x "), class(x)[1])
  if (is.array(x) && !is.numeric(x)) what <- sprintf("%s of %s", what, typeof(x))
  what
}

# ---- conversions -------------------------------------------------------------

# The name of the data in the report and in errors: the file it was read
# from, else the expression it came as.
source_name <- function(x, expression) {
  file <- attr(x, "file")
  if (is.character(file) && length(file) == 1 && !is.na(file)) file
  else paste(deparse(expression, width.cutoff = 60L, nlines = 1L), collapse = "")
}

specimen_ids <- function(A) {
  ids <- dimnames(A)[[3]]
  if (is.null(ids)) NULL else enc2native(as.character(ids))
}

# The per-specimen fields the core keeps: IDs, and the attributes read_lmk()
# gives (scale, comment, variables, image).
specimen_fields <- function(A, ids, call) {
  n <- dim(A)[3]
  field <- function(name, type) {
    value <- attr(A, name)
    if (is.null(value)) return(NULL)
    if (length(value) != n || !is.atomic(value))
      refuse(call, "attribute %s of the array must hold one value per specimen (%d), not %d",
             name, n, length(value))
    if (type == "numeric") {
      if (!is.numeric(value) || any(is.infinite(value)))
        refuse(call, "attribute %s of the array must hold numbers or NA", name)
      as.double(value)
    } else {
      value <- as.character(value)
      value[is.na(value)] <- ""
      enc2native(value)
    }
  }
  list(ids, field("scale", "numeric"), field("comment", "character"),
       field("variables", "character"), field("image", "character"))
}

# The coordinates as doubles; the core reads them in array order.
as_coordinates <- function(A) {
  if (!is.double(A)) storage.mode(A) <- "double"
  A
}

# ---- the boundary ------------------------------------------------------------

# What an entry point of the core returned: its errors become R errors of
# class "ovalis_error" (with the place of their cause: file, line, specimen,
# id), and the messages it showed on the way become warnings.
core_result <- function(call, result) {
  for (w in attr(result, "warnings")) warning(simpleWarning(w, call))
  if (inherits(result, "ovalis_failure"))
    stop(ovalis_error(result$message, call, file = result$file, line = result$line,
                      specimen = result$specimen, id = result$id))
  result
}
