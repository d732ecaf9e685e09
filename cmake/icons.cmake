# The program's icon: the drawing, and PNGs made from it for the sizes the hicolor theme lists.
# The window takes some of them from the compiled-in resource, so it has its icon uninstalled too.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TRELLIQ_ICON_SVG ${CMAKE_SOURCE_DIR}/src/assets/trelliq.svg)
set(TRELLIQ_ICON_SIZES 16 22 24 32 48 64 128 256)
set(TRELLIQ_ICON_PNGS)
foreach(size ${TRELLIQ_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/trelliq.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${TRELLIQ_ICON_SVG}
    DEPENDS ${TRELLIQ_ICON_SVG})
  list(APPEND TRELLIQ_ICON_PNGS ${png})
endforeach()
