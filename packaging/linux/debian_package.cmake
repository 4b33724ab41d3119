# The Debian package corvell_<version>_amd64.deb (scripts/package-linux.sh): the window, the
# command line, their desktop entry, AppStream metainfo, icons, manual page and completions, as
# the install rules place them, plus the package's own documents. Dependencies are computed from
# the programs' libraries (dpkg-shlibdeps); the programs are stripped.
include(GNUInstallDirs)
set(CORVELL_DEB_DOCS "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${CORVELL_DEB_DOCS}")
add_custom_command(
  OUTPUT "${CORVELL_DEB_DOCS}/changelog.gz"
  COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/packaging/linux/changelog" >
          "${CORVELL_DEB_DOCS}/changelog.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/linux/changelog"
  COMMENT "Compressing the package's changelog")
add_custom_target(corvell-deb-docs ALL DEPENDS "${CORVELL_DEB_DOCS}/changelog.gz")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/copyright" "${CORVELL_DEB_DOCS}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvell)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "corvell")
set(CPACK_PACKAGE_VENDOR "corvell")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find reclaimable disk space and quarantine it safely")
# The extended description; CPack puts the summary above it and indents it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Corvell finds reclaimable disk space on a developer's machine: stale
temporary files, browser, package-manager and editor caches, rebuildable
project folders such as node_modules or target, old large downloads and
large files untouched for months. Every finding comes with a category, a
risk level and its reason. Chosen items move into a quarantine, from which
each can be restored or deleted for good.

The package holds the desktop application (corvell) and the command line
(corvell-cli) for people and scripts.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "corvell")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvell developers <dev@corvell.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
include(CPack)
