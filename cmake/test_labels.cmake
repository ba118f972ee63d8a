# Labels that say how a test may be left out (docs/development.md, Tests):
#
#   ringsift_slow(<test>... SECONDS <n> BECAUSE "<reason>")
#     The tests take more than about five seconds (n, about, on a loaded
#     15-core machine), for the reason given: what they show waits in real
#     time (a ring window, a hold-off, DOSBox booting) or reads the whole
#     tree. The default test preset leaves them out; the all preset and the
#     test command (tools/test-all.sh) run them, the longest first (n is
#     their COST, which CTest orders by until it has timed them itself). A
#     slow test without its reason stops the configure.
#
#   ringsift_static(<test>...)
#     The tests read the sources or the build's files and run none of the
#     program's code (clang-tidy, the layer and freestanding checks): the
#     sanitizers add nothing to them, so the sanitize preset leaves them out.
#
# Every slow test and its reason is listed in <build>/slow_tests.txt.
set(RINGSIFT_SLOW_TESTS_LIST ${CMAKE_BINARY_DIR}/slow_tests.txt)
file(WRITE ${RINGSIFT_SLOW_TESTS_LIST} "")

function(ringsift_slow)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "SECONDS;BECAUSE" "")
  if(NOT arg_BECAUSE OR NOT arg_SECONDS OR NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "ringsift_slow(${ARGV}): name the tests, about how many SECONDS they take, and BECAUSE why")
  endif()
  foreach(test ${arg_UNPARSED_ARGUMENTS})
    set_property(TEST ${test} APPEND PROPERTY LABELS slow)
    set_property(TEST ${test} PROPERTY COST ${arg_SECONDS})
    file(APPEND ${RINGSIFT_SLOW_TESTS_LIST} "${test}: about ${arg_SECONDS} s: ${arg_BECAUSE}\n")
  endforeach()
endfunction()

function(ringsift_static)
  foreach(test ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY LABELS static)
  endforeach()
endfunction()
