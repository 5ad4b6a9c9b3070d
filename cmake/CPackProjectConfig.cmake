# SPDX-License-Identifier: GPL-3.0-or-later
# Read by cpack for each generator: a .deb must install under /usr (its paths, the manual page
# and the service unit are made for the build's prefix, so the prefix is checked, not changed).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "varno: a .deb installs under /usr, but this build's prefix is "
    "${CPACK_PACKAGING_INSTALL_PREFIX}. Configure with -DCMAKE_INSTALL_PREFIX=/usr, or build "
    "the package from debian/ with dpkg-buildpackage -us -uc -b.")
endif()
