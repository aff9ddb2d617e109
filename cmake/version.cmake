# Every program prints the one version of the project() call; link
# ulk_version and include "ulk_version.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/ulk_version.h.in ${CMAKE_BINARY_DIR}/generated/ulk_version.h @ONLY)
add_library(ulk_version INTERFACE)
target_include_directories(ulk_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
