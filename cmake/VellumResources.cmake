# SPDX-License-Identifier: MIT
# Built-in resources: files compiled into a program as byte arrays, looked up
# by name at run time (cmdserver/embedded_resource.h).
#
# vellum_embed_resources(TARGET NAMESPACE ns FUNCTION fn RESOURCES NAME=path ...)
# adds to TARGET a source defining
#   std::span<const cmdserver::EmbeddedResource> ns::fn();
# with one entry per NAME, in the order given. Paths are relative to the
# calling folder; the source is regenerated when a file changes.
set(VELLUM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)

function(vellum_embed_resources target)
  cmake_parse_arguments(ARG "" "NAMESPACE;FUNCTION" "RESOURCES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FUNCTION}_resources.cc)
  set(pairs "")
  set(files "")
  foreach(entry IN LISTS ARG_RESOURCES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} name)
    math(EXPR path_start "${eq} + 1")
    string(SUBSTRING "${entry}" ${path_start} -1 path)
    get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${path})
    string(APPEND pairs "${name}=${path}|")
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${ARG_NAMESPACE}
            -DFUNCTION=${ARG_FUNCTION} "-DPAIRS=${pairs}" -P ${VELLUM_EMBED_SCRIPT}
    DEPENDS ${files} ${VELLUM_EMBED_SCRIPT}
    COMMENT "Embedding resources for ${ARG_NAMESPACE}::${ARG_FUNCTION}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
