# The Windows installers, built beside zorvik.exe: the per-user NSIS setup and the per-machine
# MSI, both with zorvik-setup-helper.dll, and, when a certificate is given, signed.
find_program(ZORVIK_MAKENSIS NAMES makensis)
find_program(ZORVIK_WIXL NAMES wixl)
find_program(ZORVIK_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
set(windows_src ${CMAKE_CURRENT_SOURCE_DIR}/windows)
set(windows_out ${CMAKE_CURRENT_BINARY_DIR}/windows)

set(ZORVIK_WEBVIEW2_BOOTSTRAPPER_URL "https://go.microsoft.com/fwlink/p/?LinkId=2124703"
    CACHE STRING "Microsoft's Evergreen WebView2 bootstrapper, which the installers download when the runtime is missing")
set(ZORVIK_WEBVIEW2_SIGNER "Microsoft Corporation" CACHE STRING
    "Subject name of the certificate that must have signed the downloaded bootstrapper")
set(ZORVIK_ABOUT_URL "https://${ZORVIK_MAKER_HOST}/" CACHE STRING
    "The installed-programs entry's link to the program's home page")
set(ZORVIK_HELP_URL "https://${ZORVIK_MAKER_HOST}/" CACHE STRING
    "The installed-programs entry's link to help")

if(NOT ZORVIK_PREBUILT_DIR)
  add_subdirectory(windows/setup_helper)
endif()

# Signing is a release step, opt in: a PKCS#12 certificate in ZORVIK_SIGN_PKCS12 when this tree is
# configured, its password in ZORVIK_SIGN_PASSWORD when it is built, and a timestamp server in
# ZORVIK_SIGN_TIMESTAMP_URL if any. The built zorvik.exe stays unsigned, as the executable is
# specified; signed copies go to signed/ and into the installers, which are signed themselves.
set(ZORVIK_SIGN_PKCS12 "$ENV{ZORVIK_SIGN_PKCS12}" CACHE FILEPATH
    "PKCS#12 certificate that signs the release (from the environment at the first configure)")
set(ZORVIK_SIGN_TIMESTAMP_URL "$ENV{ZORVIK_SIGN_TIMESTAMP_URL}" CACHE STRING
    "RFC 3161 timestamp server for the signatures; none when empty")
set(ship_exe $<TARGET_FILE:zorvik>)
set(ship_helper $<TARGET_FILE:zorvik_setup_helper>)
set(sign_command "")
if(ZORVIK_SIGN_PKCS12)
  find_program(ZORVIK_OSSLSIGNCODE NAMES osslsigncode REQUIRED)
  set(sign_options --certificate ${ZORVIK_SIGN_PKCS12} --description ${ZORVIK_PRODUCT_NAME}
                   --url ${ZORVIK_ABOUT_URL})
  if(ZORVIK_SIGN_TIMESTAMP_URL)
    list(APPEND sign_options --timestamp ${ZORVIK_SIGN_TIMESTAMP_URL})
  endif()
  # One command that signs the file it is given, for makensis's finalize steps too.
  set(sign_command ${windows_out}/sign-file)
  list(JOIN sign_options "\" \"" sign_options_quoted)
  file(GENERATE OUTPUT ${sign_command}
       CONTENT "#!/bin/sh\nexec \"${ZORVIK_PYTHON3}\" \"${windows_src}/sign.py\" \"${sign_options_quoted}\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(signed_dir ${PROJECT_BINARY_DIR}/signed)
  set(signed_files "")
  foreach(pair "zorvik;zorvik.exe" "zorvik-selfcheck;zorvik-selfcheck.exe"
               "zorvik_setup_helper;zorvik-setup-helper.dll")
    list(GET pair 0 target)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${signed_dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${signed_dir}
      COMMAND ${sign_command} $<TARGET_FILE:${target}> --out ${signed_dir}/${name}
      DEPENDS ${target} ${windows_src}/sign.py
      COMMENT "Signing ${name}" VERBATIM)
    list(APPEND signed_files ${signed_dir}/${name})
  endforeach()
  add_custom_target(zorvik_signed ALL DEPENDS ${signed_files})
  set(ship_exe ${signed_dir}/zorvik.exe)
  set(ship_helper ${signed_dir}/zorvik-setup-helper.dll)
endif()

if(ZORVIK_MAKENSIS)
  set(setup_exe ${PROJECT_BINARY_DIR}/zorvik-${ZORVIK_VERSION}-setup.exe)
  set(nsis_defines -DZORVIK_VERSION=${ZORVIK_VERSION} -DZORVIK_EXE=${ship_exe}
      -DZORVIK_HELPER=${ship_helper} -DZORVIK_ICON=${PROJECT_SOURCE_DIR}/icons/icon.ico
      -DZORVIK_DOWNLOAD_URL=${ZORVIK_WEBVIEW2_DOWNLOAD_URL}
      -DZORVIK_BOOTSTRAPPER_URL=${ZORVIK_WEBVIEW2_BOOTSTRAPPER_URL}
      -DZORVIK_RUNTIME_SIGNER=${ZORVIK_WEBVIEW2_SIGNER} -DZORVIK_ABOUT_URL=${ZORVIK_ABOUT_URL}
      -DZORVIK_HELP_URL=${ZORVIK_HELP_URL} -DZORVIK_OUTFILE=${setup_exe})
  if(sign_command)
    list(APPEND nsis_defines -DZORVIK_SIGN_COMMAND=${sign_command})
  endif()
  add_custom_command(OUTPUT ${setup_exe}
    COMMAND ${ZORVIK_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8 ${nsis_defines} ${windows_src}/zorvik.nsi
    DEPENDS zorvik zorvik_setup_helper ${ship_exe} ${ship_helper} ${windows_src}/zorvik.nsi
            ${PROJECT_SOURCE_DIR}/icons/icon.ico
    COMMENT "NSIS installer ${setup_exe}" VERBATIM)
  add_custom_target(zorvik_setup ALL DEPENDS ${setup_exe})
else()
  message(WARNING "makensis is missing: the NSIS installer is not built")
endif()

if(ZORVIK_WIXL)
  set(msi ${PROJECT_BINARY_DIR}/zorvik-${ZORVIK_VERSION}.msi)
  set(msi_stage ${windows_out}/msi)
  set(msi_commands "")
  if(sign_command)
    set(msi_commands COMMAND ${sign_command} ${msi})
  endif()
  # wixl takes its sources relative to the folder it runs in.
  file(MAKE_DIRECTORY ${msi_stage})
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -E copy ${ship_exe} ${msi_stage}/zorvik.exe
    COMMAND ${CMAKE_COMMAND} -E copy ${ship_helper} ${msi_stage}/zorvik-setup-helper.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/icons/icon.ico ${msi_stage}/icon.ico
    COMMAND ${ZORVIK_WIXL} -a x64 -D Version=${ZORVIK_VERSION} -D Exe=zorvik.exe
            -D Helper=zorvik-setup-helper.dll -D Icon=icon.ico
            -D BootstrapperUrl=${ZORVIK_WEBVIEW2_BOOTSTRAPPER_URL}
            -D RuntimeSigner=${ZORVIK_WEBVIEW2_SIGNER} -D AboutUrl=${ZORVIK_ABOUT_URL}
            -D HelpUrl=${ZORVIK_HELP_URL} -o ${msi} ${windows_src}/zorvik.wxs
    ${msi_commands}
    WORKING_DIRECTORY ${msi_stage}
    DEPENDS zorvik zorvik_setup_helper ${ship_exe} ${ship_helper} ${windows_src}/zorvik.wxs
            ${PROJECT_SOURCE_DIR}/icons/icon.ico
    COMMENT "MSI package ${msi}" VERBATIM)
  add_custom_target(zorvik_msi ALL DEPENDS ${msi})
else()
  message(WARNING "wixl is missing: the MSI is not built")
endif()
