# What an install puts in place besides the programs: who the packages come from, the man pages
# (gzipped, as man reads them), and the record that lets `cmake --build B --target uninstall` take
# an install away again, folders it made included.

set(FENRIK_MAINTAINER "Fenrik developers <fenrik-dev@users.noreply.github.com>" CACHE STRING
  "The packages' Maintainer, and the changelog's signer: \"Name <address>\"")
set(FENRIK_DEBIAN_REVISION 1 CACHE STRING "The packages' Debian revision")
set(FENRIK_HOMEPAGE "https://github.com/fenrik-dev/fenrik" CACHE STRING
  "The project's home page (AppStream, the packages' Homepage)")
# The sources grant no licence for the program: proprietary, all rights reserved. The test data
# keep their authors' terms (packaging/copyright).
set(FENRIK_LICENSE "LicenseRef-proprietary")
set(FENRIK_LICENCE_LINE "Proprietary software of the Fenrik developers; all rights reserved.")

# A man page from its template: NAME.in beside the caller, NAME written into the caller's build
# folder (the tests read it), NAME.gz installed with the component.
function(fenrik_man_page template component)
  get_filename_component(_name ${template} NAME_WLE)
  set(_page ${CMAKE_CURRENT_BINARY_DIR}/${_name})
  configure_file(${template} ${_page} @ONLY)
  add_custom_command(OUTPUT ${_page}.gz
    COMMAND gzip -9 -n -c ${_page} > ${_page}.gz
    DEPENDS ${_page} VERBATIM)
  add_custom_target(man_${_name} ALL DEPENDS ${_page}.gz)
  install(FILES ${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

# The width and height of a PNG file, from its header.
function(fenrik_png_size file width_var height_var)
  file(READ ${file} _head LIMIT 24 HEX)
  string(SUBSTRING "${_head}" 32 8 _w)
  string(SUBSTRING "${_head}" 40 8 _h)
  math(EXPR _w "0x${_w}")
  math(EXPR _h "0x${_h}")
  set(${width_var} ${_w} PARENT_SCOPE)
  set(${height_var} ${_h} PARENT_SCOPE)
endfunction()

# The folders an install makes: those of its files' folders that were not there before it. The
# first install rule notes what is there; the last (cmake/InstallEnd.cmake, from Packaging.cmake)
# writes the made ones beside install_manifest.txt.
set(FENRIK_INSTALL_RECORD ${PROJECT_BINARY_DIR}/install_folders.txt)
install(CODE "set(FENRIK_INSTALL_RECORD \"${FENRIK_INSTALL_RECORD}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallBegin.cmake)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
    -DFOLDERS=${FENRIK_INSTALL_RECORD} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what the last install put in place" VERBATIM)
