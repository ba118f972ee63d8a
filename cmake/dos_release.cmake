# The DOS program as a release file: ringsift-<version>-dos.zip holding
# RINGSIFT.COM and README.TXT (dist/dos/README.TXT in DOS form), both 8.3
# names at the top of the archive.
set(RINGSIFT_DOS_ZIP ${CMAKE_BINARY_DIR}/ringsift-${PROJECT_VERSION}-dos.zip)
set(RINGSIFT_DOS_STAGE ${CMAKE_BINARY_DIR}/dos-release)
set(RINGSIFT_DOS_README ${CMAKE_SOURCE_DIR}/dist/dos/README.TXT)
add_custom_command(
  OUTPUT ${RINGSIFT_DOS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RINGSIFT_DOS_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RINGSIFT_DOS_STAGE}
  COMMAND ${CMAKE_COMMAND} -DIN=${RINGSIFT_DOS_README} -DOUT=${RINGSIFT_DOS_STAGE}/README.TXT
          -P ${CMAKE_SOURCE_DIR}/cmake/dos_text.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${RINGSIFT_COM} ${RINGSIFT_DOS_STAGE}/RINGSIFT.COM
  COMMAND ${CMAKE_COMMAND} -E chdir ${RINGSIFT_DOS_STAGE}
          ${CMAKE_COMMAND} -E tar cf ${RINGSIFT_DOS_ZIP} --format=zip RINGSIFT.COM README.TXT
  DEPENDS ${RINGSIFT_COM} ${RINGSIFT_DOS_README} ${CMAKE_SOURCE_DIR}/cmake/dos_text.cmake
  COMMENT "DOS: packing RINGSIFT.COM and README.TXT into ${RINGSIFT_DOS_ZIP}"
  VERBATIM)
add_custom_target(ringsift_dos_zip ALL DEPENDS ${RINGSIFT_DOS_ZIP})
add_dependencies(ringsift_dos_zip ringsift_com)

if(BUILD_TESTING)
  find_program(RINGSIFT_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  add_test(NAME release_dos_zip
    COMMAND ${RINGSIFT_SYSTEM_PYTHON} -m unittest -v test_dos_zip
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/release)
  set_tests_properties(release_dos_zip PROPERTIES LABELS unit
    ENVIRONMENT "RINGSIFT_DOS_ZIP=${RINGSIFT_DOS_ZIP};RINGSIFT_COM=${RINGSIFT_COM};PYTHONDONTWRITEBYTECODE=1")
endif()
