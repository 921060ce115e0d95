# Every build (each preset, the cross build and the trees the tests configure) compiles through
# ccache when it is installed; scripts/install-deps.sh installs it. A launcher given on the command
# line wins.
option(ZORVIK_CCACHE "Compile through ccache when it is installed" ON)
if(NOT ZORVIK_CCACHE OR CMAKE_C_COMPILER_LAUNCHER OR CMAKE_CXX_COMPILER_LAUNCHER)
  return()
endif()
find_program(ZORVIK_CCACHE_PROGRAM NAMES ccache)
find_program(ZORVIK_ENV_PROGRAM NAMES env)
if(NOT ZORVIK_CCACHE_PROGRAM OR NOT ZORVIK_ENV_PROGRAM)
  return()
endif()
# Never with a base_dir: it hands the compiler relative paths, which -fmacro-prefix-map no longer
# strips, and source positions in diagnostics must read src/... Nor with the build folder in the
# key: the trees the tests configure (the package test's release tree) then reuse the objects the
# same commands made in the main tree (debug information maps the folders away anyway).
set(zorvik_launcher ${ZORVIK_ENV_PROGRAM} CCACHE_BASEDIR= CCACHE_NOHASHDIR=1 ${ZORVIK_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${zorvik_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${zorvik_launcher})
