\name{read_qsf}
\alias{read_qsf}
\title{Read a system file into a data frame}
\description{
Reads the cases of a system file, with its dictionary in attributes.
}
\usage{
read_qsf(path, columns = NULL, cases = NULL, labels = FALSE, user_missing = FALSE)
}
\arguments{
  \item{path}{the file.}
  \item{columns}{names of the variables to read, in the order wanted (all when \code{NULL}); only their bytes are kept.}
  \item{cases}{\code{c(from, to)}: the cases from \code{from} to \code{to}, counted from 1 and both included; the reader seeks to \code{from}. A \code{to} past the end reads to the end.}
  \item{labels}{labelled variables become factors of their labels; a value without a label keeps its own text as a level.}
  \item{user_missing}{keep user-missing values instead of making them \code{NA}.}
}
\value{
A data frame. Numbers are doubles, or integers when the format has no
decimals and every value is whole; strings are UTF-8 text with trailing
blanks trimmed; date formats give \code{Date}, the date-time format
\code{POSIXct} in UTC. System-missing values are \code{NA}.

Each column carries its variable's dictionary in attributes:
\code{label}; \code{format} (such as \code{"F8.2"}, \code{"A20"},
\code{"DATE11"}) and \code{write_format} when that differs; \code{labels},
the value labels as a vector of values named by their labels;
\code{na_values} and \code{na_range}, the user-missing values and range;
\code{measure} (\code{"unknown"}, \code{"nominal"}, \code{"ordinal"},
\code{"scale"}); \code{width}, the display column width; \code{align}
(\code{"left"}, \code{"right"}, \code{"center"}); \code{custom_attributes},
a named character vector; \code{missing_cells}, when user-missing values
were read as \code{NA}, a list of their \code{rows} and original
\code{values}, which \code{\link{write_qsf}} puts back in rows still
\code{NA}, so that \code{write_qsf(read_qsf(p), q)} keeps them.

The data frame carries the file's dictionary in attributes too: its
\code{label} (the header's file label); its \code{weight} variable;
\code{compressed}, whether its cases are compressed; \code{file_attributes}
(a named character vector); the multiple response and variable sets as their
definition texts in \code{mr_sets} and \code{var_sets};
\code{date_variables}, the date variable information as the integer array
of the library's date variable calls (its entries name variables by their
1-based value unit in the case); and \code{extension_records}, the other
stored records a caller may set (subtypes up to 40 that are not the
library's own: 8 the KIV data, 10 the text info block, 12 the KIV
identifier, 19 the second multiple response record, and any others the file
holds), a list of raw vectors named by subtype, each with its
\code{element_size}. Each is left out when the file has none.
\code{\link{write_qsf}} takes them all back. The documents of a file are not
carried: the library hands out no call that reads their text. Neither are
the creation time stamp, product string and release information, which a
written file takes from its writer.

A file that cannot be read raises an error naming the status code and what
it means.
}
\seealso{\code{\link{write_qsf}}}
\examples{
df <- read_qsf(system.file("sample.qsf", package = "qoraio"))
attributes(df[[1]])
}
