# Debian's compiler and linker flags for a package, from dpkg-buildflags, with every hardening
# feature on (fortified functions, stack protector, full RELRO with immediate binding, PIE).
find_program(ZORVIK_DPKG_BUILDFLAGS NAMES dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${ZORVIK_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
# Debian maps the source folder away with -ffile-prefix-map, which would also make source positions
# in diagnostics read ./src/...; the project maps those itself (-fmacro-prefix-map), so Debian's
# map is kept for the debug information only.
foreach(kind CFLAGS CXXFLAGS)
  string(REPLACE "-ffile-prefix-map=" "-fdebug-prefix-map=" debian_${kind} "${debian_${kind}}")
endforeach()
# Debian's optimisation level (-O2) decides, as in a Debian package build; Release adds NDEBUG only.
set(CMAKE_C_FLAGS_RELEASE "-DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
string(APPEND CMAKE_C_FLAGS " ${debian_CPPFLAGS} ${debian_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${debian_LDFLAGS}")
