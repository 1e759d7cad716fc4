# SPDX-License-Identifier: MIT
# Helpers every subsystem uses to declare its library, its tests and its programs.

add_library(vellum_options INTERFACE)
target_compile_options(vellum_options INTERFACE -Wall -Wextra)
target_include_directories(vellum_options INTERFACE ${PROJECT_SOURCE_DIR})
if(VELLUM_SANITIZE)
  target_compile_options(vellum_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vellum_options INTERFACE -fsanitize=address,undefined)
endif()

# The version information every program and library carries (read back by
# platform/file_version.h): the project version, missing parts counted as 0.
foreach(part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()
set(VELLUM_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(VELLUM_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(VELLUM_VERSION_BUILD ${PROJECT_VERSION_PATCH})
set(VELLUM_VERSION_REVISION ${PROJECT_VERSION_TWEAK})
set(VELLUM_VERSION_NOTE ${CMAKE_BINARY_DIR}/generated/version_note.cc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_note.cc.in ${VELLUM_VERSION_NOTE} @ONLY)

# vellum_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(vellum_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC vellum_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# vellum_tests(NAME SOURCES ... [DEPS ...])
# One GoogleTest binary per subsystem; every test runs in a throw-away VELLUM_HOME
# (see platform/testing/scoped_home.h), never in the user's real folders.
function(vellum_tests name)
  if(NOT VELLUM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${VELLUM_VERSION_NOTE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vellum_test_support GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    NO_PRETTY_VALUES  # case numbers, not the bytes of a case, name parameterised tests
    PROPERTIES ENVIRONMENT "VELLUM_HOME=${CMAKE_BINARY_DIR}/test-home"
               TIMEOUT 300)
endfunction()

# vellum_browser_test(NAME SCRIPT [TIMEOUT seconds])
# A Playwright test in Debian's Chromium (ui/tests/SCRIPT), run by node against
# this build's programs; left out where node is missing.
function(vellum_browser_test name script)
  if(NOT VELLUM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  find_program(VELLUM_NODE node)
  if(NOT VELLUM_NODE)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${VELLUM_NODE} ${PROJECT_SOURCE_DIR}/ui/tests/${script})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELLUM_BUILD_DIR=${CMAKE_BINARY_DIR};VELLUM_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT ${ARG_TIMEOUT})
endfunction()

# vellum_program(NAME SOURCES ... [DEPS ...])
function(vellum_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${VELLUM_VERSION_NOTE})
  target_link_libraries(${name} PRIVATE vellum_options ${ARG_DEPS})
endfunction()

# Makes the static libraries in `targets`, and those they link, position-
# independent, so that a shared library can hold them.
function(_vellum_make_position_independent)
  foreach(entry IN LISTS ARGN)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
    if(NOT TARGET ${entry})
      continue()
    endif()
    get_target_property(imported ${entry} IMPORTED)
    get_target_property(type ${entry} TYPE)
    if(imported OR NOT type MATCHES "STATIC_LIBRARY|OBJECT_LIBRARY")
      continue()
    endif()
    get_target_property(done ${entry} POSITION_INDEPENDENT_CODE)
    if(done)
      continue()
    endif()
    set_target_properties(${entry} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    get_target_property(links ${entry} LINK_LIBRARIES)
    if(links)
      _vellum_make_position_independent(${links})
    endif()
  endforeach()
endfunction()

# vellum_shared_library(NAME SOURCES ... [DEPS ...] EXPORTS file)
# A library that other programs load (the updater, the control, the player):
# built position-independent together with its static DEPS (declared
# earlier), as build/bin/NAME.so beside the programs, exporting only the names
# listed in EXPORTS (one C name a line; "#" starts a comment). A test checks
# that the built object exports exactly those names.
function(vellum_shared_library name)
  cmake_parse_arguments(ARG "" "EXPORTS" "SOURCES;DEPS" ${ARGN})
  get_filename_component(exports_file ${ARG_EXPORTS} ABSOLUTE)
  file(STRINGS ${exports_file} lines)
  set(exported "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND exported ${line})
    endif()
  endforeach()
  if(NOT exported)
    message(FATAL_ERROR "vellum_shared_library(${name}): ${ARG_EXPORTS} lists no name")
  endif()
  list(JOIN exported ";\n    " joined)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${joined};\n  local: *;\n};\n")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${exports_file})

  add_library(${name} SHARED ${ARG_SOURCES} ${VELLUM_VERSION_NOTE})
  target_link_libraries(${name} PRIVATE vellum_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    PREFIX ""
    LINK_DEPENDS ${script}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  _vellum_make_position_independent(${ARG_DEPS})

  if(VELLUM_BUILD_TESTS)
    add_test(NAME ${name}_exports
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${name}> "-DEXPORTED=${exported}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/check_exports.cmake)
  endif()
endfunction()
