# Installation and the Debian package. `cmake --install build --prefix PREFIX` installs the
# programs, the engine's and the scanner manager's libraries with their headers and pkg-config
# files, the setup helper, and the desktop entry with its icons. Stand-in scanner libraries stay in the build tree.
include(GNUInstallDirs)

install(TARGETS dactyra_engine_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT engine)
install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/libdactyra.a
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT engine)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/dactyra/engine.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dactyra COMPONENT engine)
# The pkg-config file names its folders relative to itself, so the tree can be installed
# under any prefix.
file(RELATIVE_PATH dactyra_pc_prefix "/p/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/p")
string(REGEX REPLACE "/$" "" dactyra_pc_prefix "${dactyra_pc_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/resources/dactyra.pc.in ${PROJECT_BINARY_DIR}/dactyra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dactyra.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT engine)

install(TARGETS sensiq LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT scanners)
install(FILES ${PROJECT_SOURCE_DIR}/scanners/include/dactyra/sensiq.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dactyra COMPONENT scanners)
configure_file(${PROJECT_SOURCE_DIR}/resources/sensiq.pc.in ${PROJECT_BINARY_DIR}/sensiq.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/sensiq.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT scanners)

install(TARGETS orvix LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT setup)
install(TARGETS dactyra DactyraDemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)

set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop}/dactyrademo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
install(FILES ${desktop}/dactyrademo.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT programs)
foreach(size 16 32 48 64 128 256)
  install(FILES ${desktop}/dactyrademo-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME dactyrademo.png COMPONENT programs)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dactyrademo)
set(CPACK_PACKAGE_VENDOR "DactyraDemo developers")
set(CPACK_PACKAGE_CONTACT "DactyraDemo developers <dactyrademo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Fingerprint recognition toolkit: engine, database and demo program")
# Debian's control file wants description lines of at most 80 characters; CPack indents
# each line itself.
set(CPACK_PACKAGE_DESCRIPTION
  "Extraction of minutiae from fingerprint images, 1:1 verification, 1:N
identification, generalization of three impressions, a fingerprint database
and a demo program to enroll, verify and identify fingers, run file lists as
benchmarks and draw ROC curves.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file for the versioned libraries, and the ldconfig trigger that Debian's policy
# asks of a package with public shared libraries (CPack's maintainer scripts call ldconfig
# as well, which does no harm).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/debian/triggers)
# Debug symbols stay in the build tree; the package carries stripped programs and libraries.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
