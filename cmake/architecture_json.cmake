# Reading docs/architecture.json in script mode, for the checks and the page
# made from it. The including script reads the file into `json` and names it
# in `json_file`, which errors quote.
#
#   json_get(OUT PATH...)               the text at a path; a missing one is an error
#   json_length(OUT PATH...)            the number of entries at a path, 0 when missing
#   json_texts(OUT PATH... [FIELD F])   a list of texts, or field F of each
#                                       entry of a list of objects, as a CMake list
#   json_indexes(OUT PATH...)           the indexes of the entries at a path

function(json_get out)
  string(JSON value ERROR_VARIABLE failed GET "${json}" ${ARGN})
  if(failed)
    message(FATAL_ERROR "${json_file}: ${failed}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(json_length out)
  string(JSON value ERROR_VARIABLE failed LENGTH "${json}" ${ARGN})
  if(failed)
    set(value 0)
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(json_texts out)
  cmake_parse_arguments(arg "" "FIELD" "" ${ARGN})
  json_length(n ${arg_UNPARSED_ARGUMENTS})
  set(items "")
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      json_get(item ${arg_UNPARSED_ARGUMENTS} ${i} ${arg_FIELD})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

function(json_indexes out)
  json_length(n ${ARGN})
  set(indexes "")
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      list(APPEND indexes ${i})
    endforeach()
  endif()
  set(${out} "${indexes}" PARENT_SCOPE)
endfunction()
