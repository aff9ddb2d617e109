# The application icon of the Windows programs, made at build time from the
# project's drawing (packaging/ulkprog.svg): PNGs of 16, 32, 48 and 256
# pixels, the 256 one kept compressed, packed into one .ico. Sets
# ULK_ICON_FILE, or leaves it empty (programs without an icon) when
# rsvg-convert or icotool is missing.
find_program(ULK_RSVG_CONVERT rsvg-convert)
find_program(ULK_ICOTOOL icotool)
set(ULK_ICON_FILE "")
if(NOT ULK_RSVG_CONVERT OR NOT ULK_ICOTOOL)
  message(WARNING "rsvg-convert or icotool missing (librsvg2-bin, icoutils): the Windows programs get no icon")
  return()
endif()

set(ulk_icon_dir ${CMAKE_BINARY_DIR}/generated/icon)
set(ulk_icon_svg ${CMAKE_SOURCE_DIR}/packaging/ulkprog.svg)
set(ulk_icon_pngs)
set(ulk_icon_commands)
foreach(size 16 32 48 256)
  set(png ${ulk_icon_dir}/ulkprog-${size}.png)
  list(APPEND ulk_icon_pngs ${png})
  list(APPEND ulk_icon_commands COMMAND ${ULK_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${ulk_icon_svg})
endforeach()
set(ULK_ICON_FILE ${ulk_icon_dir}/ulkprog.ico)
list(GET ulk_icon_pngs 3 ulk_icon_png_256)
list(REMOVE_AT ulk_icon_pngs 3)
add_custom_command(
  OUTPUT ${ULK_ICON_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ulk_icon_dir}
  ${ulk_icon_commands}
  COMMAND ${ULK_ICOTOOL} -c -o ${ULK_ICON_FILE} ${ulk_icon_pngs} -r ${ulk_icon_png_256}
  DEPENDS ${ulk_icon_svg}
  COMMENT "Application icon from packaging/ulkprog.svg"
  VERBATIM)
add_custom_target(ulk_windows_icon DEPENDS ${ULK_ICON_FILE})
