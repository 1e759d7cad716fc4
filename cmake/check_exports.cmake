# SPDX-License-Identifier: MIT
# Fails unless the shared library LIBRARY exports exactly the names in the
# list EXPORTED (run by the test vellum_shared_library adds).
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" rows "${table}")
set(found "")
foreach(row IN LISTS rows)
  # "name type value size"; the version nodes are absolute ("A") symbols.
  if(row MATCHES "^([^ ]+) ([^ A])")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
set(expected ${EXPORTED})
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports \"${found}\", the list says \"${expected}\"")
endif()
