# `make package`: two Debian packages of what `cmake --install` puts in place, from the package
# build (scripts/package: Release, the distribution's hardening flags, no tests).
#   fenrik-batch  the headless tool and its man page: what a render node needs, no Qt
#   fenrik        the window, its cues, icons, desktop entry and AppStream metainfo; needs the tool's
#                 package at the same version
# The libraries each needs are read off its binary by dpkg-shlibdeps; only what no binary links is
# named here.

# A stripping install (cpack, `cmake --install --strip`) also takes out what Debian's dh_strip
# takes out besides the symbols: the compilers' notes in .comment and .note, of no use at run time.
foreach(_program fenrik-batch fenrik)
  if(NOT TARGET ${_program} OR NOT CMAKE_STRIP)
    continue()
  endif()
  if(_program STREQUAL fenrik-batch)
    set(_component batch)
  else()
    set(_component window)
  endif()
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_program}\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${_component})
endforeach()

# The last install rule: the folders this install made, for the uninstall (cmake/Install.cmake).
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallEnd.cmake)

set(FENRIK_PACKAGE_VERSION ${FENRIK_BUILD_VERSION}-${FENRIK_DEBIAN_REVISION})

# Each package's /usr/share/doc/<package>: the copyright file and the Debian changelog (its newest
# entry this build, the older ones the packages before), which
# only the packages carry (a component's install asks for them; a plain `cmake --install` does not).
set(_doc ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_doc}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${_doc}/copyright @ONLY)
add_custom_command(OUTPUT ${_doc}/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${_doc}/changelog.Debian > ${_doc}/changelog.Debian.gz
  DEPENDS ${_doc}/changelog.Debian VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${_doc}/changelog.Debian.gz)
set(_components batch)
if(TARGET fenrik)
  list(APPEND _components window)
endif()
foreach(_component ${_components})
  if(_component STREQUAL batch)
    set(_name fenrik-batch)
  else()
    set(_name fenrik)
  endif()
  install(FILES ${_doc}/copyright ${_doc}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_name}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT ${_component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fenrik)
set(CPACK_PACKAGE_VENDOR "Fenrik")
set(CPACK_PACKAGE_VERSION ${FENRIK_BUILD_VERSION})
set(CPACK_PACKAGE_CONTACT "${FENRIK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${FENRIK_BUILD_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${FENRIK_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FENRIK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE fenrik)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FENRIK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Files are owned by root whoever builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_BATCH_PACKAGE_NAME fenrik-batch)
set(CPACK_DEBIAN_BATCH_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_BATCH_DESCRIPTION
  "turn scanned pencil line art into clean line images (headless tool)
fenrik-batch classifies every pixel of a scanned pencil sheet into
background, main line and boundary line, and writes numbered BMP or PNG
files ready for colouring, with an optional grey-level mask of the main
line. It reads BMP, PNG, TIFF and JPEG sheets, or scans them through SANE,
and processes many sheets at once.

This package holds the command-line tool alone, for render nodes and
scripts; the window is in the package fenrik.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME fenrik)
set(CPACK_DEBIAN_WINDOW_FILE_NAME DEB-DEFAULT)
set(CPACK_COMPONENT_WINDOW_DEPENDS batch)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The window's layout is measured in this font; with another the captions do not fit.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
  "turn scanned pencil line art into clean line images (window)
Fenrik classifies every pixel of a scanned pencil sheet into background,
main line and boundary line, and writes numbered BMP or PNG files ready
for colouring, with an optional grey-level mask of the main line. Sheets
come from a scanner in a continuous capture or from a list of files; a
live preview shows the result of the settings as they are changed.

This package holds the window, fenrik, with its voice cues, icons and
desktop entry. The headless tool is in the package fenrik-batch.")
include(CPack)
