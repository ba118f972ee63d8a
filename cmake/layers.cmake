# The layers of the core and the rooms of the backends, and what each may
# include. The table of ringsift_unit() calls (here for the core, in the
# backends' CMakeLists.txt for their rooms) is the one home of the rule;
# the host build and the DOS build both read it.
#
# A unit is a set of paths of src/ (folders, or files). It gets an include
# tree of its own in the build, include/<unit>/, in which symbolic links
# put its paths at their places under src/. A unit's sources are compiled
# with its own tree and the trees of the units it may use, and with no
# other include folder: an include of anything else, quoted or angled, from
# a file at any depth, is a compile error ("No such file or directory").
# Every header is compiled on its own as well, against what the units that
# include it are given, so that a header no source of its own unit includes
# is held to the rule too.
#
#   ringsift_unit(<unit> PATHS <globs of src/>... [EXCEPT <paths>...]
#                 [USES <units>...]      its headers and sources may include these
#                 [PRIVATE <units>...]   only its sources may include these
#                 [SOURCES <files>...]   generated sources of the unit
#                 [TARGET <name>]        another name than ringsift_<unit>
#                 [NOT_HOST])            compiled by a build of its own (DOS)
#
# creates ringsift_<unit> (or TARGET): an OBJECT library of the unit's .cpp files, or an
# INTERFACE library when it has none; a NOT_HOST unit gets its tree and its
# include list only. A unit may use only units defined before it.

set(RINGSIFT_INCLUDE_TREES ${CMAKE_BINARY_DIR}/include)

# Makes include/<unit>/ hold exactly the given paths of src/, as links.
function(ringsift_include_tree unit)
  set(root ${RINGSIFT_INCLUDE_TREES}/${unit})
  set(record ${RINGSIFT_INCLUDE_TREES}/${unit}.links)
  # Links made before and wanted no more go, so that a rule made stricter
  # holds without a fresh build tree. Only links are removed, never what
  # they point at.
  if(EXISTS ${record})
    file(STRINGS ${record} before)
    foreach(path IN LISTS before)
      if(NOT path IN_LIST ARGN AND IS_SYMLINK ${root}/${path})
        file(REMOVE ${root}/${path})
      endif()
    endforeach()
  endif()
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  list(JOIN ARGN "\n" lines)
  file(WRITE ${record} "${lines}\n")
endfunction()

# The include folders a unit's headers bring with them: its own tree and,
# through USES, those of every unit below it.
function(ringsift_unit_public_dirs out unit)
  get_property(defined GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_TREE SET)
  if(NOT defined)
    message(FATAL_ERROR "ringsift_unit: \"${unit}\" is used before it is defined")
  endif()
  get_property(dirs GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_TREE)
  get_property(uses GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_USES)
  foreach(used IN LISTS uses)
    ringsift_unit_public_dirs(more ${used})
    list(APPEND dirs ${more})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# The include folders a unit's sources are compiled with: its public ones
# and those its PRIVATE units bring.
function(ringsift_unit_include_dirs out)
  set(dirs)
  foreach(unit IN LISTS ARGN)
    ringsift_unit_public_dirs(public ${unit})
    list(APPEND dirs ${public})
    get_property(private GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_PRIVATE)
    foreach(used IN LISTS private)
      ringsift_unit_public_dirs(more ${used})
      list(APPEND dirs ${more})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# The unit a source belongs to (the one with the longest matching path of
# src/, or the one given it as a generated source), or "" for a file of no
# unit.
function(ringsift_unit_of out source)
  get_property(units GLOBAL PROPERTY RINGSIFT_UNITS)
  set(best "")
  set(best_length 0)
  foreach(unit IN LISTS units)
    get_property(generated GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_SOURCES)
    if(source IN_LIST generated)
      set(${out} ${unit} PARENT_SCOPE)
      return()
    endif()
    get_property(paths GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_PATHS)
    foreach(path IN LISTS paths)
      set(full ${CMAKE_SOURCE_DIR}/src/${path})
      string(LENGTH "${full}" length)
      if((source STREQUAL full OR source MATCHES "^${full}/") AND length GREATER best_length)
        set(best ${unit})
        set(best_length ${length})
      endif()
    endforeach()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

function(ringsift_unit unit)
  cmake_parse_arguments(PARSE_ARGV 1 UNIT "NOT_HOST" "TARGET" "PATHS;EXCEPT;USES;PRIVATE;SOURCES")
  set(paths)
  foreach(pattern IN LISTS UNIT_PATHS)
    file(GLOB found CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src
      ${CMAKE_SOURCE_DIR}/src/${pattern})
    list(APPEND paths ${found})
  endforeach()
  foreach(left_out IN LISTS UNIT_EXCEPT)
    list(REMOVE_ITEM paths ${left_out})
  endforeach()
  if(NOT paths)
    message(FATAL_ERROR "ringsift_unit(${unit}): PATHS ${UNIT_PATHS} match nothing in src/")
  endif()
  ringsift_include_tree(${unit} ${paths})
  set_property(GLOBAL APPEND PROPERTY RINGSIFT_UNITS ${unit})
  set_property(GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_PATHS ${paths})
  set_property(GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_TREE ${RINGSIFT_INCLUDE_TREES}/${unit})
  set_property(GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_USES ${UNIT_USES})
  set_property(GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_PRIVATE ${UNIT_PRIVATE})
  set_property(GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_SOURCES ${UNIT_SOURCES})
  set(target ringsift_${unit})
  if(UNIT_TARGET)
    set(target ${UNIT_TARGET})
  endif()
  set_property(GLOBAL PROPERTY RINGSIFT_UNIT_${unit}_TARGET ${target})

  set(sources ${UNIT_SOURCES})
  set(headers)
  foreach(path IN LISTS paths)
    set(full ${CMAKE_SOURCE_DIR}/src/${path})
    if(IS_DIRECTORY ${full})
      file(GLOB_RECURSE found_sources CONFIGURE_DEPENDS ${full}/*.cpp)
      file(GLOB_RECURSE found_headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${full}/*.h)
      list(APPEND sources ${found_sources})
      list(APPEND headers ${found_headers})
    elseif(path MATCHES "\\.cpp$")
      list(APPEND sources ${full})
    elseif(path MATCHES "\\.h$")
      list(APPEND headers ${path})
    endif()
  endforeach()

  # The DOS build and the layer test read what the unit's sources are
  # given, one -I a line (the host build gets the same from the links).
  ringsift_unit_include_dirs(dirs ${unit})
  list(TRANSFORM dirs PREPEND "-I")
  list(JOIN dirs "\n" lines)
  file(CONFIGURE OUTPUT ${RINGSIFT_INCLUDE_TREES}/${unit}.includes CONTENT "${lines}\n" @ONLY)
  if(UNIT_NOT_HOST)
    return()
  endif()

  if(sources)
    add_library(${target} OBJECT ${sources})
    target_compile_options(${target} PRIVATE ${RINGSIFT_WARNINGS})
    target_include_directories(${target} PUBLIC ${RINGSIFT_INCLUDE_TREES}/${unit})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${RINGSIFT_INCLUDE_TREES}/${unit})
    set(scope INTERFACE)
  endif()
  foreach(used IN LISTS UNIT_USES)
    get_property(used_target GLOBAL PROPERTY RINGSIFT_UNIT_${used}_TARGET)
    target_link_libraries(${target} ${scope} ${used_target})
  endforeach()
  foreach(used IN LISTS UNIT_PRIVATE)
    get_property(used_target GLOBAL PROPERTY RINGSIFT_UNIT_${used}_TARGET)
    if(sources)
      target_link_libraries(${target} PRIVATE ${used_target})
    endif()
  endforeach()

  # Each header on its own, with what the unit's users are given: a
  # developers' check, built with the tests only, and not again under the
  # sanitizers, which add nothing to a compile.
  if(headers AND BUILD_TESTING AND NOT RINGSIFT_SANITIZE)
    set(checks)
    foreach(header IN LISTS headers)
      string(MAKE_C_IDENTIFIER ${header} name)
      set(check ${CMAKE_BINARY_DIR}/header_check/${unit}/${name}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n" @ONLY)
      list(APPEND checks ${check})
    endforeach()
    add_library(${target}_header_check OBJECT ${checks})
    target_compile_options(${target}_header_check PRIVATE ${RINGSIFT_WARNINGS})
    target_link_libraries(${target}_header_check PRIVATE ${target})
  endif()
endfunction()
