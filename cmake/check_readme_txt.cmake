# README.txt of the Windows zip and installer (packaging/windows/README.txt.in)
# says some things these pages say too. Each block of README.md or docs/*.md
# under ROOT marked by a line
#
#   <!-- as in README.txt -->
#
# just before its ``` fence must stand in README.txt.in word for word, blanks
# and line breaks included, so the two cannot drift apart. At least one such
# block must be there: the check never passes on nothing.
#
#   cmake -DROOT=<tree> -P check_readme_txt.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -P check_readme_txt.cmake")
endif()
set(txt_name packaging/windows/README.txt.in)
file(READ "${ROOT}/${txt_name}" txt)

file(GLOB pages "${ROOT}/docs/*.md")
set(pages "${ROOT}/README.md" ${pages})
set(blocks 0)
set(missing 0)
foreach(page IN LISTS pages)
  if(NOT EXISTS "${page}")
    continue()
  endif()
  file(RELATIVE_PATH page_name "${ROOT}" "${page}")
  file(READ "${page}" text)
  # Lines as a list: ';', '[' and ']' would split or glue its items.
  string(REPLACE ";" "<ulk-semicolon>" text "${text}")
  string(REPLACE "[" "<ulk-lb>" text "${text}")
  string(REPLACE "]" "<ulk-rb>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(state outside) # outside, marked (the fence comes next), inside
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(state STREQUAL "outside")
      if(line STREQUAL "<!-- as in README.txt -->")
        set(state marked)
        set(marked_at ${number})
      endif()
    elseif(state STREQUAL "marked")
      if(NOT line MATCHES "^```")
        message("${page_name}:${marked_at}: the mark is not followed by a ``` block")
        math(EXPR missing "${missing} + 1")
        set(state outside)
      else()
        set(state inside)
        set(block "")
      endif()
    elseif(line MATCHES "^```")
      set(state outside)
      math(EXPR blocks "${blocks} + 1")
      string(REPLACE "<ulk-semicolon>" ";" block "${block}")
      string(REPLACE "<ulk-lb>" "[" block "${block}")
      string(REPLACE "<ulk-rb>" "]" block "${block}")
      # Whole lines only: the block starts where a line of README.txt.in starts.
      string(FIND "\n${txt}" "\n${block}" at)
      if(at EQUAL -1)
        message("${page_name}:${marked_at}: the block marked as in README.txt is not in ${txt_name} word for word")
        math(EXPR missing "${missing} + 1")
      endif()
    else()
      string(APPEND block "${line}\n")
    endif()
  endforeach()
endforeach()
if(blocks EQUAL 0)
  message(FATAL_ERROR "no block is marked as in README.txt")
endif()
if(missing GREATER 0)
  message(FATAL_ERROR "${missing} mark(s) as in README.txt not kept (${blocks} block(s) marked)")
endif()
