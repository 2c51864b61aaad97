library(testthat)
library(ovalis)

test_check("ovalis")
