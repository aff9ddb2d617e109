# Holds the code to its layers (docs/architecture.md draws them, the rules
# are docs/architecture.json's and docs/reference.md states them): every
# #include of the product's folders, "..." or <...>, of the project's own
# headers is checked against the folders its own folder may include; every
# other <...> header of the product, the tests, the benchmarks and the fuzz
# targets must be a standard C or C++ header, or belong to a family of
# headers (POSIX, Windows, Qt, the test libraries) that may be included
# where the file is.
#
#   cmake -DROOT=<source tree> [-DRULES=<rules file>] -P check_layering.cmake
#
# Prints one line per wrong include, file:line first, and fails when there
# is any.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

# The rules live in docs/architecture.json, which docs/reference.md is made
# from: the layers bottom up and what each may include besides itself (a
# tool is its own folder: tools/termsim may include tools/termsim, not
# tools/report; an entry may be one header rather than a folder), the
# generated headers, the folders that include every layer, the test files
# that wait to be split into leaves, and the folders built for one system.
if(NOT DEFINED RULES)
  set(RULES "${CMAKE_CURRENT_LIST_DIR}/../docs/architecture.json")
endif()
set(json_file "${RULES}")
file(READ "${json_file}" json)
include(${CMAKE_CURRENT_LIST_DIR}/architecture_json.cmake)

json_texts(layers layers FIELD folder)
set(index 0)
foreach(layer IN LISTS layers)
  json_texts(allowed_${layer} layers ${index} may_include)
  math(EXPR index "${index} + 1")
endforeach()
json_get(internal_folder internal folder)
json_get(internal_for internal for)
json_get(internal_why internal why)
json_texts(generated_headers generated_headers FIELD header)
set(generated_for "")
set(index 0)
foreach(header IN LISTS generated_headers)
  json_texts(for generated_headers ${index} for)
  list(APPEND generated_for ${for})
  math(EXPR index "${index} + 1")
endforeach()
json_texts(test_folders test_folders)
json_texts(not_checked not_checked FIELD folder)
json_texts(both_systems_for_now both_systems_for_now FIELD file)
json_texts(posix_rooms posix_rooms)
json_texts(win32_rooms win32_rooms)

# The standard headers, which any file may include: those of C++20 and its
# C headers, and those of C17.
set(standard_headers
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
  ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view strstream syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
  assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
  setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h
  stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h)

# Every other header belongs to a family, and a family to the places that
# may include it. A header no family names is refused: add it to the
# family it belongs to. A header in two families (fcntl.h is POSIX's and
# the Windows C runtime's) is allowed where either is. In the rules a
# family's header is a name (unistd.h), a folder (sys/) or the start of
# a name (Q*).
json_texts(families families FIELD family)
set(index 0)
foreach(family IN LISTS families)
  json_get(${family}_name families ${index} name)
  json_texts(headers families ${index} headers)
  set(regex "")
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "([.+?^$()|])" "\\\\\\1" escaped "${header}")
    if(header MATCHES "/$")
      set(one "^${escaped}")
    elseif(header MATCHES "\\*$")
      string(REGEX REPLACE "\\*$" "" escaped "${escaped}")
      set(one "^${escaped}")
    else()
      set(one "^${escaped}$")
    endif()
    if(regex STREQUAL "")
      set(regex "${one}")
    else()
      string(APPEND regex "|${one}")
    endif()
  endforeach()
  set(${family}_headers "${regex}")
  string(JSON where ERROR_VARIABLE no_where GET "${json}" families ${index} where)
  if(NOT no_where AND where STREQUAL "system")
    string(REPLACE ";" "/, " ${family}_where "*_${family} leaves, the ${family} half of #ifdef _WIN32 in system/ and the folders built for ${family} only: ${${family}_rooms}/")
  else()
    json_texts(${family}_rooms families ${index} rooms)
    string(REPLACE ";" "/, " ${family}_where "${${family}_rooms}/")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

# The layer a path from the top belongs to: its first folder, and for the
# tools the tool's folder (or the one shared header of the tools).
function(layer_of path out)
  string(REGEX MATCH "^[^/]+" first "${path}")
  if(first STREQUAL "tools")
    if(path MATCHES "^tools/[^/]+/")
      string(REGEX MATCH "^tools/[^/]+" first "${path}")
    else()
      set(first "${path}")
    endif()
  endif()
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

# TRUE when path lies in one of the folders (or is one of the files) listed.
function(in_rooms path rooms out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(room IN LISTS rooms)
    string(FIND "${path}" "${room}/" at)
    if(path STREQUAL room OR at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The system a file is built for: posix, win32, or nothing (every system).
# A list of both for the files that wait to be split.
function(system_of path out)
  get_filename_component(name "${path}" NAME_WE)
  set(system "")
  if(path IN_LIST both_systems_for_now)
    set(system "posix;win32")
  elseif(name MATCHES "_posix(_test)?$")
    set(system posix)
  elseif(name MATCHES "_win32(_test)?$")
    set(system win32)
  else()
    in_rooms("${path}" "${posix_rooms}" posix)
    in_rooms("${path}" "${win32_rooms}" win32)
    if(posix)
      set(system posix)
    elseif(win32)
      set(system win32)
    endif()
  endif()
  set(${out} "${system}" PARENT_SCOPE)
endfunction()

# The open #if blocks after one #if, #ifdef, #ifndef, #elif, #else or
# #endif line. Only _WIN32 alone makes a half: #ifdef _WIN32 and
# #if defined(_WIN32) the win32 one, #ifndef _WIN32 and #if !defined(_WIN32)
# the posix one, #else the other; an #elif or any other condition says
# nothing of the system.
function(half_after line halves out)
  set(bare "[ \t]*(//.*|/\\*.*)?$")
  if(line MATCHES "^[ \t]*#[ \t]*endif")
    list(LENGTH halves open)
    if(open GREATER 0)
      list(POP_BACK halves)
    endif()
  elseif(line MATCHES "^[ \t]*#[ \t]*else")
    list(LENGTH halves open)
    if(open GREATER 0)
      list(POP_BACK halves last)
      if(last STREQUAL "win32")
        list(APPEND halves posix)
      elseif(last STREQUAL "posix")
        list(APPEND halves win32)
      else()
        list(APPEND halves -)
      endif()
    endif()
  elseif(line MATCHES "^[ \t]*#[ \t]*elif")
    list(LENGTH halves open)
    if(open GREATER 0)
      list(POP_BACK halves)
      list(APPEND halves -)
    endif()
  elseif(line MATCHES "^[ \t]*#[ \t]*(ifdef[ \t]+_WIN32|if[ \t]+defined[ \t]*\\(?[ \t]*_WIN32[ \t]*\\)?)${bare}")
    list(APPEND halves win32)
  elseif(line MATCHES "^[ \t]*#[ \t]*(ifndef[ \t]+_WIN32|if[ \t]+![ \t]*defined[ \t]*\\(?[ \t]*_WIN32[ \t]*\\)?)${bare}")
    list(APPEND halves posix)
  else()
    list(APPEND halves -)
  endif()
  set(${out} "${halves}" PARENT_SCOPE)
endfunction()

# The system of the innermost half among the open #if blocks, or nothing.
function(innermost_half halves out)
  set(${out} "" PARENT_SCOPE)
  list(REVERSE halves)
  foreach(half IN LISTS halves)
    if(NOT half STREQUAL "-")
      set(${out} "${half}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# One project include of a product file against the table: appends to
# the caller's violations.
function(check_project_include file layer own included where)
  if(NOT included MATCHES "/")
    if(NOT included IN_LIST generated_headers)
      list(APPEND violations "${where}: name every header by its path from the top")
    elseif(NOT layer IN_LIST generated_for)
      string(REPLACE ";" "/ and " for_text "${generated_for}")
      list(APPEND violations "${where}: the generated header is for ${for_text}/ only")
    endif()
    set(violations "${violations}" PARENT_SCOPE)
    return()
  endif()
  layer_of("${included}" target)
  if(target STREQUAL own)
    return()
  endif()
  string(FIND "${included}" "${internal_folder}" internal_at)
  if(internal_at EQUAL 0 AND NOT layer STREQUAL internal_for)
    list(APPEND violations "${where}: ${internal_folder} is for the system layer's own leaves")
  elseif(NOT target IN_LIST allowed_${layer} AND NOT included IN_LIST allowed_${layer})
    string(REPLACE ";" ", " may "${allowed_${layer}}")
    if(may STREQUAL "")
      set(may "nothing outside itself")
    endif()
    list(APPEND violations "${where}: ${layer}/ may include ${may}")
  endif()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

# One <...> header that is not the project's: appends to the caller's
# violations unless it is standard or its family may be included here.
function(check_system_include file system included where)
  if(included IN_LIST standard_headers)
    return()
  endif()
  set(first_family "")
  foreach(family IN LISTS families)
    if(NOT included MATCHES "${${family}_headers}")
      continue()
    endif()
    if(first_family STREQUAL "")
      set(first_family ${family})
    endif()
    if(family STREQUAL "posix" OR family STREQUAL "win32")
      if(family IN_LIST system)
        return()
      endif()
    else()
      in_rooms("${file}" "${${family}_rooms}" here)
      if(here)
        return()
      endif()
    endif()
  endforeach()
  if(first_family STREQUAL "")
    list(APPEND violations "${where}: not a standard C or C++ header, nor in a family of docs/architecture.json")
  else()
    list(APPEND violations "${where}: ${${first_family}_name} belong to ${${first_family}_where}")
  endif()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

# The project's own folders: a <...> include that starts with one of them,
# names a generated header or a file of the tree (the tests also include
# from tests/), is the project's and held to the table.
set(project_folders ${layers} ${test_folders})

set(violations "")
set(checked 0)
foreach(folder IN LISTS layers test_folders)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    set(skip FALSE)
    foreach(folder_not_checked IN LISTS not_checked)
      string(FIND "${file}" "${folder_not_checked}" at)
      if(at EQUAL 0)
        set(skip TRUE)
      endif()
    endforeach()
    if(skip)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    set(product FALSE)
    if(folder IN_LIST layers)
      set(product TRUE)
    endif()
    layer_of("${file}" own)
    system_of("${file}" system)
    # One list item per line, empty lines kept: the characters a CMake list
    # treats specially never matter in an include line.
    file(READ "${ROOT}/${file}" text)
    foreach(special "[" "]" ";" "\\")
      string(REPLACE "${special}" "_" text "${text}")
    endforeach()
    string(REPLACE "\n" ";" lines "${text}")
    set(number 0)
    # The open #if blocks, innermost last: win32 or posix for a half of
    # #ifdef _WIN32 (or its #ifndef, or its #else), - for any other.
    set(halves "")
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif)([ \t(!]|$)")
        half_after("${line}" "${halves}" halves)
        continue()
      endif()
      if(NOT line MATCHES "^[ \t]*#[ \t]*include")
        continue()
      endif()
      # In the system layer a file may hold both systems' sides of a feature,
      # each under its half of #ifdef _WIN32: there an include is that
      # system's. Elsewhere the file's name or folder alone says.
      set(line_system "${system}")
      if(own STREQUAL "system")
        innermost_half("${halves}" half)
        if(NOT half STREQUAL "")
          set(line_system "${half}")
        endif()
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included "${CMAKE_MATCH_1}")
        if(product)
          check_project_include("${file}" ${folder} ${own} "${included}"
                                "${file}:${number}: includes \"${included}\"")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(included "${CMAKE_MATCH_1}")
        set(where "${file}:${number}: includes <${included}>")
        string(REGEX MATCH "^[^/]+" first "${included}")
        set(tree_file FALSE)
        if(included MATCHES "/" AND (first IN_LIST project_folders OR EXISTS "${ROOT}/${included}"
                                     OR EXISTS "${ROOT}/tests/${included}"))
          set(tree_file TRUE)
        endif()
        if(tree_file OR included IN_LIST generated_headers)
          if(product)
            check_project_include("${file}" ${folder} ${own} "${included}" "${where}")
          endif()
        else()
          check_system_include("${file}" "${line_system}" "${included}" "${where}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source files under ${ROOT}: nothing was checked")
endif()
list(LENGTH violations count)
if(count GREATER 0)
  foreach(violation IN LISTS violations)
    message(STATUS "${violation}")
  endforeach()
  message(FATAL_ERROR "${count} include(s) cross the layers (docs/architecture.md)")
endif()
message(STATUS "layering: ${checked} files keep to their layers")
