# Every dependency comes from Debian's packages; scripts/install-deps.sh installs them.
find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING)
  # Header-only JSON library from the build machine, seen alone: the rest of /usr/include is for
  # the build machine's C library, not the target's.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-json)
  file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/host-json/nlohmann SYMBOLIC)
  add_library(zorvik_json INTERFACE)
  target_include_directories(zorvik_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host-json)
  target_compile_definitions(zorvik_json INTERFACE JSON_NO_IO=0)
else()
  find_package(nlohmann_json 3.10 REQUIRED)
  add_library(zorvik_json INTERFACE)
  target_link_libraries(zorvik_json INTERFACE nlohmann_json::nlohmann_json)
endif()

find_package(PkgConfig)
