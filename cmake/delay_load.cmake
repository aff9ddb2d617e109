# Delay-loaded system libraries for the Windows programs: a library listed
# here is loaded at the first call into it, not at start-up. Started for
# --version or --help, ulkprog.exe calls no socket, window or font
# function, and under Wine user32's start alone (its desktop and input
# context) took about a third of such a run. An unattended payment still
# loads them with its first call, a moment later.
#
#   ulk_delay_load_libraries(OUT_VAR DLL...)  the import libraries, made
#   with dlltool from the toolchain's own import library of each DLL (every
#   name it exports), for target_link_libraries. They must come after every
#   library that calls into the DLL and before the toolchain's plain import
#   library (among the standard libraries, at the end of the link line).
function(ulk_delay_load_libraries out_var)
  find_program(ULK_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
  set(dir ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${dir})
  set(libraries)
  foreach(dll IN LISTS ARGN)
    set(delay ${dir}/lib${dll}_delay.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${dll}.a
                    OUTPUT_VARIABLE import OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT EXISTS ${delay} OR ${import} IS_NEWER_THAN ${delay})
      execute_process(COMMAND ${CMAKE_NM} -g ${import} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL "[0-9a-f]+ I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
      list(TRANSFORM imports REPLACE "^[0-9a-f]+ I __imp_" "")
      list(REMOVE_DUPLICATES imports)
      string(TOUPPER ${dll} upper)
      list(JOIN imports "\n" names)
      file(WRITE ${dir}/${dll}.def "LIBRARY ${upper}.dll\nEXPORTS\n${names}\n")
      execute_process(COMMAND ${ULK_DLLTOOL} -d ${dir}/${dll}.def -y ${delay} -D ${upper}.dll
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND libraries ${delay})
  endforeach()
  set(${out_var} ${libraries} PARENT_SCOPE)
endfunction()
