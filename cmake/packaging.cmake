# What an installed copy carries beside its programs, and the .deb of it all
# (scripts/package). Included by the top CMakeLists.txt after every program.
#
# Adding a program to the package takes two things, nothing here:
#   install(TARGETS <program> RUNTIME DESTINATION bin)   beside its target, and
#   packaging/man/<program>.h2m                          with its [NAME] line.
# Its manual page is then made from its own --help and --version (which
# help2man needs: "<program> VERSION" on the first line) and installed; the
# package test fails for a program in /usr/bin without a manual page.
include(GNUInstallDirs)

set(ULK_PACKAGE_MAINTAINER "ulkprog maintainers <maintainers@users.noreply.c-seed-047d10c6.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(ulk_packaging ${CMAKE_SOURCE_DIR}/packaging)

install(FILES ${ulk_packaging}/ulkprog.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ulk_packaging}/ulkprog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The commented example settings, as /etc/ulkprog/Ulkprog.ini (a conffile),
# the place an installed ulkprog reads third. Only a tree configured for the
# prefix /usr (scripts/package) installs it: a copy under any other prefix
# would still read /etc/ulkprog, and installing there must not touch /etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${ulk_packaging}/Ulkprog.ini DESTINATION /etc/ulkprog)
endif()

# Documentation files of a Debian package are compressed with gzip -9n.
function(ulk_gzip_doc source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

set(ulk_doc_dir ${CMAKE_BINARY_DIR}/packaging)
string(TIMESTAMP ULK_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${ulk_packaging}/changelog.in ${ulk_doc_dir}/changelog @ONLY)
ulk_gzip_doc(${ulk_doc_dir}/changelog ${ulk_doc_dir}/changelog.gz)
set(ulk_generated_docs ${ulk_doc_dir}/changelog.gz)
install(FILES ${ulk_packaging}/copyright ${ulk_doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages, section 1, one for each packaging/man/<program>.h2m whose
# program is built here.
find_program(ULK_HELP2MAN help2man)
file(GLOB ulk_man_sources CONFIGURE_DEPENDS ${ulk_packaging}/man/*.h2m)
foreach(source IN LISTS ulk_man_sources)
  get_filename_component(program ${source} NAME_WE)
  if(NOT TARGET ${program})
    continue()
  endif()
  if(NOT ULK_HELP2MAN)
    message(STATUS "help2man not found: no manual page for ${program}")
    continue()
  endif()
  set(page ${ulk_doc_dir}/man/${program}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ulk_doc_dir}/man
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
            ${ULK_HELP2MAN} --no-info --locale=C.UTF-8 --section 1 --include ${source} --output ${page}
            "${ulk_packaging}/man/help-for-manual.sh $<TARGET_FILE:${program}>"
    DEPENDS ${program} ${source} ${ulk_packaging}/man/help-for-manual.sh
    VERBATIM)
  ulk_gzip_doc(${page} ${page}.gz)
  list(APPEND ulk_generated_docs ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(ulk_installed_docs ALL DEPENDS ${ulk_generated_docs})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ulkprog)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${ULK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ULK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client for a card-payment terminal over TCP")
# CPack takes the long description from this file; Debian wants its lines
# indented by one blank, which CPack adds.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${ulk_packaging}/description.txt)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ulk_packaging}/conffiles)
include(CPack)
