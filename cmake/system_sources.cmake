# One rule picks the code of the system being built for, everywhere: a
# feature's portable part is feature.cpp, its per-system leaves sit beside it
# as feature_posix.cpp and feature_win32.cpp, and the build takes the leaf of
# its own system. (A system feature whose two sides are a few lines each
# holds both in feature.cpp, under the halves of #ifdef _WIN32.)
if(WIN32)
  set(ulk_system_suffix win32)
  set(ulk_other_system_suffix posix)
else()
  set(ulk_system_suffix posix)
  set(ulk_other_system_suffix win32)
endif()

# The .cpp files of `dir` for this system: every one but the other system's
# leaves (name_posix.cpp, name_win32.cpp; tests: name_posix_test.cpp ...).
function(ulk_system_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_${ulk_other_system_suffix}(_test)?\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
