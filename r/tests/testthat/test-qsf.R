# A data frame with every kind of column and every attribute write_qsf takes.
every_kind <- function() {
  df <- data.frame(
    YEAR_ = c(2001, 2002, NA, 2004), n = c(1.5, NA, -2, 9), i = c(1L, NA, 3L, 99L), b = c(TRUE, FALSE, NA, TRUE),
    s = c("a", "\u00e9\u20ac", NA, "  kept"), long = strrep(c("x", "\u00e9", "", "z"), 300),
    d = as.Date(c("1970-01-01", "1582-10-14", NA, "2024-02-29")),
    t = as.POSIXct(c("2001-02-03 04:05:06", NA, "1600-01-01 00:00:00", "2038-01-19 03:14:08"), tz = "UTC"),
    f = factor(c("low", "high", NA, "low"), levels = c("low", "high")), stringsAsFactors = FALSE
  )
  attributes(df$n)[c("label", "format", "na_range", "na_values", "measure", "width", "align", "custom_attributes")] <-
    list("Score \u00e9", "F8.3", c(-99, -2), 9, "scale", 10L, "left", c(Unit = "points"))
  attributes(df$i)[c("labels", "format", "write_format")] <- list(c(One = 1, `Ninety-nine` = 99), "F4.0", "F5.0")
  attr(df$s, "na_values") <- "a"
  attr(df$s, "labels") <- c(Euro = "\u00e9\u20ac")
  # YEAR_ at unit 1 and no key; a KIV record, the text info, the KIV
  # identifier, and a record of int32s.
  attributes(df)[c("label", "file_attributes", "weight", "date_variables", "extension_records")] <- list(
    "made in R", c(Origin = "test"), "n", c(1L, 7L, 1L, 3L, 4L, 1L, 1L, 2L, 5L, 0L, 0L, 0L),
    list(`8` = structure(as.raw(c(0x61:0x64, 1, 0, 0, 0)), element_size = 1L), `10` = charToRaw("text info"),
         `12` = structure(charToRaw("{guid}"), element_size = 1L), `30` = structure(as.raw(c(7, 0, 0, 0, 9, 0, 0, 0)), element_size = 4L))
  )
  df
}

test_that("every kind of column and attribute survives a round trip, raw and compressed", {
  df <- every_kind()
  for (compress in c(FALSE, TRUE)) {
    p <- tempfile(fileext = ".qsf")
    q <- tempfile(fileext = ".qsf")
    write_qsf(df, p, compress = compress)
    a <- read_qsf(p, user_missing = TRUE)
    expect_equal(unname(lapply(a, as.vector)), unname(lapply(transform(df, b = as.integer(b), f = as.integer(f), s = ifelse(is.na(s), "", s)), as.vector)),
                 ignore_attr = TRUE)
    expect_identical(attributes(a$n)[names(attributes(df$n))], attributes(df$n))
    expect_identical(attributes(a$i)[c("labels", "format", "write_format")], attributes(df$i)[c("labels", "format", "write_format")])
    expect_identical(attr(a$f, "labels"), c(low = 1, high = 2))
    expect_identical(attr(a$s, "format"), "A6")
    expect_identical(attr(a$long, "format"), "A600")
    file_items <- c("label", "file_attributes", "weight", "date_variables")
    expect_identical(attributes(a)[file_items], attributes(df)[file_items])
    expect_identical(attr(a, "compressed"), compress)
    records <- attr(df, "extension_records")
    attr(records$`10`, "element_size") <- 1L
    expect_identical(attr(a, "extension_records"), records)
    expect_identical(as.vector(read_qsf(p)$n), c(1.5, NA, NA, NA))
    expect_identical(as.vector(read_qsf(p)$s), c(NA, "\u00e9\u20ac", "", "  kept"))
    expect_identical(as.character(read_qsf(p, labels = TRUE)$f), c("low", "high", NA, "low"))
    write_qsf(read_qsf(p), q)
    expect_identical(read_qsf(q, user_missing = TRUE), a)
  }
})

test_that("the example reads as qoradump prints it", {
  home <- Sys.getenv("QORAIO_HOME")
  skip_if(!nzchar(home), "QORAIO_HOME names no built source tree")
  lines <- system2(file.path(home, "build/tools/qoradump"), c("--cases", file.path(home, "examples/sample.qsf")), stdout = TRUE)
  dump <- utils::read.csv(text = lines, colClasses = "character", na.strings = character(), check.names = FALSE)
  df <- read_qsf(system.file("sample.qsf", package = "qoraio"), user_missing = TRUE)
  expect_identical(names(df), names(dump))
  for (name in names(df)) {
    x <- df[[name]]
    shown <- if (is.character(x)) as.vector(x) else ifelse(is.na(x), "", as.character(x))
    if (is.numeric(x)) expect_equal(x, suppressWarnings(as.numeric(dump[[name]])), info = name, ignore_attr = TRUE)
    else expect_identical(shown, dump[[name]], info = name)
  }
  expect_s3_class(df$Born, "Date")
  part <- read_qsf(system.file("sample.qsf", package = "qoraio"), columns = c("City", "Id"), cases = c(3, 5), user_missing = TRUE)
  expect_identical(lapply(part, as.vector), lapply(df[3:5, c("City", "Id")], as.vector))
})

test_that("case ranges count from 1, both ends included, and stop at the end", {
  p <- tempfile(fileext = ".qsf")
  n <- 70000 # cases of several of the reader's tiles
  s <- rep(letters, length.out = n)
  write_qsf(data.frame(x = seq_len(n), s = s), p)
  expect_identical(as.vector(read_qsf(p)$x), seq_len(n))
  expect_identical(as.vector(read_qsf(p, cases = c(4, 6))$x), 4:6)
  expect_identical(as.vector(read_qsf(p, cases = c(16000, 40000))$s), s[16000:40000])
  expect_identical(as.vector(read_qsf(p, cases = c(n - 1, n + 10))$s), s[n - 1:0])
  expect_identical(nrow(read_qsf(p, cases = c(n + 1, n + 10))), 0L)
  expect_error(read_qsf(p, cases = c(0, 2)), "cases")
})

test_that("damaged files and refused columns raise errors and leave the target as it was", {
  p <- tempfile(fileext = ".qsf")
  write_qsf(data.frame(x = 1:100, s = "text"), p)
  bytes <- readBin(p, "raw", file.size(p))
  for (keep in c(4, 64, length(bytes) - 3)) {
    q <- tempfile(fileext = ".qsf")
    writeBin(bytes[seq_len(keep)], q)
    expect_error(read_qsf(q), "QORA_STATUS_[A-Z_]+, [0-9]+")
  }
  expect_error(read_qsf(tempfile()), "cannot open the file.*QORA_STATUS_")
  expect_error(write_qsf(data.frame(z = I(list(1, 2))), p), "column 'z'")
  refused <- list(
    "extension record 3.*QORA_STATUS_BAD_EXTENSION" = list(extension_records = list(`3` = as.raw(1))),
    "extension record 30: its bytes are not whole" = list(extension_records = list(`30` = structure(as.raw(1:3), element_size = 2L))),
    "extension_records must be a list" = list(extension_records = list(as.raw(1))),
    "date_variables must be whole" = list(date_variables = c(0, 1, 0, 1, 1, 0.5))
  )
  for (i in seq_along(refused)) {
    expect_error(write_qsf(do.call(structure, c(list(data.frame(x = 1)), refused[[i]])), p), names(refused)[i])
  }
  expect_identical(readBin(p, "raw", file.size(p)), bytes)
  expect_identical(list.files(dirname(p), "^\\.qoraio-"), character())
  expect_warning(write_qsf(data.frame(`a b` = 1, check.names = FALSE), p), "'a b' repaired to 'a_b'")
  long <- data.frame(x = 1)
  attr(long$x, "label") <- strrep("\u00e9", 200)
  expect_warning(write_qsf(long, p), "label was cut")
  label <- attr(read_qsf(p)$x, "label")
  expect_true(nchar(label, "bytes") == 256 && validUTF8(label))
  # The example's date variables name no date variable: the rest still goes.
  sample <- read_qsf(system.file("sample.qsf", package = "qoraio"), user_missing = TRUE)
  expect_warning(write_qsf(sample, p), "date_variables not written")
  expect_identical(read_qsf(p, user_missing = TRUE), structure(sample, date_variables = NULL))
})

test_that("a file R writes, copied by the Python package, reads back the same", {
  home <- Sys.getenv("QORAIO_HOME")
  python <- "/usr/bin/python3"
  skip_if(!nzchar(home) || system2(python, c("-c", shQuote("import pandas")), stderr = FALSE) != 0,
          "no built source tree with Python's pandas")
  df <- every_kind()
  df$d[2] <- NA # dates before 1678 are beyond pandas
  df$t[3] <- NA
  p <- tempfile(fileext = ".qsf")
  q <- tempfile(fileext = ".qsf")
  write_qsf(df, p)
  copy <- sprintf("import sys; sys.path.insert(0, %s); import qoraio; qoraio.write(qoraio.read(%s), %s, meta=qoraio.read_meta(%s))",
                  shQuote(file.path(home, "python")), shQuote(p), shQuote(q), shQuote(p))
  expect_identical(system2(python, c("-c", shQuote(copy))), 0L)
  expect_identical(read_qsf(q, user_missing = TRUE), read_qsf(p, user_missing = TRUE))
})

test_that("configure links the library QORAIO_LIBRARY, or the older QORAIO_LIBRARY_DIR, names", {
  home <- Sys.getenv("QORAIO_HOME")
  skip_if(!nzchar(home), "QORAIO_HOME names no built source tree")
  lib <- normalizePath(file.path(home, "build"))
  configure <- function(setting) {
    dir <- tempfile()
    dir.create(file.path(dir, "src"), recursive = TRUE)
    file.copy(file.path(home, "r", "src", "Makevars.in"), file.path(dir, "src"))
    command <- sprintf("cd %s && QORAIO_HOME=%s %s sh %s", shQuote(dir), shQuote(home), setting,
                       shQuote(file.path(home, "r", "configure")))
    status <- suppressWarnings(system2("sh", c("-c", shQuote(command)), stdout = FALSE, stderr = FALSE))
    if (status == 0) grep("^PKG_LIBS", readLines(file.path(dir, "src", "Makevars")), value = TRUE) else status
  }
  linked <- sprintf("PKG_LIBS = %s/libqoraio32.so -Wl,-rpath,%s", lib, lib)
  for (setting in c("", paste0("QORAIO_LIBRARY=", c(lib, file.path(lib, "libqoraio32.so"))), paste0("QORAIO_LIBRARY_DIR=", lib))) {
    expect_identical(configure(setting), linked, info = setting)
  }
  expect_identical(configure(paste0("QORAIO_LIBRARY=", tempfile())), 1L)
})
