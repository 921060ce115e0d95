; The per-user installer: no administrator rights, the user's local programs folder, a Start-menu
; shortcut, an optional desktop shortcut and an entry in the user's installed programs. It closes
; a running copy before replacing it, provides the WebView2 runtime when the program would find
; none, and refuses to install beside the per-machine MSI or over a newer version.
;
; makensis -INPUTCHARSET UTF8 -DZORVIK_VERSION=0.1.0 -DZORVIK_EXE=<zorvik.exe>
;          -DZORVIK_HELPER=<zorvik-setup-helper.dll> -DZORVIK_ICON=<icon.ico>
;          -DZORVIK_DOWNLOAD_URL=<page> -DZORVIK_BOOTSTRAPPER_URL=<url> -DZORVIK_RUNTIME_SIGNER=<name>
;          -DZORVIK_ABOUT_URL=<url> -DZORVIK_HELP_URL=<url> -DZORVIK_OUTFILE=<setup.exe>
;          [-DZORVIK_SIGN_COMMAND=<program that signs the file it is given>] zorvik.nsi
;
; Command line: /S silent; /ALLOWDOWNGRADE installs over a newer version. Exit status: 0 installed;
; 1 cancelled; 2 failed; 3 the running program did not close; 4 the per-machine package is
; installed; 5 a newer version is installed. Each step is recorded in install.log beside the
; program.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
; A file that cannot be replaced fails the installation; it is never skipped.
AllowSkipFiles off

!define PRODUCT "Zorvik"
!define PUBLISHER "quorin"
!define IDENTIFIER "site.quorin.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
; HKCU: this installer's remembered language. HKLM: where the per-machine MSI records its install.
!define SETTINGS_KEY "Software\${PUBLISHER}\${PRODUCT}"
!define HELPER "zorvik-setup-helper.dll"
!define CLOSE_TIMEOUT_MS 15000
!define EXIT_PROGRAM_RUNNING 3
!define EXIT_MACHINE_INSTALL 4
!define EXIT_NEWER_INSTALLED 5

!ifdef ZORVIK_SIGN_COMMAND
  !finalize '"${ZORVIK_SIGN_COMMAND}" "%1"'
  !uninstfinalize '"${ZORVIK_SIGN_COMMAND}" "%1"'
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

Name "${PRODUCT}"
OutFile "${ZORVIK_OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ZORVIK_ICON}"
UninstallIcon "${ZORVIK_ICON}"
BrandingText "${PRODUCT} ${ZORVIK_VERSION}"

VIProductVersion "${ZORVIK_VERSION}.0"
VIFileVersion "${ZORVIK_VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${ZORVIK_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${ZORVIK_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ZORVIK_ICON}"
!define MUI_UNICON "${ZORVIK_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\zorvik.exe"
; The language chosen once is used again by later setups and by the uninstaller.
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${SETTINGS_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString SectionProgram ${LANG_ENGLISH} "${PRODUCT}"
LangString SectionProgram ${LANG_SIMPCHINESE} "${PRODUCT}"
LangString SectionDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SectionDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString MachineInstall ${LANG_ENGLISH} "${PRODUCT} is already installed for every user of this computer, in $R0.$\r$\n$\r$\nOne installation per computer: use that one, or have an administrator remove it first."
LangString MachineInstall ${LANG_SIMPCHINESE} "${PRODUCT} 已为这台计算机的所有用户安装在 $R0。$\r$\n$\r$\n每台计算机只安装一份：请使用该安装，或请管理员先将其卸载。"
LangString NewerInstalled ${LANG_ENGLISH} "${PRODUCT} $R0 is installed, which is newer than this version (${ZORVIK_VERSION}).$\r$\n$\r$\nReplace it with the older version?"
LangString NewerInstalled ${LANG_SIMPCHINESE} "已安装 ${PRODUCT} $R0，比此版本（${ZORVIK_VERSION}）更新。$\r$\n$\r$\n要用旧版本替换它吗？"
LangString ProgramRunning ${LANG_ENGLISH} "${PRODUCT} is still running and did not close when asked.$\r$\n$\r$\nClose ${PRODUCT}, then choose Retry."
LangString ProgramRunning ${LANG_SIMPCHINESE} "${PRODUCT} 仍在运行，请求关闭后没有退出。$\r$\n$\r$\n请关闭 ${PRODUCT}，然后选择“重试”。"
LangString RuntimeDownloading ${LANG_ENGLISH} "Looking for the Microsoft Edge WebView2 Runtime, and installing it when it is missing..."
LangString RuntimeDownloading ${LANG_SIMPCHINESE} "正在查找 Microsoft Edge WebView2 运行时，缺少时将安装它……"
LangString RuntimeMissing ${LANG_ENGLISH} "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which could not be installed:$\r$\n$R1$\r$\n$\r$\nThe installation goes on. Before starting ${PRODUCT}, install the runtime from Microsoft:$\r$\n${ZORVIK_DOWNLOAD_URL}$\r$\n$\r$\nOpen the download page now?"
LangString RuntimeMissing ${LANG_SIMPCHINESE} "${PRODUCT} 需要 Microsoft Edge WebView2 运行时，但未能安装它：$\r$\n$R1$\r$\n$\r$\n安装将继续。启动 ${PRODUCT} 之前，请从 Microsoft 安装该运行时：$\r$\n${ZORVIK_DOWNLOAD_URL}$\r$\n$\r$\n现在打开下载页面吗？"

; One line of install.log, also shown in the details.
Function Log  ; the line on the stack
  Exch $R9
  Push $R8
  DetailPrint "$R9"
  CreateDirectory "$INSTDIR"
  ClearErrors
  FileOpen $R8 "$INSTDIR\install.log" a
  ${IfNot} ${Errors}
    FileSeek $R8 0 END
    FileWriteUTF16LE /BOM $R8 "${PRODUCT} ${ZORVIK_VERSION} setup: $R9$\r$\n"
    FileClose $R8
  ${EndIf}
  Pop $R8
  Pop $R9
FunctionEnd
!define Log `!insertmacro Log`
!macro Log TEXT
  Push `${TEXT}`
  Call Log
!macroend

; zorvik-setup-helper.dll, which does what this script cannot (setup_helper.cpp).
!macro EXTRACT_HELPER
  InitPluginsDir
  File "/oname=$PLUGINSDIR\${HELPER}" "${ZORVIK_HELPER}"
!macroend

; Asks a running copy of the installed program to close as the user would and waits a bounded
; time. When it stays, the user is told (and may retry), and a silent run fails: its files are
; never left behind while the installation reports success.
!macro CLOSE_RUNNING_PROGRAM UN
Function ${UN}CloseRunningProgram
  !insertmacro EXTRACT_HELPER
  ${Do}
    System::Call '"$PLUGINSDIR\${HELPER}"::zorvik_close_program(w "$INSTDIR\zorvik.exe", \
                  i ${CLOSE_TIMEOUT_MS}, w .R1, i ${NSIS_MAX_STRLEN}) i .R0 ? u'
    ${If} $R0 == 0
      !if "${UN}" == ""
        ${Log} "$R1"
      !else
        DetailPrint "$R1"
      !endif
      Return
    ${EndIf}
    DetailPrint "$R1"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(ProgramRunning)" /SD IDCANCEL IDRETRY retry
    ${Break}
    retry:
  ${Loop}
  !if "${UN}" == ""
    ${Log} "$R1; nothing was changed"
  !endif
  SetErrorLevel ${EXIT_PROGRAM_RUNNING}
  Abort "$R1"
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

; The runtime the installed program would start, looked for as the program looks; when there is
; none, Microsoft's bootstrapper is downloaded, checked and run. Without it the installation goes
; on, and says why.
Function ProvideRuntime
  !insertmacro EXTRACT_HELPER
  DetailPrint "$(RuntimeDownloading)"
  System::Call '"$PLUGINSDIR\${HELPER}"::zorvik_provide_runtime(w "${ZORVIK_BOOTSTRAPPER_URL}", \
                w "${ZORVIK_RUNTIME_SIGNER}", w "$INSTDIR\zorvik.exe", w .R1, \
                i ${NSIS_MAX_STRLEN}) i .R0 ? u'
  ${Log} "$R1"
  ; 0: found, 1: installed; anything else leaves the program without a runtime.
  ${If} $R0 > 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(RuntimeMissing)" /SD IDNO IDNO runtime_done
    ExecShell "open" "${ZORVIK_DOWNLOAD_URL}"
    runtime_done:
  ${EndIf}
FunctionEnd

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY

  ; One installation per machine: the MSI's, when there is one, stays alone.
  SetRegView 64
  ReadRegStr $R0 HKLM "${SETTINGS_KEY}" "InstallLocation"
  SetRegView default
  ${If} $R0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$(MachineInstall)" /SD IDOK
    SetErrorLevel ${EXIT_MACHINE_INSTALL}
    Quit
  ${EndIf}

  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $R0 != ""
    ${VersionCompare} "$R0" "${ZORVIK_VERSION}" $R1
    ${GetParameters} $R2
    ClearErrors
    ${GetOptions} "$R2" "/ALLOWDOWNGRADE" $R3
    ${If} $R1 == 1
    ${AndIf} ${Errors}
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(NewerInstalled)" /SD IDNO IDYES downgrade
      SetErrorLevel ${EXIT_NEWER_INSTALLED}
      Quit
      downgrade:
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "!$(SectionProgram)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  Call CloseRunningProgram
  File "/oname=zorvik.exe" "${ZORVIK_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zorvik.exe" "" "$INSTDIR\zorvik.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${ZORVIK_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvik.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${ZORVIK_ABOUT_URL}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${ZORVIK_HELP_URL}"
  ; In place (_?=), so whoever runs these commands waits for the real outcome: NSIS's usual
  ; copy to the temporary folder would end at once with status 0.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
  ${Log} "installed in $INSTDIR"

  Call ProvideRuntime
SectionEnd

Section /o "$(SectionDesktop)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\zorvik.exe" "" "$INSTDIR\zorvik.exe" 0
SectionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} "$R0" "/CLEANUP" $R1
  ${IfNot} ${Errors}
    ; The copy that the uninstaller run in place left behind: once that one has ended, its file
    ; goes, then the folder.
    SetSilent silent
    ${For} $R2 1 240
      Delete "$INSTDIR\uninstall.exe"
      ${IfNot} ${FileExists} "$INSTDIR\uninstall.exe"
        ${Break}
      ${EndIf}
      Sleep 250
    ${Next}
    RMDir "$INSTDIR"
    Delete /REBOOTOK "$EXEPATH"
    Quit
  ${EndIf}
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; Removes what the installer put in place and nothing else: the data folder
; $LOCALAPPDATA\site.quorin.desktop (cookies, storage) stays for a later install.
Section "Uninstall"
  Call un.CloseRunningProgram
  Delete "$INSTDIR\zorvik.exe"
  Delete "$INSTDIR\install.log"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  ; Run in place, the uninstaller cannot delete itself: a copy of it in the temporary folder
  ; does, once this process has ended (and stays there, as NSIS's own copy would).
  ${If} "$EXEPATH" == "$INSTDIR\uninstall.exe"
    GetTempFileName $R0
    Delete "$R0"
    CopyFiles /SILENT "$EXEPATH" "$R0.exe"
    Exec '"$R0.exe" /CLEANUP _?=$INSTDIR'
  ${Else}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
  ${EndIf}
SectionEnd
