# cmake -DDEF=<runtime_channels.def> -DOUT=<runtime_channels.nsh> -P runtime_channels_nsh.cmake
# The installer's list of WebView2 runtime channels, written from the program's own list so the
# two never differ.
file(STRINGS "${DEF}" lines REGEX "^ZORVIK_RUNTIME_CHANNEL\\(")
set(body "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ZORVIK_RUNTIME_CHANNEL\\(([A-Za-z]+), *\"(\\{[0-9A-Fa-f-]+\\})\", *\"[^\"]*\"\\)$")
    message(FATAL_ERROR "unexpected channel line in ${DEF}: ${line}")
  endif()
  string(APPEND body "  !insertmacro \${CHECK} \"${CMAKE_MATCH_1}\" \"${CMAKE_MATCH_2}\"\n")
endforeach()
if(body STREQUAL "")
  message(FATAL_ERROR "no channel in ${DEF}")
endif()
file(WRITE "${OUT}.tmp"
  "; Generated from runtime_channels.def at build time; do not edit.\n"
  "!macro ZORVIK_RUNTIME_CHANNELS CHECK\n${body}!macroend\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
