# The program icon: one SVG, drawn as PNG in the sizes the hicolor theme and
# the window's title bar use. rsvg-convert comes from librsvg2-bin.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin (scripts/install-deps.sh)")
endif()

set(CVLS_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icons/cvls.svg)
set(CVLS_ICON_SIZES 16 24 32 48 64 128 256)
set(CVLS_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(CVLS_ICON_PNGS)
foreach(size IN LISTS CVLS_ICON_SIZES)
  set(png ${CVLS_ICON_DIR}/cvls-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CVLS_ICON_DIR}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${CVLS_ICON_SVG}
    DEPENDS ${CVLS_ICON_SVG}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND CVLS_ICON_PNGS ${png})
endforeach()
add_custom_target(cvls_icons ALL DEPENDS ${CVLS_ICON_PNGS})
