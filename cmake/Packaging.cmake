# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package is built from debian/ with dpkg-buildpackage (debhelper). `cpack -G DEB`
# stays for a quick package of a build configured with -DCMAKE_INSTALL_PREFIX=/usr; it refuses
# any other prefix, as a .deb must install under /usr. Dependencies come from the shared
# libraries the program links (dpkg-shlibdeps), plus the Qt plug-ins it loads at run time, which
# no linker sees.
#
# The copyright and changelog files of that package; debhelper installs its own from debian/.
option(VARNO_INSTALL_PACKAGE_DOCS "Install the copyright and changelog files into the doc folder" ON)
if(VARNO_INSTALL_PACKAGE_DOCS)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -n -9 -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
  add_custom_target(varno_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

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
# Qt's own texts (the message boxes' buttons) in the user's language, and Wayland without XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
# CPack indents the lines and marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "mainboard health monitor for the desktop
VARNO watches a PC mainboard's health from a small window: the mainboard
and CPU temperatures as bars, the speeds of three fans and six supply
voltages. A compact mini window shows just the two temperatures. Two
temperature alarms play a sound and show a warning once a limit is reached.

The readings come from the kernel's hardware-monitor drivers, or from an
LM78 chip and an LM75 sensor read through the I/O ports.")

# The port helper (varno-portio, built in helper/) goes into libexec/varno, executable by its
# owner and group only: installed by hand as root it is root's alone until an administrator
# gives it the group varno and its capabilities (README, "Access to the hardware"). The package
# makes that group and does both after installation; nothing else in the package is privileged.
if(TARGET varno-portio)
  install(TARGETS varno-portio RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/varno
          PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
  set(VARNO_PORTIO_PATH "${CMAKE_INSTALL_FULL_LIBEXECDIR}/varno/varno-portio")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, adduser, libcap2-bin")
endif()

# Checked when cpack runs, whatever generator it is given.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)

include(CPack)
