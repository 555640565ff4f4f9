# The first install rule: the folders under the install's root before anything is put there.
cmake_policy(VERSION 3.25)
set(_fenrik_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(FENRIK_FOLDERS_BEFORE "")
if(IS_DIRECTORY "${_fenrik_root}")
  execute_process(COMMAND find "${_fenrik_root}" -type d
    OUTPUT_VARIABLE FENRIK_FOLDERS_BEFORE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" FENRIK_FOLDERS_BEFORE "${FENRIK_FOLDERS_BEFORE}")
endif()
