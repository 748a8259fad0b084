# Reading and writing a 200 MiB file of numeric variables through the R
# package, beside base R moving the same case bytes: readBin of the file's
# case data into a double vector (the floor for getting those bytes into R)
# and writeBin of the same vector. Figures are bytes of case data per second,
# best of a few runs, with the page cache warm.
#
#     Rscript bench/r_bench.R          (with the package installed)
library(qoraio)

variables <- 100
cases <- 262144 # 200 MiB of case data, as the other benchmarks
runs <- 3
size <- 8 * variables * cases

best <- function(action) min(replicate(runs, system.time(action())[["elapsed"]]))

report <- function(what, seconds, floor_seconds, floor_name, target) {
  cat(sprintf("%-6s qoraio %7.0f MB/s   %-8s %7.0f MB/s   %3.0f%% of %s (target %d%%)\n", what,
              size / seconds / 1e6, floor_name, size / floor_seconds / 1e6, 100 * floor_seconds / seconds,
              floor_name, target))
}

set.seed(1)
frame <- as.data.frame(matrix(runif(variables * cases) * 1000, cases))
bytes <- as.vector(t(as.matrix(frame))) # the same values in case order
path <- tempfile(fileext = ".qsf")
plain <- tempfile(fileext = ".bin")
report("write", best(function() write_qsf(frame, path, compress = FALSE)),
       best(function() writeBin(bytes, plain)), "writeBin", 50)
offset <- file.size(path) - size # the case data ends the file
read_bin <- function() {
  con <- file(path, "rb")
  on.exit(close(con))
  seek(con, offset)
  readBin(con, "double", variables * cases)
}
report("read", best(function() read_qsf(path)), best(read_bin), "readBin", 70)
stopifnot(identical(unname(lapply(read_qsf(path), as.vector)), unname(as.list(frame))))
unlink(c(path, plain))
