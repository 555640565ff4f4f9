# The build's version: the project's own (project() in the top CMakeLists.txt) followed by the
# commit it is built from, "3.00+git20261224.230512.b40ff7d", so that every commit's package is newer
# than the one before (the time of day sorts two commits of one day). A tree without git (an
# unpacked source archive) builds as the project's version alone. The commit's time, or
# SOURCE_DATE_EPOCH, or the top CMakeLists.txt's, dates the man pages, the changelog and the
# release: the same tree always gives the same files.
#
# Sets FENRIK_BUILD_VERSION, FENRIK_BUILD_COMMIT (empty without git), FENRIK_BUILD_DATE
# (2026-12-24), FENRIK_BUILD_DATE_RFC2822 (for the Debian changelog), FENRIK_BUILD_EPOCH and
# FENRIK_BUILD_NOTE (the release's one line in the changelog and the metainfo).
#
# As a script, `cmake -DFENRIK_SOURCE_DIR=DIR -DFENRIK_BASE_VERSION=3.00 -P Version.cmake`, it
# prints the version that DIR would build as.

function(fenrik_build_version source_dir base_version)
  set(_commit "")
  set(_epoch "")
  find_package(Git QUIET)
  if(GIT_EXECUTABLE)
    # Only the tree's own repository counts, not one that happens to hold the unpacked archive.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse --show-toplevel
      OUTPUT_VARIABLE _top RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_rc EQUAL 0)
      file(REAL_PATH "${_top}" _top)
      file(REAL_PATH "${source_dir}" _src)
    endif()
    if(_rc EQUAL 0 AND _top STREQUAL _src)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} log -1 --format=%ct/%h
        OUTPUT_VARIABLE _log RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(_rc EQUAL 0 AND _log MATCHES "^([0-9]+)/([0-9a-f]+)$")
        set(_epoch ${CMAKE_MATCH_1})
        set(_commit ${CMAKE_MATCH_2})
      endif()
      # A new commit or another branch configures again, so the version follows it.
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse --path-format=absolute
          --git-path HEAD --symbolic-full-name HEAD
        OUTPUT_VARIABLE _paths OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REPLACE "\n" ";" _paths "${_paths}")
      list(LENGTH _paths _n)
      if(_n EQUAL 2)
        list(GET _paths 0 _head)
        list(GET _paths 1 _ref)
        set(_watch ${_head})
        if(_ref MATCHES "^refs/")
          execute_process(COMMAND ${GIT_EXECUTABLE} -C ${source_dir} rev-parse
              --path-format=absolute --git-path ${_ref}
            OUTPUT_VARIABLE _ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
          if(EXISTS "${_ref_file}")
            list(APPEND _watch ${_ref_file})
          endif()
        endif()
        set(FENRIK_VERSION_WATCH ${_watch} PARENT_SCOPE)
      endif()
    endif()
  endif()
  if(_epoch STREQUAL "")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(_epoch $ENV{SOURCE_DATE_EPOCH})
    else()
      file(TIMESTAMP ${source_dir}/CMakeLists.txt _epoch "%s" UTC)
    endif()
  endif()

  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH in place of the present time.
  set(_saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
  string(TIMESTAMP _day "%Y%m%d" UTC)
  string(TIMESTAMP _time "%H%M%S" UTC)
  string(TIMESTAMP _date "%Y-%m-%d" UTC)
  string(TIMESTAMP _rfc "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${_saved}")

  set(_version ${base_version})
  if(_commit)
    set(_version "${base_version}+git${_day}.${_time}.${_commit}")
  endif()
  set(FENRIK_BUILD_VERSION ${_version} PARENT_SCOPE)
  set(FENRIK_BUILD_COMMIT "${_commit}" PARENT_SCOPE)
  set(FENRIK_BUILD_DATE ${_date} PARENT_SCOPE)
  set(FENRIK_BUILD_DATE_RFC2822 "${_rfc}" PARENT_SCOPE)
  set(FENRIK_BUILD_EPOCH ${_epoch} PARENT_SCOPE)
  if(_commit)
    set(FENRIK_BUILD_NOTE "Built from commit ${_commit}." PARENT_SCOPE)
  else()
    set(FENRIK_BUILD_NOTE "Built from a source tree without version control." PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  fenrik_build_version("${FENRIK_SOURCE_DIR}" "${FENRIK_BASE_VERSION}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${FENRIK_BUILD_VERSION} ${FENRIK_BUILD_DATE}")
endif()
