# The fonts the interface embeds are not kept in the repository: at configure
# time scripts/fetch-fonts copies Roboto and DejaVu Sans from the Debian
# packages and takes the Phosphor icon fonts out of their pinned,
# checksum-verified npm tarball. Afterwards RULKA_FONT_DIR holds
# Roboto-Regular.ttf, DejaVuSans.ttf, Phosphor.ttf and Phosphor-Fill.ttf.
include_guard(GLOBAL)

set(RULKA_FONT_DIR ${CMAKE_BINARY_DIR}/_deps/fonts)
execute_process(
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-fonts ${RULKA_FONT_DIR}
  RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "scripts/fetch-fonts failed (see above); the program cannot be built without its fonts")
endif()
set(RULKA_FONT_FILES
  ${RULKA_FONT_DIR}/Roboto-Regular.ttf
  ${RULKA_FONT_DIR}/DejaVuSans.ttf
  ${RULKA_FONT_DIR}/Phosphor.ttf
  ${RULKA_FONT_DIR}/Phosphor-Fill.ttf)
# Re-run configure (and so the checks) when someone edits the script.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/fetch-fonts)
