# Install rules: the programs, the desktop entry, icons, AppStream data, man pages, completion,
# the examples and the README. `make package` builds a Debian package from the same rules.
include(GNUInstallDirs)

# Debian names a package's documentation folder after the package.
set(TRELLIQ_PACKAGE_NAME trelliq-load)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${TRELLIQ_PACKAGE_NAME})

set(TRELLIQ_PROGRAMS trelliq_load trelliq-sim trelliq-ctl)
install(TARGETS ${TRELLIQ_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

foreach(size ${TRELLIQ_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/trelliq.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TRELLIQ_APP_ID}.png)
endforeach()
install(FILES ${TRELLIQ_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TRELLIQ_APP_ID}.svg)

# Desktop entry and AppStream data.
configure_file(${CMAKE_SOURCE_DIR}/src/assets/trelliq_load.desktop.in
               ${CMAKE_BINARY_DIR}/${TRELLIQ_APP_ID}.desktop @ONLY)
set(TRELLIQ_SCREENSHOTS
    "main|The main window on a board"
    "memory|Memory as a hex dump"
    "disassembler|Memory as a disassembly"
    "registers|The CPU registers after a step"
    "io|The I/O registers"
    "terminal|The terminal on the monitor's console")
set(TRELLIQ_METAINFO_SCREENSHOTS "")
set(kind " type=\"default\"")
foreach(shot ${TRELLIQ_SCREENSHOTS})
  string(REPLACE "|" ";" shot ${shot})
  list(GET shot 0 file)
  list(GET shot 1 caption)
  string(APPEND TRELLIQ_METAINFO_SCREENSHOTS
         "    <screenshot${kind}>\n"
         "      <caption>${caption}</caption>\n"
         "      <image>${TRELLIQ_WEB_ADDRESS}screenshots/${file}.png</image>\n"
         "    </screenshot>\n")
  set(kind "")
endforeach()
string(STRIP "${TRELLIQ_METAINFO_SCREENSHOTS}" TRELLIQ_METAINFO_SCREENSHOTS)
set(TRELLIQ_METAINFO_SCREENSHOTS "    ${TRELLIQ_METAINFO_SCREENSHOTS}")
configure_file(${CMAKE_SOURCE_DIR}/src/assets/trelliq_load.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${TRELLIQ_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${TRELLIQ_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/${TRELLIQ_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The type of .ram programs. Nothing is run here: an install from the source tree would need the
# super-user to update the system's MIME database (update-mime-database does it for a user's own
# prefix), and the package leaves it to the file trigger of shared-mime-info, which runs when a
# package adds or removes a file under mime/packages.
configure_file(${CMAKE_SOURCE_DIR}/src/assets/trelliq-program.xml.in
               ${CMAKE_BINARY_DIR}/${TRELLIQ_APP_ID}.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${TRELLIQ_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Man pages, compressed as Debian wants them; gzip -n keeps the build reproducible.
find_program(GZIP gzip REQUIRED)
set(TRELLIQ_MAN_PAGES)
foreach(program ${TRELLIQ_PROGRAMS})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${program}.1.in ${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP} -9nf -k ${page}
    DEPENDS ${page})
  list(APPEND TRELLIQ_MAN_PAGES ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

add_custom_target(install_data ALL DEPENDS ${TRELLIQ_ICON_PNGS} ${TRELLIQ_MAN_PAGES})

# Completion: one script for the three programs, under each program's name so that it loads
# for whichever is completed first.
foreach(program ${TRELLIQ_PROGRAMS})
  install(FILES ${CMAKE_SOURCE_DIR}/src/assets/completion/trelliq.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# Documentation, examples and the licence (in the form Debian reads it).
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES sim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/sim)
file(GLOB TRELLIQ_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.ram)
install(FILES ${TRELLIQ_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# Debian's copyright file carries the licence text with each line indented and empty lines as " .".
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE license_lines)
list(REMOVE_AT license_lines 0 1 2 3)  # the title and the copyright line stand in the fields above
set(TRELLIQ_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line STREQUAL "")
    string(APPEND TRELLIQ_LICENSE_TEXT " .\n")
  else()
    string(APPEND TRELLIQ_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(STRIP "${TRELLIQ_LICENSE_TEXT}" TRELLIQ_LICENSE_TEXT)
set(TRELLIQ_LICENSE_TEXT " ${TRELLIQ_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/src/assets/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# make package: a Debian package of what the rules above install, stripped, with its library
# dependencies worked out from the programs by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TRELLIQ_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Trelliq Loader developers")
set(CPACK_PACKAGE_CONTACT "The Trelliq Loader developers <dev@trelliq.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loader and debugger for the Trelliq FPGA board")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "trelliq_load talks to the ROM monitor of a Trelliq board over a serial\n"
    "port: it loads .ram programs into board RAM, saves memory to flash, resets\n"
    "the board, single-steps and runs the CPU, and shows memory as a hex dump or\n"
    "a disassembly, the CPU and I/O registers, the CPU clock and the version\n"
    "information, with a terminal on the monitor's console.\n"
    "\n"
    "trelliq-sim is a virtual board that serves the same monitor on a\n"
    "pseudo-terminal, so the loader can be tried without hardware; trelliq-ctl\n"
    "gives every board operation to scripts and Makefiles.")
set(CPACK_PACKAGE_FILE_NAME "${TRELLIQ_PACKAGE_NAME}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRELLIQ_WEB_ADDRESS})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# shared-mime-info and desktop-file-utils carry the triggers that take in the MIME type and the
# desktop entry; without them nothing reads those files.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info, desktop-file-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
