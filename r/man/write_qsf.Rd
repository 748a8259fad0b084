\name{write_qsf}
\alias{write_qsf}
\title{Write a data frame as a system file}
\description{
Writes a data frame as a system file, taking the attributes that
\code{\link{read_qsf}} gives back into the dictionary.
}
\usage{
write_qsf(df, path, compress = TRUE)
}
\arguments{
  \item{df}{the data frame.}
  \item{path}{the file; one that is there is replaced only by a complete new file.}
  \item{compress}{whether the cases are compressed; when not given, the
    data frame's \code{compressed} attribute decides, and without one they
    are.}
}
\details{
Logical, integer and double columns become numeric variables, \code{Date}
columns numeric with a \code{DATE11} format, \code{POSIXct} columns with a
\code{DATETIME20} format, character columns strings as wide as the widest
value in UTF-8 bytes (or the width of their \code{A} format when wider).
Factors become numeric variables: with the values their \code{labels}
attribute gives the levels, else codes 1, 2, \ldots labelled with the
levels. Any other column is refused with an error naming it.

The file-level attributes of \code{\link{read_qsf}} go back into the
dictionary, in the order label, weight, attributes, sets, date variables,
stored records. Date variable information that does not hold for the
variables written (the names the date types need, at their value units) is
left out with a warning naming \code{date_variables}; the rest of the file
is still written. A stored record without an \code{element_size} is taken
as single bytes; the library's own subtypes are refused with an error.

The file is written beside \code{path} and renamed over it only when
complete. Names the file cannot take are repaired with a warning naming the
old and the new; labels longer than the file holds are cut at a whole
character with a warning.
}
\value{The path, invisibly.}
\examples{
path <- tempfile(fileext = ".qsf")
write_qsf(data.frame(age = c(31L, 45L), name = c("Ann", "Bo")), path)
read_qsf(path)
}
