# The packages. On Windows a zip (below). Elsewhere the Debian package: `cpack -G DEB` in
# the build folder packages what `cmake --install` installs, under /usr, with its run-time
# dependencies read from the linked libraries. Its version is the project's with the
# Debian revision of the top entry of packaging/changelog, which is installed as
# changelog.Debian.gz.
set(CPACK_PACKAGE_NAME replivo)
set(CPACK_PACKAGE_VENDOR "Replivo")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Live backup of watched folders")
set(CPACK_PACKAGE_DESCRIPTION
    "Replivo watches the folders you choose and copies every changed file into one\nstorage folder that mirrors the original paths. It sits in the system tray, or\nruns without a window as a user service.")
set(CPACK_PACKAGE_CONTACT "Replivo developers <replivo@example.org>" CACHE STRING "The package's maintainer")

# On Windows: a zip of the folder that runs as it stands (see packaging/windows), one
# folder named like the zip inside it.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "Replivo-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^replivo \\(([^ ]+)-([^ -]+)\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry replivo (VERSION-REVISION)")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
