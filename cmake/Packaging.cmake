# The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr.
# Dependencies come from the shared libraries the program links (dpkg-shlibdeps), plus the Qt
# plug-ins it loads at run time, which no linker sees.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(varno_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varno)
set(CPACK_PACKAGE_VENDOR "The VARNO developers")
set(CPACK_PACKAGE_CONTACT "The VARNO developers <varno@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VARNO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt Multimedia plays the alarm sounds through GStreamer, and its player crashes when it is
# created without these elements.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio")
# CPack indents the lines and marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mainboard health monitor for the desktop
VARNO watches a PC mainboard's health from a small window: the mainboard
and CPU temperatures as bars, the speeds of three fans and six supply
voltages. A compact mini window shows just the two temperatures. Two
temperature alarms play a sound and show a warning once a limit is reached.

The readings come from the kernel's hardware-monitor drivers, or from an
LM78 chip and an LM75 sensor read through the I/O ports.")

# The port helper (varno-portio, built in helper/): the package installs it into libexec/varno
# and gives it its capabilities after installation; nothing else in the package is privileged.
if(TARGET varno-portio)
  install(TARGETS varno-portio RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/varno)
  set(VARNO_PORTIO_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/varno/varno-portio")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libcap2-bin")
endif()

include(CPack)
