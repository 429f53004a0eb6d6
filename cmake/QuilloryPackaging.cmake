# Installation in the standard places and the Debian package (cpack -G DEB in the build folder
# gives quillory_1.1.2_amd64.deb). Included by the top-level CMakeLists.txt after the program's
# targets exist.
include(GNUInstallDirs)

set(QUILLORY_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Debian keeps manual pages compressed; gzip -n leaves out the time stamp, so the package
# does not change when nothing else did.
set(QUILLORY_MANUAL_GZ ${CMAKE_BINARY_DIR}/packaging/quillory.1.gz)
add_custom_command(OUTPUT ${QUILLORY_MANUAL_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND gzip -9 -n -c ${QUILLORY_PACKAGING_DIR}/quillory.1 > ${QUILLORY_MANUAL_GZ}
    DEPENDS ${QUILLORY_PACKAGING_DIR}/quillory.1
    COMMENT "Compressing the manual page")
add_custom_target(quillory_manual ALL DEPENDS ${QUILLORY_MANUAL_GZ})

install(TARGETS quillory RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The viewer, which the program starts from ../lib/quillory beside its own folder.
install(TARGETS quillory_viewer RUNTIME DESTINATION ${QUILLORY_VIEWER_DIR})
install(FILES ${QUILLORY_PACKAGING_DIR}/quillory.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${QUILLORY_PACKAGING_DIR}/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
    FILES_MATCHING PATTERN "*.png")
install(FILES ${QUILLORY_PACKAGING_DIR}/icons/quillory.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QUILLORY_MANUAL_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillory)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillory")
set(CPACK_PACKAGE_CONTACT "Quillory support <${QUILLORY_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for text files too large to open whole")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillory shows a window of the lines of a log, CSV, TSV, JSON, XML or SQL file of any size\n\
without loading the whole file: a number of lines from a chosen line on, or the last lines\n\
of the file. The command line prints the same windows, line counts and file facts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # quillory_1.1.2_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLORY_SITE_URL}/quillory/")
# The run-time dependencies, read from the shared libraries the program links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
