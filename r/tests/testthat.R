library(testthat)
library(qoraio)
test_check("qoraio")
