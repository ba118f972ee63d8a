# The Linux program's memory. ringsift needs nothing of the C++ runtime:
# its texts live in buffers of its own (platform/posix/text/bounded_text.h),
# the code it links is built without RTTI and, in the Linux rooms, without
# exception tables (nothing there throws or catches), it has no local
# static that needs a guard (constinit, or set on first use), and the
# library's error paths are faults
# (platform/posix/cxx_support.cpp). --as-needed then leaves libstdc++ and
# libgcc_s out of every build of it, the Debian package's (shared runtime)
# and a plain one alike: a process that loads libstdc++.so touches about
# 1 MB of it (and of libm) while the loader relocates it.
#
# RINGSIFT_STATIC_CXX_RUNTIME still links the C++ runtime into ringsift
# should anything come to need it again (bench/footprint.py shows it).
option(RINGSIFT_STATIC_CXX_RUNTIME
       "Link the C++ runtime (libstdc++, libgcc) into ringsift instead of loading it" ON)
if(TARGET ringsift)
  target_sources(ringsift PRIVATE ${CMAKE_SOURCE_DIR}/src/platform/posix/cxx_support.cpp)
  ringsift_unit_include_dirs(RINGSIFT_CXX_SUPPORT_DIRS exit)
  target_include_directories(ringsift PRIVATE ${RINGSIFT_CXX_SUPPORT_DIRS})
  target_compile_options(ringsift PRIVATE ${RINGSIFT_WARNINGS})
  target_link_options(ringsift PRIVATE -Wl,--as-needed)
  # Every symbol bound at the start (as the Debian package's hardening
  # has it), in one pass through the GNU hash, not one trip through the
  # resolver at each first call: 3 to 4 fewer pages touched.
  target_link_options(ringsift PRIVATE -Wl,-O1 -Wl,--hash-style=gnu -Wl,-z,now)
  # The sanitizers bring their own runtime, built against the shared one,
  # and check virtual calls through RTTI.
  if(NOT RINGSIFT_SANITIZE)
    foreach(unit IN LISTS RINGSIFT_CORE_LIBRARIES ITEMS ringsift_common)
      target_compile_options(${unit} PRIVATE -fno-rtti)
    endforeach()
    foreach(room text system log line terminal process)
      target_compile_options(ringsift_posix_${room} PRIVATE -fno-rtti -fno-exceptions)
    endforeach()
    target_compile_options(ringsift PRIVATE -fno-rtti -fno-exceptions)
    # The rooms that run at the start and the end, not at every tick, built
    # for size in every optimised build (the Debian package's too): the
    # kernel maps the program's code 64 KiB around each page first run, so
    # their size is memory (30 KiB of code less), and the start takes no
    # longer. The terminal and text rooms, which draw the countdown, keep
    # the build's optimisation.
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
      foreach(room system log line process)
        target_compile_options(ringsift_posix_${room} PRIVATE -Os)
      endforeach()
    endif()
    if(RINGSIFT_STATIC_CXX_RUNTIME)
      target_link_options(ringsift PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endif()

# The figures: cmake --build <dir> --target bench_footprint (a Release build
# gives the figures of the file users install).
if(TARGET ringsift AND TARGET ringsift-modem)
  find_program(RINGSIFT_BENCH_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  add_custom_target(bench_footprint
    COMMAND ${RINGSIFT_BENCH_PYTHON} ${CMAKE_SOURCE_DIR}/bench/footprint.py ${CMAKE_BINARY_DIR}
    DEPENDS ringsift ringsift-modem
    USES_TERMINAL)
endif()
