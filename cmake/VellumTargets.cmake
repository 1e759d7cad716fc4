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

# vellum_program(NAME SOURCES ... [DEPS ...])
function(vellum_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${VELLUM_VERSION_NOTE})
  target_link_libraries(${name} PRIVATE vellum_options ${ARG_DEPS})
endfunction()
