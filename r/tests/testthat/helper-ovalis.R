# Shared by the tests: the example data, ovalis-cli and its saved files.

# The shapes package's 3D viewer, loaded with it, without a display.
Sys.setenv(RGL_USE_NULL = "TRUE")

extdata <- function(name) system.file("extdata", name, package = "ovalis", mustWork = TRUE)

# ovalis-cli, named by OVALIS_CLI (the README's test command sets it). A
# name that is set but does not run fails the test instead of skipping it.
cli_program <- function() {
  cli <- Sys.getenv("OVALIS_CLI")
  if (!nzchar(cli)) skip("OVALIS_CLI is not set")
  if (!file.exists(cli) || file.access(cli, 1) != 0)
    stop("OVALIS_CLI names no program: ", cli)
  cli
}

# Runs ovalis-cli; its standard output, one element per line.
run_cli <- function(args) {
  config <- tempfile("config")
  dir.create(config)
  on.exit(unlink(config, recursive = TRUE))
  out <- withr_env(c(XDG_CONFIG_HOME = config),
                   system2(cli_program(), c("--decimal", ".", shQuote(args)),
                           stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  if (!is.null(status) && status != 0)
    stop("ovalis-cli failed: ", paste(out, collapse = "\n"))
  out
}

withr_env <- function(vars, code) {
  old <- Sys.getenv(names(vars), unset = NA, names = TRUE)
  do.call(Sys.setenv, as.list(vars))
  on.exit({
    for (v in names(old))
      if (is.na(old[[v]])) Sys.unsetenv(v) else do.call(Sys.setenv, as.list(old[v]))
  })
  code
}

# A report line as ovalis-cli prints it: a heading loses "@H" and gets an
# empty line above.
as_terminal <- function(lines) {
  unlist(lapply(lines, function(l)
    if (nchar(l) >= 3 && startsWith(l, "@H")) c("", substr(l, 3, 101)) else l))
}

# A number as the core's files hold it: 15 significant digits.
as_written <- function(x) as.numeric(sprintf("%.14e", x))

# The values of a matrix file (after its comment, header and label lines),
# in reading order.
kmx_values <- function(path) {
  lines <- readLines(path)
  header <- grep("^[0-9]", lines)[1]
  labelled <- grepl("^[0-9]+ [0-9]+L", lines[header])
  body <- lines[(header + 1 + labelled):length(lines)]
  as.numeric(unlist(strsplit(trimws(body), " +")))
}

# The lower triangle of a saved half matrix (row q holds q values, the
# diagonal last) in the order of a "dist" object.
kmx_dist <- function(path, n) {
  values <- kmx_values(path)
  m <- matrix(0, n, n)
  m[upper.tri(m, diag = TRUE)] <- values # row q of the lower triangle is column q here
  t(m)[lower.tri(m)]
}

# Runs R code in a new R process (with this library path); its status and
# output.
run_r <- function(code, shell_prefix = "") {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
               code), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  out <- suppressWarnings(system2("sh", c("-c", shQuote(paste(shell_prefix, shQuote(rscript),
                                                             shQuote(script), "2>&1"))),
                                  stdout = TRUE))
  list(status = if (is.null(attr(out, "status"))) 0L else attr(out, "status"), output = out)
}
