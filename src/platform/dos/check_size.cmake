# Fails the build when the .COM passes its size budget.
file(SIZE ${FILE} size)
if(size GREATER BUDGET)
  message(FATAL_ERROR "${FILE} is ${size} bytes, over the budget of ${BUDGET} bytes")
endif()
message(STATUS "RINGSIFT.COM: ${size} of ${BUDGET} bytes")
