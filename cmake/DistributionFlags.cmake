# -DFENRIK_DISTRIBUTION_FLAGS=ON: compile and link with the flags Debian builds its packages with
# (dpkg-buildflags, every hardening feature: stack protector, _FORTIFY_SOURCE, relro, bindnow,
# PIE), after the build type's own; with stack clash and control-flow protection. The package build (scripts/package) and `make test`'s Release
# build use it, so the packaged programs are the tested ones.
option(FENRIK_DISTRIBUTION_FLAGS "Build with dpkg-buildflags' flags, all hardening on" OFF)
if(FENRIK_DISTRIBUTION_FLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
  foreach(_what CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${_what}
      OUTPUT_VARIABLE _dpkg_${_what} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  # CMake has no CPPFLAGS of its own: the preprocessor's go with each compiler's.
  string(APPEND CMAKE_C_FLAGS " ${_dpkg_CFLAGS} ${_dpkg_CPPFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${_dpkg_CXXFLAGS} ${_dpkg_CPPFLAGS}")
  # Stack clash and control-flow protection, which hardening-check asks for too: dpkg-buildflags
  # adds them from Debian 13 on. A program is marked as protected only where the C runtime's
  # start files are as well (not on Debian 12).
  include(CheckCXXCompilerFlag)
  foreach(_flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "FENRIK_HAS${_flag}" _var)
    check_cxx_compiler_flag(${_flag} ${_var})
    if(${_var} AND NOT "${_dpkg_CXXFLAGS}" MATCHES "${_flag}")
      string(APPEND CMAKE_C_FLAGS " ${_flag}")
      string(APPEND CMAKE_CXX_FLAGS " ${_flag}")
    endif()
  endforeach()
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_dpkg_LDFLAGS}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_dpkg_LDFLAGS}")
endif()
