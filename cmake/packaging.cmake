# cpack -G DEB: tavrel_<version>_<arch>.deb with both programs, the desktop
# entry, the icons, the MIME type and the manual pages. The library
# dependencies are computed by dpkg-shlibdeps from the installed programs.
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TAVREL_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "Tavrel Team <${TAVREL_SUPPORT_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "placement machine insertion files from PCB designs")
# CPack puts the summary first and indents the rest; an empty line becomes " .".
set(CPACK_PACKAGE_DESCRIPTION "Tavrel reads KiCad boards, IPC-2581 designs and Tavrel JSON designs,
measures the board from its outline, works out every component's reference
point, rotation, side and mounting kind, and writes the fixed-column
automatic-insertion file of a component placement machine. The same run can
write the position files that assembly houses and desktop placement machines
read, apply rotation and offset corrections, step the board into a panel,
draw the placements as an SVG picture and write a KiCad-style CSV file.

The package holds the window program tavrel and the command-line program
tavrel-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tavrel.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xdg-open for File > Show Placement.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian wants beside the programs: the copyright and the changelog.
set(TAVREL_DOC_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${TAVREL_DOC_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright ${TAVREL_DOC_DIR}/copyright COPYONLY)
add_custom_command(OUTPUT ${TAVREL_DOC_DIR}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/packaging/changelog ${TAVREL_DOC_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(tavrel_package_docs ALL DEPENDS ${TAVREL_DOC_DIR}/changelog.gz)
install(FILES ${TAVREL_DOC_DIR}/copyright ${TAVREL_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

include(CPack)
