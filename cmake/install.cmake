# Installation, split as the Debian packages split it: every file belongs to the component
# named after its package, so that `cmake --install build --component PACKAGE` fills one
# package (debian/rules does) and a plain `cmake --install build --prefix PREFIX` installs
# them all. Stand-in scanner libraries stay in the build tree.
#
#   libdactyra1      the engine's shared library
#   libdactyra-dev   its header, the static library for C programs, the link, dactyra.pc
#   libsensiq1       the scanner manager's shared library
#   libsensiq-dev    its header, the link, sensiq.pc
#   dactyra-tools    the command-line tool, its manual page and bash completion
#   dactyrademo      the desktop program, its manual page, desktop entry, icons, AppStream
#                    metainfo, and its private library folder with the setup helper
#   python3-dactyra  the Python module (python/CMakeLists.txt)
#   postgresql-15-dactyra  the server's extensions (pgextension/CMakeLists.txt)
include(GNUInstallDirs)

# A pkg-config file that names the prefix it is installed under, known only when installing
# (`--prefix`, or debian/rules' /usr), so that pkg-config prints plain paths and drops the
# system's own folders.
function(dactyra_install_pkg_config name component)
  set(prefix "@prefix@")  # left for the install step
  configure_file(${PROJECT_SOURCE_DIR}/resources/${name}.pc.in
                 ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in @ONLY)
  install(CODE "
    file(READ \"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in\" text)
    string(REPLACE \"@prefix@\" \"\${CMAKE_INSTALL_PREFIX}\" text \"\${text}\")
    file(WRITE \"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc\" \"\${text}\")
    file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")"
    COMPONENT ${component})
endfunction()

install(TARGETS dactyra_engine_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libdactyra1
  NAMELINK_COMPONENT libdactyra-dev)
install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/libdactyra.a
  DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libdactyra-dev)
install(FILES ${PROJECT_SOURCE_DIR}/engine/include/dactyra/engine.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dactyra COMPONENT libdactyra-dev)
dactyra_install_pkg_config(dactyra libdactyra-dev)

install(TARGETS sensiq
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libsensiq1
  NAMELINK_COMPONENT libsensiq-dev)
install(FILES ${PROJECT_SOURCE_DIR}/scanners/include/dactyra/sensiq.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dactyra COMPONENT libsensiq-dev)
dactyra_install_pkg_config(sensiq libsensiq-dev)

# The manual pages: the tool's lists every command with its help text, taken from the tool
# itself, so that it can not fall behind the tool.
set(dactyra_man_page ${PROJECT_BINARY_DIR}/man/dactyra.1)
add_custom_command(OUTPUT ${dactyra_man_page}
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:dactyra>
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/docs/man/dactyra.1.in -DOUTPUT=${dactyra_man_page}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/docs/man/make_man_page.cmake
  DEPENDS dactyra ${PROJECT_SOURCE_DIR}/docs/man/dactyra.1.in
          ${PROJECT_SOURCE_DIR}/docs/man/make_man_page.cmake
  COMMENT "Writing the manual page of dactyra"
  VERBATIM)
add_custom_target(dactyra_man_page ALL DEPENDS ${dactyra_man_page})
set(demo_man_page ${PROJECT_BINARY_DIR}/man/DactyraDemo.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/man/DactyraDemo.1.in ${demo_man_page} @ONLY)

install(TARGETS dactyra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dactyra-tools)
install(FILES ${dactyra_man_page}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT dactyra-tools)
install(FILES ${PROJECT_SOURCE_DIR}/resources/completion/dactyra
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT dactyra-tools)

install(TARGETS DactyraDemo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dactyrademo)
install(FILES ${demo_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT dactyrademo)
# The setup helper is for installation scripts only: it lives in the private folder, where
# the vendors' scanner libraries go too.
install(TARGETS orvix LIBRARY DESTINATION ${DACTYRA_PRIVATE_LIBDIR} COMPONENT dactyrademo
  NAMELINK_SKIP)
set(desktop ${PROJECT_SOURCE_DIR}/resources/desktop)
install(FILES ${desktop}/dactyrademo.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT dactyrademo)
# Named after its AppStream id, as the software centres look it up.
configure_file(${desktop}/dactyrademo.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/desktop/org.dactyrademo.dactyrademo.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/desktop/org.dactyrademo.dactyrademo.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT dactyrademo)
install(FILES ${desktop}/dactyrademo.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT dactyrademo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${desktop}/dactyrademo-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME dactyrademo.png COMPONENT dactyrademo)
endforeach()
