# Every Windows program carries a version resource with the one version of
# the project() call and a manifest (packaging/windows/program.manifest.in);
# the shipped programs also carry the application icon made from
# packaging/ulkprog.svg (cmake/windows_icon.cmake). Included by the top
# CMakeLists.txt after every program has been defined: it finds the
# executables itself, so a new program needs nothing here. A target may set
# ULK_DESCRIPTION for its "FileDescription"; the shipped programs' own are
# in the table below.
include(${CMAKE_CURRENT_LIST_DIR}/windows_icon.cmake)

set(ulk_rc_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
list(TRANSFORM ulk_rc_parts REPLACE "^$" "0")
list(LENGTH ulk_rc_parts ulk_rc_count)
while(ulk_rc_count LESS 4)
  list(APPEND ulk_rc_parts 0)
  math(EXPR ulk_rc_count "${ulk_rc_count} + 1")
endwhile()
list(JOIN ulk_rc_parts "," ULK_RC_VERSION_COMMAS)
list(JOIN ulk_rc_parts "." ULK_RC_VERSION_DOTS)

# What Explorer, the task manager and the installer show for each program.
# Resource strings are UTF-16: the dash is written as its code point.
set(ulk_description_ulkprog "ulkprog \\x2013 card-payment terminal client")
set(ulk_description_ulkprog-termsim "ulkprog terminal simulator")
set(ulk_description_ulkprog-dispatcher "ulkprog dispatcher stand-in: shows the payment results it receives")
set(ulk_description_ulkprog-report "ulkprog payment report from the communication logs")
# The programs that carry the icon (the ones the zip and the installer ship).
set(ulk_programs_with_icon ulkprog ulkprog-termsim ulkprog-dispatcher ulkprog-report)
# The programs that draw the operator window use the common controls 6
# (visual styles); the window tests draw the same window, so they do too.
set(ulk_programs_with_visual_styles ulkprog win32_tests)

function(ulk_executables_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    ulk_executables_under(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

ulk_executables_under(${CMAKE_SOURCE_DIR} ulk_windows_programs)
foreach(program IN LISTS ulk_windows_programs)
  get_target_property(ULK_RC_NAME ${program} OUTPUT_NAME)
  if(NOT ULK_RC_NAME)
    set(ULK_RC_NAME ${program})
  endif()
  get_target_property(ULK_RC_DESCRIPTION ${program} ULK_DESCRIPTION)
  if(NOT ULK_RC_DESCRIPTION)
    if(DEFINED ulk_description_${ULK_RC_NAME})
      set(ULK_RC_DESCRIPTION "${ulk_description_${ULK_RC_NAME}}")
    else()
      set(ULK_RC_DESCRIPTION ${ULK_RC_NAME})
    endif()
  endif()
  string(REPLACE "\\x2013" "–" ULK_RC_DESCRIPTION_XML "${ULK_RC_DESCRIPTION}")
  string(REPLACE "&" "&amp;" ULK_RC_DESCRIPTION_XML "${ULK_RC_DESCRIPTION_XML}")
  string(REPLACE "<" "&lt;" ULK_RC_DESCRIPTION_XML "${ULK_RC_DESCRIPTION_XML}")

  if(ULK_RC_NAME IN_LIST ulk_programs_with_visual_styles)
    set(ULK_RC_MANIFEST_DEPENDENCY [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
]=])
  else()
    set(ULK_RC_MANIFEST_DEPENDENCY "")
  endif()
  set(manifest ${CMAKE_BINARY_DIR}/generated/version/${program}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${manifest} @ONLY)
  set(ULK_RC_MANIFEST ${manifest})

  set(ULK_RC_ICON "")
  if(ULK_RC_NAME IN_LIST ulk_programs_with_icon AND ULK_ICON_FILE)
    set(ULK_RC_ICON ${ULK_ICON_FILE})
  endif()
  set(rc ${CMAKE_BINARY_DIR}/generated/version/${program}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${program} PRIVATE ${rc})
  set(rc_depends ${manifest})
  if(ULK_RC_ICON)
    list(APPEND rc_depends ${ULK_RC_ICON})
    add_dependencies(${program} ulk_windows_icon)
  endif()
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${rc_depends}")
endforeach()
