# The Linux program's memory. Of the C++ runtime ringsift uses only a few
# symbols (operator new and delete, guards for local statics, the helpers
# that std::string throws through), but a process that loads libstdc++.so
# touches about 1 MB of it (and of libm, which it needs) while the loader
# relocates it. Linked in, only what is used is there: the peak RSS of a
# watch falls by about 1.2 MB (bench/footprint.py). --as-needed drops any
# library nothing is taken from.
option(RINGSIFT_STATIC_CXX_RUNTIME
       "Link the C++ runtime (libstdc++, libgcc) into ringsift instead of loading it" ON)
if(TARGET ringsift)
  target_link_options(ringsift PRIVATE -Wl,--as-needed)
  # The sanitizers bring their own runtime, built against the shared one.
  if(RINGSIFT_STATIC_CXX_RUNTIME AND NOT RINGSIFT_SANITIZE)
    target_link_options(ringsift PRIVATE -static-libstdc++ -static-libgcc)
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
