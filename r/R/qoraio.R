# System files to and from data frames. The dictionary travels in attributes
# of the columns (label, format, write_format, labels, na_values, na_range,
# measure, width, align, custom_attributes, and missing_cells: the rows and
# values of user-missing values read as NA) and of the data frame (label,
# weight, compressed, file_attributes, mr_sets, var_sets, date_variables,
# extension_records).

# Names of the format type codes from 1; an empty name is a code no format uses.
format_names <- c(
  "A", "AHEX", "COMMA", "DOLLAR", "F", "IB", "PIBHEX", "P", "PIB", "PK", "RB", "RBHEX", "", "",
  "Z", "N", "E", "", "", "DATE", "TIME", "DATETIME", "ADATE", "JDATE", "DTIME", "WKDAY", "MONTH",
  "MOYR", "QYR", "WKYR", "PCT", "DOT", "CCA", "CCB", "CCC", "CCD", "CCE", "EDATE", "SDATE"
)
# Plain number formats show their decimals even when there are none (F8.0).
shows_decimals <- c(3, 4, 5, 17, 31:37)
measures <- c("unknown", "nominal", "ordinal", "scale")
alignments <- c("left", "right", "center")
# Formats whose values are calendar days, and the one of date and time.
date_codes <- c(20, 23, 24, 28, 29, 30, 38, 39)
datetime_code <- 22
# Seconds from 14 October 1582, where the file counts from, to 1970.
epoch <- 12219379200

format_text <- function(f) {
  known <- f[1] >= 1 && f[1] <= length(format_names) && nzchar(format_names[f[1]])
  name <- if (known) format_names[f[1]] else paste0("code", f[1], "_")
  decimals <- if (f[3] > 0 || f[1] %in% shows_decimals) paste0(".", f[3]) else ""
  paste0(name, f[2], decimals)
}

parse_format <- function(text, column) {
  m <- regmatches(text, regexec("^([A-Z]+|code[0-9]+_)([0-9]+)(\\.([0-9]+))?$", text))[[1]]
  code <- if (length(m) == 0) NA else if (startsWith(m[2], "code")) as.integer(gsub("\\D", "", m[2])) else match(m[2], format_names)
  if (is.na(code)) stop(sprintf("column '%s': \"%s\" is not a format", column, text), call. = FALSE)
  c(code, as.integer(m[3]), if (nzchar(m[5])) as.integer(m[5]) else 0L)
}

units_of <- function(widths) ifelse(widths <= 8, 1L, (widths + 7L) %/% 8L)

read_qsf <- function(path, columns = NULL, cases = NULL, labels = FALSE, user_missing = FALSE) {
  path <- normalizePath(path, mustWork = FALSE)
  h <- .Call(C_qr_open, path, FALSE)
  on.exit(.Call(C_qr_close, h, FALSE))
  vars <- .Call(C_qr_variables, h)
  units <- units_of(vars[[2]])
  offsets <- cumsum(c(0L, units))[seq_along(units)]
  file <- .Call(C_qr_file, h)
  if (file[[8]] != 8 * sum(units)) {
    stop(sprintf("%s: the case size %d does not match the variables' %d bytes (QORA_STATUS_BAD_FILE, 6)",
                 path, file[[8]], 8 * sum(units)), call. = FALSE)
  }
  pick <- if (is.null(columns)) seq_along(vars[[1]]) else match(columns, vars[[1]])
  if (anyNA(pick)) stop("no such variables: ", paste(columns[is.na(pick)], collapse = ", "), call. = FALSE)
  range <- case_range(file, path, sum(units), cases)
  values <- .Call(C_qr_read_cases, h, range[1], range[2], sum(units), offsets[pick], vars[[2]][pick], vars[[1]][pick])
  dictionaries <- lapply(pick, function(i) .Call(C_qr_variable, h, vars[[1]][i], vars[[2]][i]))
  columns <- Map(column_of, values, dictionaries, vars[[2]][pick], labels, user_missing)
  rows <- if (length(values)) length(values[[1]]) else range[2]
  df <- structure(columns, names = vars[[1]][pick], row.names = .set_row_names(rows), class = "data.frame")
  keep <- list(label = if (nzchar(file[[1]])) file[[1]], weight = if (!is.na(file[[2]])) file[[2]],
               compressed = file[[4]], file_attributes = if (length(file[[5]])) file[[5]],
               mr_sets = if (!is.na(file[[6]])) file[[6]], var_sets = if (!is.na(file[[7]])) file[[7]],
               date_variables = file[[9]], extension_records = if (length(file[[10]])) file[[10]])
  for (name in names(keep)) attr(df, name) <- keep[[name]]
  df
}

# The first case (from 0) and the most cases to read. A count from the header
# is trusted only as far as the file has bytes for it.
case_range <- function(file, path, units, cases) {
  from <- if (is.null(cases)) 1 else cases[1]
  to <- if (length(cases) < 2) Inf else cases[2]
  if (!is.numeric(from) || is.na(from) || from < 1 || is.na(to) || to < from - 1) {
    stop("cases must be c(from, to) with 1 <= from <= to + 1", call. = FALSE)
  }
  # A compressed value takes at least one code byte, a raw one 8 bytes.
  room <- file.size(path) %/% (units * (if (file[[4]]) 1 else 8)) + 1
  if (file[[3]] >= 0) to <- min(to, file[[3]])
  c(from - 1, max(0, min(to - from + 1, room)))
}

column_of <- function(x, d, width, labels, user_missing) {
  code <- d[[2]][1]
  count <- attr(d[[4]], "count")
  na_range <- if (count < 0) d[[4]][1:2]
  na_values <- if (count < 0) d[[4]][-(1:2)] else d[[4]]
  missing_cells <- NULL
  if (!user_missing && (length(na_values) || length(na_range))) {
    rows <- which(x %in% na_values | (if (length(na_range)) x >= na_range[1] & x <= na_range[2] else FALSE))
    # Kept, so that writing the column back loses none of them.
    if (length(rows)) missing_cells <- list(rows = rows, values = x[rows])
    x[rows] <- NA
  }
  value_labels <- stats::setNames(d[[5]][[1]], d[[5]][[2]])
  if (width == 0 && code %in% c(date_codes, datetime_code)) {
    x <- if (code == datetime_code) .POSIXct(x - epoch, tz = "UTC") else .Date((x - epoch) / 86400)
  } else if (labels && length(value_labels)) {
    known <- match(x, value_labels)
    text <- ifelse(is.na(known), as.character(x), names(value_labels)[known])
    levels <- unique(names(value_labels))
    x <- factor(text, levels = c(levels, sort(setdiff(text[!is.na(text)], levels))))
  } else if (width == 0 && d[[2]][3] == 0 && all((is.na(x) & !is.nan(x)) | (x == round(x) & abs(x) < .Machine$integer.max))) {
    x <- as.integer(x)
  }
  keep <- list(label = if (!is.na(d[[1]])) d[[1]], format = format_text(d[[2]]),
               write_format = if (!identical(d[[2]], d[[3]])) format_text(d[[3]]),
               labels = if (length(value_labels)) value_labels,
               na_values = if (length(na_values)) na_values, na_range = na_range,
               measure = measures[d[[6]] + 1], width = d[[8]], align = alignments[d[[7]] + 1],
               custom_attributes = if (length(d[[9]])) d[[9]], missing_cells = missing_cells)
  for (name in names(keep)) attr(x, name) <- keep[[name]]
  x
}

write_qsf <- function(df, path, compress = TRUE) {
  if (!is.data.frame(df)) stop("write_qsf takes a data frame", call. = FALSE)
  if (missing(compress) && is.logical(attr(df, "compressed"))) compress <- attr(df, "compressed")
  records <- extension_records(attr(df, "extension_records"))
  dates <- attr(df, "date_variables")
  if (!is.null(dates) && (!is.numeric(dates) || anyNA(dates) || any(dates != round(dates) | abs(dates) > .Machine$integer.max))) {
    stop("date_variables must be whole numbers of 32 bits", call. = FALSE)
  }
  names <- repair_names(names(df))
  columns <- Map(column_spec, df, names)
  widths <- vapply(columns, function(c) c$spec[[2]], 1L)
  units <- units_of(widths)
  weight <- attr(df, "weight")
  if (!is.null(weight) && weight %in% names(df)) weight <- names[match(weight, names(df))]
  target <- normalizePath(path, mustWork = FALSE)
  # Written beside the target and renamed over it only when complete, so that
  # a failed write leaves a file that was there as it was.
  temp <- tempfile(".qoraio-", tmpdir = dirname(target), fileext = ".qsf")
  h <- .Call(C_qr_open, temp, TRUE)
  open <- TRUE
  on.exit({
    if (open) try(.Call(C_qr_close, h, TRUE), silent = TRUE)
    unlink(temp)
  })
  for (column in columns) .Call(C_qr_define, h, column$spec)
  .Call(C_qr_define_file, h, c(list(isTRUE(compress), attr(df, "label"), weight, attr(df, "file_attributes"),
                                    attr(df, "mr_sets"), attr(df, "var_sets"), if (!is.null(dates)) as.integer(dates)),
                               records))
  .Call(C_qr_write_cases, h, lapply(columns, `[[`, "values"), sum(units),
        cumsum(c(0L, units))[seq_along(units)], widths)
  open <- FALSE
  .Call(C_qr_close, h, TRUE)
  if (!file.rename(temp, target)) stop("cannot put the new file in place of ", target, call. = FALSE)
  invisible(target)
}

# The stored records as the library takes them: their bytes, subtypes and
# element sizes (1 when not given).
extension_records <- function(records) {
  if (is.null(records)) records <- list()
  subtypes <- suppressWarnings(as.integer(names(records)))
  if (!is.list(records) || length(subtypes) != length(records) || anyNA(subtypes) || !all(vapply(records, is.raw, TRUE))) {
    stop("extension_records must be a list of raw vectors named by their subtypes", call. = FALSE)
  }
  sizes <- vapply(records, function(r) if (is.null(attr(r, "element_size"))) 1L else as.integer(attr(r, "element_size"))[1], 1L)
  bad <- is.na(sizes) | sizes < 1 | lengths(records) %% sizes != 0 | lengths(records) / sizes > .Machine$integer.max
  if (any(bad)) {
    stop(sprintf("extension record %s: its bytes are not whole elements of element_size", names(records)[bad][1]), call. = FALSE)
  }
  list(unname(records), subtypes, unname(sizes))
}

# Names the library takes, each repaired one named in a warning.
repair_names <- function(names) {
  out <- enc2utf8(as.character(names))
  taken <- character()
  for (i in seq_along(out)) {
    bad <- function(n) is.na(n) || .Call(C_qr_valid_name, n) != 0 || toupper(n) %in% taken
    if (bad(out[i])) {
      base <- sub("^([^[:alpha:]])", "V\\1", gsub("[^[:alnum:]_.]", "_", if (is.na(out[i])) "V" else out[i]))
      while (nchar(base, "bytes") > 60) base <- substr(base, 1, nchar(base) - 1)
      fixed <- base
      for (k in seq_len(length(out) + 1)) if (bad(fixed)) fixed <- paste0(base, "_", k) else break
      warning(sprintf("column name '%s' repaired to '%s'", names[i], fixed), call. = FALSE)
      out[i] <- fixed
    }
    taken <- c(taken, toupper(out[i]))
  }
  out
}

# A column's values as doubles or texts, and its variable's definition.
column_spec <- function(x, name) {
  a <- attributes(x)
  value_labels <- a[["labels"]]
  default <- c(5L, 8L, 2L)
  if (is.factor(x)) {
    levels <- levels(x)
    given <- if (length(value_labels)) value_labels[match(levels, names(value_labels))]
    strings <- is.character(value_labels)
    if (!is.null(given)) given[is.na(given)] <- if (strings) levels[is.na(given)] else suppressWarnings(as.numeric(levels[is.na(given)]))
    if (is.null(given) || anyNA(given)) {
      given <- seq_along(levels)
      value_labels <- stats::setNames(as.double(given), levels)
      strings <- FALSE
    }
    x <- given[as.integer(x)]
    if (!strings) default <- c(5L, max(8L, nchar(length(levels)) + 1L), 0L)
  } else if (inherits(x, "POSIXct")) {
    x <- as.numeric(x) + epoch
    default <- c(datetime_code, 20L, 0L)
  } else if (inherits(x, "Date")) {
    x <- as.numeric(x) * 86400 + epoch
    default <- c(date_codes[1], 11L, 0L)
  } else if (is.logical(x) || is.integer(x)) {
    digits <- if (all(is.na(x))) 1L else nchar(max(abs(as.integer(x)), na.rm = TRUE)) + 1L
    default <- c(5L, min(40L, max(8L, digits)), 0L)
  } else if (!is.double(x) && !is.character(x)) {
    stop(sprintf("column '%s' is of class %s, which cannot be written", name, class(x)[1]), call. = FALSE)
  }
  if (is.character(x)) {
    x <- enc2utf8(as.vector(x))
    width <- max(1L, nchar(x, "bytes"), na.rm = TRUE)
    if (width > 32767) stop(sprintf("column '%s' holds a value of %d bytes; at most 32767 fit", name, width), call. = FALSE)
    given <- if (!is.null(a[["format"]])) parse_format(a[["format"]], name)
    if (!is.null(given) && given[1] == 1) width <- max(width, given[2])
    default <- c(1L, width, 0L)
  } else {
    x <- as.double(as.vector(x))
    width <- 0L
  }
  cells <- a[["missing_cells"]]
  if (length(cells$rows) && is.character(cells$values) == is.character(x)) {
    back <- cells$rows[cells$rows <= length(x)]
    back <- back[is.na(x[back])]
    x[back] <- cells$values[match(back, cells$rows)]
  }
  formats <- lapply(list(a[["format"]], if (is.null(a[["write_format"]])) a[["format"]] else a[["write_format"]]), function(f) {
    f <- if (is.null(f)) default else parse_format(f, name)
    if ((f[1] %in% 1:2) != (width > 0) || (f[1] == 1 && f[2] != width)) default else f
  })
  na_values <- a[["na_values"]]
  missing <- c(a[["na_range"]], na_values)
  count <- if (length(a[["na_range"]])) -length(missing) else length(missing)
  list(values = x, spec = list(
    name, width, a[["label"]], as.integer(formats[[1]]), as.integer(formats[[2]]),
    if (width) as.character(missing) else as.double(missing), count,
    if (width) as.character(value_labels) else as.double(value_labels), names(value_labels),
    match(a[["measure"]], measures) - 1L, match(a[["align"]], alignments) - 1L,
    if (is.null(a[["width"]])) NA_integer_ else as.integer(a[["width"]]), a[["custom_attributes"]]
  ))
}
