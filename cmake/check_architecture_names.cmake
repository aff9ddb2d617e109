# Holds docs/architecture.md and docs/reference.md to the tree: every name
# the pages give in backticks must exist. A name that looks like a path (it has a '/', a '*',
# or ends like a file: .cpp, .h, ...) must be a file or folder of the tree:
# from the top when it has a '/', anywhere when it is a bare file name; a
# '*' stands for any characters of one name. Every other word of a
# backticked text (a function, class, member, constant, CMake target) must
# occur as a word in the sources, the CMake files or the scripts.
#
#   cmake -DROOT=<source tree> [-DPAGE=<page>[;<page>...]] -P check_architecture_names.cmake
#
# Prints each missing name with the page's line, and fails when there is
# any.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT must name the source tree")
endif()
if(NOT DEFINED PAGE)
  set(PAGE "${ROOT}/docs/architecture.md" "${ROOT}/docs/reference.md")
endif()

# Backticked texts that are patterns or examples, not names of this tree:
# each is left out as a whole, on purpose.
set(pattern_texts
  "feature.h" "feature.cpp" "feature_posix.cpp" "feature_win32.cpp"
  "_posix.cpp" "_win32.cpp" "_posix_test.cpp" "_win32_test.cpp"
  "<folder>_tests" "<tool>_tests" "tests/<folder>" "tools/<tool>/" "tests/tools/<tool>"
  "ulkprog-<tool>: <text>" "ulkprog: the operator window cannot be opened: <reason>")
# Names the page gives that are not this tree's: what the build makes or
# installs, what a user has, and others' libraries and calls the page
# weighs against our own.
set(outside_names libulkprog-qt.so lib/ulkprog/ /bin/sh QSettings QTcpSocket strtod)

# The samples that the checks' second entries run on, wrong on purpose:
# their files and words are no part of the tree the page describes.
set(samples tests/layering/ tests/architecture/ tests/format/)

# The files and folders of the tree: .git, build trees and the samples'
# files left out. A build tree is any folder with a CMakeCache.txt, and
# every top folder .gitignore leaves out (build*, dist, fuzz's work corpus)
# whether its cache is written yet or not: CI configures and fuzzes in them
# while this check runs, so their files come and go under the walk.
file(GLOB tops RELATIVE "${ROOT}" LIST_DIRECTORIES true "${ROOT}/*" "${ROOT}/.ci")
set(tree_files "")
set(tree_dirs "")
foreach(top IN LISTS tops)
  if(top STREQUAL ".git" OR top MATCHES "^(build.*|dist)$" OR EXISTS "${ROOT}/${top}/CMakeCache.txt")
    continue()
  endif()
  if(IS_DIRECTORY "${ROOT}/${top}")
    file(GLOB_RECURSE found RELATIVE "${ROOT}" LIST_DIRECTORIES true "${ROOT}/${top}/*")
    list(APPEND tree_dirs "${top}")
    foreach(path IN LISTS found)
      if(path MATCHES "^fuzz/corpus-work(/|$)")
        continue()
      endif()
      set(sample FALSE)
      foreach(prefix IN LISTS samples)
        string(FIND "${path}/" "${prefix}" at)
        if(at EQUAL 0)
          set(sample TRUE)
        endif()
      endforeach()
      if(IS_DIRECTORY "${ROOT}/${path}")
        list(APPEND tree_dirs "${path}")
      elseif(NOT sample)
        list(APPEND tree_files "${path}")
      endif()
    endforeach()
  else()
    list(APPEND tree_files "${top}")
  endif()
endforeach()

# The words of the sources, CMake files and scripts (not of the pages).
set(words_text "")
foreach(path IN LISTS tree_files)
  get_filename_component(name "${path}" NAME)
  get_filename_component(ext "${path}" LAST_EXT)
  if(path MATCHES "\\.(cpp|h|c|cmake|in|wxs|sh|py)$" OR name STREQUAL "CMakeLists.txt"
     OR (ext STREQUAL "" AND path MATCHES "^(scripts|\\.ci|packaging|tests)/"))
    if(name MATCHES "^README")
      continue()
    endif()
    file(READ "${ROOT}/${path}" text)
    string(APPEND words_text "\n${text}")
  endif()
endforeach()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*(-[A-Za-z0-9_]+)*" words "${words_text}")
list(REMOVE_DUPLICATES words)

# A glob of one path to a regular expression over the whole path.
function(glob_regex glob out)
  string(REGEX REPLACE "([.+?^$()|])" "\\\\\\1" regex "${glob}")
  string(REPLACE "*" "[^/]*" regex "${regex}")
  set(${out} "${regex}" PARENT_SCOPE)
endfunction()

# TRUE when the path-like name is a file or folder of the tree.
function(path_exists name out)
  set(${out} FALSE PARENT_SCOPE)
  string(REGEX REPLACE "/$" "" bare "${name}")
  if(NOT name MATCHES "\\*")
    if(name MATCHES "/")
      if(bare IN_LIST tree_files OR bare IN_LIST tree_dirs)
        set(${out} TRUE PARENT_SCOPE)
      endif()
      return()
    endif()
  endif()
  glob_regex("${bare}" regex)
  if(name MATCHES "/")
    set(regex "^${regex}")
  else()
    set(regex "(^|/)${regex}")
  endif()
  # A glob without an extension of its own may stand for a file's name
  # without its extension (*_win32 for clock_win32.cpp).
  set(file_regex "${regex}(\\.[^/]*)?$")
  foreach(path IN LISTS tree_files)
    if(path MATCHES "${file_regex}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(name MATCHES "/")
    foreach(path IN LISTS tree_dirs)
      if(path MATCHES "${regex}$")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endif()
endfunction()

set(file_endings "\\.(cpp|h|c|cmake|in|txt|wxs|ini|so|md|sh|py|rc|svg|desktop|\\*)$")

set(missing "")
set(names_checked 0)
foreach(one_page IN LISTS PAGE)
  # The page as its lines name it: from the top of the tree when it is in it.
  file(RELATIVE_PATH page_name "${ROOT}" "${one_page}")
  if(page_name MATCHES "^\\.\\./")
    set(page_name "${one_page}")
  endif()
  file(READ "${one_page}" page)
  # One list item per line; the characters a CMake list treats specially are
  # left out of the backticked texts by the same stroke.
  foreach(special "[" "]" ";" "\\")
    string(REPLACE "${special}" " " page "${page}")
  endforeach()
  string(REPLACE "\n" ";" lines "${page}")

  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX MATCHALL "`[^`]+`" spans "${line}")
    foreach(span IN LISTS spans)
      string(REGEX REPLACE "^`(.*)`$" "\\1" span "${span}")
      string(STRIP "${span}" span)
      # A whole text in <...> is a system header (<unistd.h>) or a control
      # byte of the notation (<ETX>), neither of them the tree's.
      if(span IN_LIST pattern_texts OR span MATCHES "^<[^<>]+>$")
        continue()
      endif()
      # Tokens: runs of name and path characters; dashes that begin a token
      # (--help) are an option's, not its name's.
      string(REGEX MATCHALL "[A-Za-z0-9_.*/<>-]+" tokens "${span}")
      foreach(token IN LISTS tokens)
        string(REGEX REPLACE "^[-.<>]+" "" token "${token}")
        string(REGEX REPLACE "[.<>]+$" "" token "${token}")
        if(token STREQUAL "" OR token MATCHES "^[0-9]" OR token IN_LIST outside_names)
          continue()
        endif()
        if(token MATCHES "[/*]" OR token MATCHES "${file_endings}")
          string(REGEX REPLACE "[<>]" "" token "${token}")
          math(EXPR names_checked "${names_checked} + 1")
          path_exists("${token}" found)
          if(NOT found)
            list(APPEND missing "${page_name}:${number}: no file or folder `${token}`")
          endif()
          continue()
        endif()
        # Words joined by '.', '<' or '>' (RichEdit2.Add, unique_ptr<TForm1>)
        # are names one by one.
        string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*(-[A-Za-z0-9_]+)*" parts "${token}")
        foreach(part IN LISTS parts)
          if(part IN_LIST outside_names)
            continue()
          endif()
          math(EXPR names_checked "${names_checked} + 1")
          if(NOT part IN_LIST words)
            list(APPEND missing "${page_name}:${number}: no name `${part}` in the sources")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(names_checked EQUAL 0)
  message(FATAL_ERROR "no backticked names in ${PAGE}: nothing was checked")
endif()
list(REMOVE_DUPLICATES missing)
list(LENGTH missing count)
if(count GREATER 0)
  foreach(entry IN LISTS missing)
    message(STATUS "${entry}")
  endforeach()
  message(FATAL_ERROR "${count} name(s) of the pages are not in the tree")
endif()
message(STATUS "architecture names: ${names_checked} names of the pages are in the tree")
