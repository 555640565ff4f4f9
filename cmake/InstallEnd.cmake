# The last install rule: the folders of the installed files that were not there before
# (cmake/InstallBegin.cmake), up to the root, written to FENRIK_INSTALL_RECORD for the uninstall.
# Folders that an earlier install into the same place made and that are still there stay on the
# list: installing twice must not make them look as if they had always been there.
if(NOT DEFINED FENRIK_FOLDERS_BEFORE)
  return()  # a component install (the packages) does not start with the first rule
endif()
get_filename_component(_fenrik_stop "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" DIRECTORY)
set(_made "")
foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  get_filename_component(_dir "${_file}" DIRECTORY)
  while(NOT _dir STREQUAL _fenrik_stop AND NOT _dir STREQUAL "/" AND NOT _dir STREQUAL "")
    if(NOT _dir IN_LIST FENRIK_FOLDERS_BEFORE)
      list(APPEND _made "${_dir}")
    endif()
    get_filename_component(_dir "${_dir}" DIRECTORY)
  endwhile()
endforeach()
if(EXISTS "${FENRIK_INSTALL_RECORD}")
  file(STRINGS "${FENRIK_INSTALL_RECORD}" _earlier)
  foreach(_dir IN LISTS _earlier)
    if(IS_DIRECTORY "${_dir}")
      list(APPEND _made "${_dir}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES _made)
list(JOIN _made "\n" _text)
file(WRITE "${FENRIK_INSTALL_RECORD}" "${_text}\n")
