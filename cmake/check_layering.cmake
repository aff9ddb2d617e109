# Holds the product code to its layers (docs/architecture.md draws them):
# every #include "..." of a file is checked against the folders its own
# folder may include, and system headers against the room they belong to.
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
# The settings reader is the one component a tool uses (the report reads
# the program's settings the way the program does).
set(allowed_tools protocol connection shared system tools/option_cursor.h tools/option_values.h)
set(layers protocol connection shared system components log qt win32 app tools)
# Only these reach the components: the tools only through this header.
set(components_for_tools components/ini_file.h)
# Generated into the build tree: the version of the program and its tools.
set(generated_headers ulk_version.h)
set(generated_for app tools)

# System headers that belong to one system: POSIX ones in *_posix leaves and
# in the Qt room (which runs on POSIX systems only), Windows ones in *_win32
# leaves and in the Win32 room. Qt's only in the Qt room.
set(posix_headers_regex "^(unistd\\.h|poll\\.h|dlfcn\\.h|pwd\\.h|langinfo\\.h|iconv\\.h|sys/.*|netinet/.*|arpa/.*)$")
set(windows_headers_regex "^(windows\\.h|winsock2\\.h|ws2tcpip\\.h|shellapi\\.h|commctrl\\.h|mmsystem\\.h|psapi\\.h|shlobj\\.h|knownfolders\\.h|io\\.h)$")
set(qt_headers_regex "^Q")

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

set(violations "")
set(checked 0)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    layer_of("${file}" own)
    get_filename_component(name "${file}" NAME_WE)
    set(posix_leaf FALSE)
    set(windows_leaf FALSE)
    if(name MATCHES "_posix$" OR layer STREQUAL "qt")
      set(posix_leaf TRUE)
    endif()
    if(name MATCHES "_win32$" OR layer STREQUAL "win32")
      set(windows_leaf TRUE)
    endif()
    file(STRINGS "${ROOT}/${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included "${CMAKE_MATCH_1}")
        set(where "${file}:${number}: includes \"${included}\"")
        if(NOT included MATCHES "/")
          if(NOT included IN_LIST generated_headers)
            list(APPEND violations "${where}: name every header by its path from the top")
          elseif(NOT layer IN_LIST generated_for)
            list(APPEND violations "${where}: the generated header is for app/ and tools/ only")
          endif()
          continue()
        endif()
        layer_of("${included}" target)
        if(target STREQUAL own)
          continue()
        endif()
        if(included MATCHES "^system/internal/" AND NOT layer STREQUAL "system")
          list(APPEND violations "${where}: system/internal/ is for the system layer's own leaves")
          continue()
        endif()
        if(layer STREQUAL "tools" AND target STREQUAL "components"
           AND NOT included IN_LIST components_for_tools)
          list(APPEND violations "${where}: a tool uses no component but the settings reader")
          continue()
        endif()
        if(NOT target IN_LIST allowed_${layer})
          string(REPLACE ";" ", " may "${allowed_${layer}}")
          if(may STREQUAL "")
            set(may "nothing outside itself")
          endif()
          list(APPEND violations "${where}: ${layer}/ may include ${may}")
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(included "${CMAKE_MATCH_1}")
        set(where "${file}:${number}: includes <${included}>")
        if(included MATCHES "${qt_headers_regex}" AND NOT layer STREQUAL "qt")
          list(APPEND violations "${where}: Qt belongs to qt/ alone")
        elseif(included MATCHES "${windows_headers_regex}" AND NOT windows_leaf)
          list(APPEND violations "${where}: Windows headers belong to *_win32 leaves and win32/")
        elseif(included MATCHES "${posix_headers_regex}" AND NOT posix_leaf)
          list(APPEND violations "${where}: POSIX headers belong to *_posix leaves and qt/")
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
