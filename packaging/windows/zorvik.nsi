; The per-user installer: no administrator rights, the user's local programs folder, a Start-menu
; shortcut, an optional desktop shortcut and an entry in the user's installed programs.
;
; makensis -INPUTCHARSET UTF8 -DZORVIK_VERSION=0.1.0 -DZORVIK_EXE=<zorvik.exe>
;          -DZORVIK_ICON=<icon.ico> -DZORVIK_CHANNELS=<runtime_channels.nsh>
;          -DZORVIK_DOWNLOAD_URL=<url> -DZORVIK_OUTFILE=<setup.exe> zorvik.nsi
; Tests add -DZORVIK_RUNTIME_REPORT=<file> to learn what the runtime check found.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define PRODUCT "Zorvik"
!define PUBLISHER "quorin"
!define IDENTIFIER "site.quorin.desktop"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define EDGE_UPDATE_STATE "Software\Microsoft\EdgeUpdate\ClientState"
!define MINIMUM_RUNTIME "86.0.616.0"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "${ZORVIK_CHANNELS}"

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
LangString RuntimeMissing ${LANG_ENGLISH} "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not found for this user.$\r$\n$\r$\nThe installation goes on. Before starting ${PRODUCT}, install the runtime from Microsoft:$\r$\n${ZORVIK_DOWNLOAD_URL}$\r$\n$\r$\nOpen the download page now?"
LangString RuntimeMissing ${LANG_SIMPCHINESE} "${PRODUCT} 需要 Microsoft Edge WebView2 运行时，但没有为当前用户找到它。$\r$\n$\r$\n安装将继续。启动 ${PRODUCT} 之前，请从 Microsoft 安装该运行时：$\r$\n${ZORVIK_DOWNLOAD_URL}$\r$\n$\r$\n现在打开下载页面吗？"

Var RuntimeFolder

; The runtime check follows the program's own facts: for each channel of runtime_channels.def in
; order, the EBWebView value of its EdgeUpdate ClientState key in the 32-bit registry view, the
; user's before the machine's; a version folder of at least MINIMUM_RUNTIME that holds the
; client DLL wins.
Function AcceptRuntimeFolder  ; $1: a version folder, or empty
  ${If} $1 == ""
  ${OrIf} $RuntimeFolder != ""
    Return
  ${EndIf}
  ${GetFileName} "$1" $2
  ${VersionCompare} "$2" "${MINIMUM_RUNTIME}" $3
  ${If} $3 != 2
  ${AndIf} ${FileExists} "$1\EBWebView\x64\EmbeddedBrowserWebView.dll"
    StrCpy $RuntimeFolder $1
  ${EndIf}
FunctionEnd

!macro CheckRuntimeChannel NAME ID
  ReadRegStr $1 HKCU "${EDGE_UPDATE_STATE}\${ID}" "EBWebView"
  Call AcceptRuntimeFolder
  ReadRegStr $1 HKLM "${EDGE_UPDATE_STATE}\${ID}" "EBWebView"
  Call AcceptRuntimeFolder
!macroend

Function FindRuntime
  StrCpy $RuntimeFolder ""
  SetRegView 32
  !insertmacro ZORVIK_RUNTIME_CHANNELS CheckRuntimeChannel
  SetRegView default
!ifdef ZORVIK_RUNTIME_REPORT
  FileOpen $4 "${ZORVIK_RUNTIME_REPORT}" w
  FileWrite $4 "runtime=$RuntimeFolder"
  FileClose $4
!endif
FunctionEnd

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Section "!$(SectionProgram)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=zorvik.exe" "${ZORVIK_EXE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zorvik.exe" "" "$INSTDIR\zorvik.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${ZORVIK_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zorvik.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  Call FindRuntime
  ${If} $RuntimeFolder == ""
    MessageBox MB_YESNO|MB_ICONINFORMATION "$(RuntimeMissing)" /SD IDNO IDNO runtime_done
    ExecShell "open" "${ZORVIK_DOWNLOAD_URL}"
    runtime_done:
  ${EndIf}
SectionEnd

Section /o "$(SectionDesktop)" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\zorvik.exe" "" "$INSTDIR\zorvik.exe" 0
SectionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

; Removes what the installer put in place and nothing else: the data folder
; $LOCALAPPDATA\site.quorin.desktop (cookies, storage) stays for a later install.
Section "Uninstall"
  Delete "$INSTDIR\zorvik.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
