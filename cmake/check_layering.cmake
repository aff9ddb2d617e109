# Holds the code to its layers (docs/architecture.md draws them): every
# #include of the product's folders, "..." or <...>, of the project's own
# headers is checked against the folders its own folder may include; every
# other <...> header of the product, the tests, the benchmarks and the fuzz
# targets must be a standard C or C++ header, or belong to a family of
# headers (POSIX, Windows, Qt, the test libraries) that may be included
# where the file is.
#
#   cmake -DROOT=<source tree> -P check_layering.cmake
#
# Prints one line per wrong include, file:line first, and fails when there
# is any.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()

# The layers, bottom up, and what each may include besides itself. A tool
# is its own folder: tools/termsim may include tools/termsim, not
# tools/report.
set(allowed_protocol "")
set(allowed_connection protocol)
set(allowed_shared protocol)
set(allowed_system shared protocol)
set(allowed_components system shared protocol)
set(allowed_log system shared protocol)
set(allowed_qt components system shared protocol)
set(allowed_win32 components system shared protocol)
# Never a window system: the program links one's entry points instead.
set(allowed_app protocol connection shared system components log)
# An entry may be one header rather than a folder.
set(allowed_tools protocol connection shared system tools/option_cursor.h tools/option_values.h)
set(layers protocol connection shared system components log qt win32 app tools)
# Generated into the build tree: the version of the program and its tools.
set(generated_headers ulk_version.h)
set(generated_for app tools)

# Folders that include every layer: only their system headers are checked.
set(test_folders tests bench fuzz)
# This check's own wrong includes, made to fail it.
set(not_checked tests/layering/)

# Test files that still choose their system by #ifdef, or are one system's
# leaf under a name without its suffix: until each becomes a pair of leaves,
# both systems' headers are let through there. Drop a line when it does.
set(both_systems_for_now
  tests/components/ini_file_test.cpp # the POSIX cases under #ifndef _WIN32
  tests/support/child_process.cpp    # the POSIX leaf of child_process_win32.cpp
  tests/support/child_process.h      # pid_t
  tests/support/form_fixture.h       # usleep, which mingw-w64's unistd.h has too
  tests/support/test_sockets.h)      # Winsock or BSD sockets by #ifdef _WIN32

# Folders (or files) built for one system only: there that system's headers
# need no suffix. A file's own suffix, _posix or _win32 (also _posix_test,
# _win32_test), comes first.
set(posix_rooms qt tests/qt tests/endtoend tests/package bench fuzz)
set(win32_rooms win32 tests/win32 tests/wine)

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
# the Windows C runtime's) is allowed where either is.
set(families posix win32 qt gtest benchmark fuzzer)
set(posix_name "POSIX headers")
set(win32_name "Windows headers")
set(qt_name "Qt headers")
set(gtest_name "GoogleTest's headers")
set(benchmark_name "Google Benchmark's headers")
set(fuzzer_name "libFuzzer's helpers")
set(posix_headers "^(unistd|fcntl|poll|dlfcn|dirent|pwd|grp|langinfo|iconv|spawn|sched|strings|netdb|pthread|termios|syslog)\\.h$|^(sys|netinet|arpa)/")
string(REPLACE ";" "/, " posix_where "*_posix leaves and the folders built for POSIX only: ${posix_rooms}/")
set(win32_headers "^(windows|winsock2|ws2tcpip|shellapi|commctrl|mmsystem|psapi|shlobj|knownfolders|aclapi|io|fcntl)\\.h$")
string(REPLACE ";" "/, " win32_where "*_win32 leaves and the folders built for Windows only: ${win32_rooms}/")
set(qt_headers "^Q")
set(qt_rooms qt tests/qt bench)
string(REPLACE ";" "/, " qt_where "${qt_rooms}/")
set(gtest_headers "^(gtest|gmock)/")
set(gtest_rooms tests)
set(gtest_where "tests/")
set(benchmark_headers "^benchmark/")
set(benchmark_rooms bench)
set(benchmark_where "bench/")
set(fuzzer_headers "^fuzzer/")
set(fuzzer_rooms fuzz)
set(fuzzer_where "fuzz/")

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

# One project include of a product file against the table: appends to
# the caller's violations.
function(check_project_include file layer own included where)
  if(NOT included MATCHES "/")
    if(NOT included IN_LIST generated_headers)
      list(APPEND violations "${where}: name every header by its path from the top")
    elseif(NOT layer IN_LIST generated_for)
      list(APPEND violations "${where}: the generated header is for app/ and tools/ only")
    endif()
    set(violations "${violations}" PARENT_SCOPE)
    return()
  endif()
  layer_of("${included}" target)
  if(target STREQUAL own)
    return()
  endif()
  if(included MATCHES "^system/internal/" AND NOT layer STREQUAL "system")
    list(APPEND violations "${where}: system/internal/ is for the system layer's own leaves")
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
    list(APPEND violations "${where}: not a standard C or C++ header, nor in a family of cmake/check_layering.cmake")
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
    string(FIND "${file}" "${not_checked}" at)
    if(at EQUAL 0)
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
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include")
        continue()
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
          check_system_include("${file}" "${system}" "${included}" "${where}")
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
