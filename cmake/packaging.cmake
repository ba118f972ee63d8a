# Where the installed files go, beside the programs each CMakeLists installs.
#
# The systemd system directory: lib/systemd/system under the prefix by
# default (/usr/local/lib/systemd/system); the Debian package gives
# /lib/systemd/system, where Debian 12 keeps the units of packages.
set(RINGSIFT_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the service unit is installed (relative to the prefix, or absolute)")

# The documents a user reads beside the man pages, with the example of the
# service's settings (tools/service).
install(FILES README.md docs/posix.md DESTINATION share/doc/ringsift)

if(TARGET ringsift_com)
  include(${CMAKE_CURRENT_LIST_DIR}/dos_release.cmake)
endif()
