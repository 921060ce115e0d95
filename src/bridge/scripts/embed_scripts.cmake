# Turns each page script into constant data of the bridge library.
# cmake -DOUTPUT=<file.cpp> -DSCRIPTS=<a.js;b.js;...> -P embed_scripts.cmake
# Runs on the build machine, so it serves cross builds as well.
set(body "")
foreach(script IN LISTS SCRIPTS)
  if(script STREQUAL "")
    continue()
  endif()
  get_filename_component(name "${script}" NAME_WE)
  file(READ "${script}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # 32 bytes to a line, then one "\xNN" escape per byte (two hex digits never run into the next
  # escape).
  string(REGEX REPLACE "(................................................................)" "\\1|"
         lines "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${lines}")
  string(REPLACE "|" "\"\n    \"" escaped "${escaped}")
  string(APPEND body
    "namespace {\nconstexpr char ${name}_data[] =\n    \"${escaped}\";\n}  // namespace\n"
    "const std::string_view ${name}{${name}_data, ${size}};\n\n")
endforeach()
set(text "// Generated from src/bridge/scripts/*.js at build time; do not edit.\n#include \"bridge/script_sources.h\"\n\nnamespace zorvik::script_sources {\n\n${body}}  // namespace zorvik::script_sources\n")
# Leave the file alone when nothing changed, so that nothing is rebuilt needlessly.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
