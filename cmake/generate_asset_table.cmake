# Compresses every file of the front-end folder with Debian's brotli tool and writes the asset
# table's constant data as a C++ source file. Run with cmake -P; inputs:
#   WEB_DIR      the front-end folder
#   OUTPUT       the C++ file to write
#   WORK_DIR     scratch folder for the compressed streams
#   BROTLI       the brotli program
#   MAKER_HOST   the maker's host named by the page
#   DEFAULT_HOST the host written in the committed page
cmake_minimum_required(VERSION 3.25)

foreach(input WEB_DIR OUTPUT WORK_DIR BROTLI MAKER_HOST DEFAULT_HOST)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "generate_asset_table: ${input} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${WEB_DIR}" "${WEB_DIR}/*")
# Byte order of the keys: the table is searched by binary search.
list(SORT files COMPARE STRING)

set(data "")
set(entries "")
set(index 0)
foreach(relative ${files})
  set(source "${WEB_DIR}/${relative}")
  if(relative STREQUAL "index.html" AND NOT MAKER_HOST STREQUAL DEFAULT_HOST)
    # The committed page names the default host; a build for another host names that one.
    file(READ "${source}" page)
    set(written "正在连接 ${DEFAULT_HOST}…")
    string(FIND "${page}" "${written}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "web/index.html does not name the host ${DEFAULT_HOST}")
    endif()
    string(REPLACE "${written}" "正在连接 ${MAKER_HOST}…" page "${page}")
    set(source "${WORK_DIR}/index.html")
    file(WRITE "${source}" "${page}")
  endif()

  set(stream "${WORK_DIR}/${index}.br")
  execute_process(COMMAND "${BROTLI}" -q 11 -w 22 -c "${source}"
                  OUTPUT_FILE "${stream}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "brotli failed on ${source}: ${status}")
  endif()

  file(READ "${stream}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR stream_length "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 16 row)
  string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")

  set(key "/${relative}")
  string(HEX "${key}" key_hex)
  string(LENGTH "${key_hex}" key_hex_length)
  math(EXPR key_length "${key_hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," key_chars "${key_hex}")

  string(APPEND data "// ${key}: ${stream_length} bytes of Brotli\n")
  string(APPEND data "constexpr char key_${index}[] = {${key_chars}};\n")
  string(APPEND data "constexpr std::uint8_t stream_${index}[] = {\n    ${bytes}};\n\n")
  string(APPEND entries "    {std::string_view(key_${index}, ${key_length}), stream_${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
  message(FATAL_ERROR "the front-end folder ${WEB_DIR} holds no file")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated at build time from the front-end folder; do not edit.
#include <cstdint>
#include <string_view>

#include \"content/asset_table.h\"

namespace zorvik {
namespace {

${data}constexpr AssetEntry entries[] = {
${entries}};

constexpr AssetTable table{entries};

}  // namespace

const AssetTable& compiled_asset_table() { return table; }

}  // namespace zorvik
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
