# `make package`: a Debian package of what `cmake --install` puts in place. The libraries it
# needs are read off the binaries by dpkg-shlibdeps; only what no binary links is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fenrik)
set(CPACK_PACKAGE_VENDOR "Fenrik")
set(CPACK_PACKAGE_CONTACT "Fenrik developers <fenrik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn scanned pencil line art into clean line images")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's layout is measured in this font; with another the captions do not fit.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Fenrik classifies every pixel of a scanned pencil sheet into background, main line and
boundary line, and writes numbered BMP or PNG files ready for colouring, with an optional
grey-level mask of the main line. Sheets come from a scanner in a continuous capture or from a
list of files. The package holds the window, fenrik, and the headless tool, fenrik-batch.")
include(CPack)
