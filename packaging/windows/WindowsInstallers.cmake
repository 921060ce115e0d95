# The Windows installers, built beside zorvik.exe: the per-user NSIS setup and the per-machine MSI.
find_program(ZORVIK_MAKENSIS NAMES makensis)
find_program(ZORVIK_WIXL NAMES wixl)
set(windows_src ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(windows_out ${CMAKE_CURRENT_BINARY_DIR}/windows)
set(runtime_channels_def ${PROJECT_SOURCE_DIR}/src/platform/win32/webview2/runtime_channels.def)
set(runtime_channels_nsh ${windows_out}/runtime_channels.nsh)

add_custom_command(OUTPUT ${runtime_channels_nsh}
  COMMAND ${CMAKE_COMMAND} -DDEF=${runtime_channels_def} -DOUT=${runtime_channels_nsh}
          -P ${windows_src}/runtime_channels_nsh.cmake
  DEPENDS ${runtime_channels_def} ${windows_src}/runtime_channels_nsh.cmake
  COMMENT "The installer's WebView2 runtime channels" VERBATIM)

if(ZORVIK_MAKENSIS)
  set(setup_exe ${PROJECT_BINARY_DIR}/zorvik-${PROJECT_VERSION}-setup.exe)
  add_custom_command(OUTPUT ${setup_exe}
    COMMAND ${ZORVIK_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 -DZORVIK_VERSION=${PROJECT_VERSION}
            -DZORVIK_EXE=$<TARGET_FILE:zorvik> -DZORVIK_ICON=${PROJECT_SOURCE_DIR}/icons/icon.ico
            -DZORVIK_CHANNELS=${runtime_channels_nsh}
            -DZORVIK_DOWNLOAD_URL=${ZORVIK_WEBVIEW2_DOWNLOAD_URL} -DZORVIK_OUTFILE=${setup_exe}
            ${windows_src}/zorvik.nsi
    DEPENDS zorvik ${windows_src}/zorvik.nsi ${runtime_channels_nsh}
            ${PROJECT_SOURCE_DIR}/icons/icon.ico
    COMMENT "NSIS installer ${setup_exe}" VERBATIM)
  add_custom_target(zorvik_setup ALL DEPENDS ${setup_exe})
else()
  message(WARNING "makensis is missing: the NSIS installer is not built")
endif()

if(ZORVIK_WIXL)
  set(msi ${PROJECT_BINARY_DIR}/zorvik-${PROJECT_VERSION}.msi)
  set(msi_stage ${windows_out}/msi)
  # wixl takes its sources relative to the folder it runs in.
  file(MAKE_DIRECTORY ${msi_stage})
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:zorvik> ${msi_stage}/zorvik.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/icons/icon.ico ${msi_stage}/icon.ico
    COMMAND ${ZORVIK_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D Exe=zorvik.exe -D Icon=icon.ico
            -o ${msi} ${windows_src}/zorvik.wxs
    WORKING_DIRECTORY ${msi_stage}
    DEPENDS zorvik ${windows_src}/zorvik.wxs ${PROJECT_SOURCE_DIR}/icons/icon.ico
    COMMENT "MSI package ${msi}" VERBATIM)
  add_custom_target(zorvik_msi ALL DEPENDS ${msi})
else()
  message(WARNING "wixl is missing: the MSI is not built")
endif()
