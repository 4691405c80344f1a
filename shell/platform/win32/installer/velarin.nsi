; The per-user installer of Velarin: no administrator rights, French pages, installed into the user's local
; programs folder with a Start-menu shortcut, a second one that plays the demo (velarin.exe --demo), and an
; uninstall entry for the current user. The uninstaller removes what this installer put in place and keeps the
; user's data (web storage and service log in the local application-data folder). Both first close a running
; Velarin and wait for its end (an update's installer too, started while Velarin stops its service); the installer
; then says when the WebView2 Runtime is missing.
; makensis -DVERSION=x.y.z -DPAYLOAD=<folder of velarin.exe> -DOUTPUT=<setup.exe> velarin.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!define PRODUCT "Velarin"
!define DEMO_SHORTCUT "$SMPROGRAMS\${PRODUCT} — démonstration.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Held by every running velarin.exe until its process ends (main.cpp).
!define RUNNING_MUTEX "Local\Velarin.running"
; The Evergreen WebView2 Runtime's client key, per machine (32-bit view) and per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

!include "MUI2.nsh"
!include "WinMessages.nsh"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "French"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_FRENCH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_FRENCH} "FileDescription" "Installation de ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_FRENCH} "LegalCopyright" "${PRODUCT}"

; The files of the installed tree, once for the install and once for the uninstall.
!macro FILES action
  ${action} "velarin.exe"
  ${action} "WebView2Loader.dll"
  ${action} "WebView2Loader.LICENSE.txt"
  ${action} "WebView2Loader.NOTICE.txt"
  ${action} "System.IO.Compression.Native.dll"
  ${action} "System.IO.Compression.Native.LICENSE.txt"
  ${action} "System.IO.Compression.Native.THIRD-PARTY-NOTICES.txt"
  ${action} "libsodium.dll"
  ${action} "libsodium.LICENSE.txt"
!macroend
; The tracking service, which velarin.exe starts from desktop-service\, and the demo tables it plays beside it
; when started with --demo.
!macro SERVICE_FILES action
  ${action} "desktop-service\velarin-hud-service.exe"
  ${action} "desktop-service\velarin-demo-tables.exe"
  ${action} "desktop-service\e_sqlite3.dll"
  ${action} "desktop-service\e_sqlite3.LICENSE.txt"
  ${action} "desktop-service\demo-scenario.json"
!macroend
!macro INSTALL_FILE name
  File "${PAYLOAD}\${name}"
!macroend
!macro REMOVE_FILE name
  Delete "$INSTDIR\${name}"
!macroend
!define INSTALL_FILE "!insertmacro INSTALL_FILE"
!define REMOVE_FILE "!insertmacro REMOVE_FILE"

Function .onInit
  SetShellVarContext current
FunctionEnd

; Asks a running Velarin to close (its main window ends the application, which then stops its service) and waits
; up to 30 s for every velarin.exe to end; otherwise says so and stops before any file is touched.
!macro CLOSE_VELARIN un again
Function ${un}CloseVelarin
  FindWindow $0 "VelarinWindow" "${PRODUCT}"
  IntCmp $0 0 wait
  SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  wait:
  StrCpy $1 0
  loop:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p.r2'
    IntPtrCmp $2 0 closed
    System::Call 'kernel32::CloseHandle(p r2)'
    IntOp $1 $1 + 1
    IntCmp $1 120 still_open
    Sleep 250
    Goto loop
  still_open:
    MessageBox MB_OK|MB_ICONSTOP "Velarin ne se ferme pas. Fermez Velarin, puis ${again}." /SD IDOK
    Abort
  closed:
  ; The ended process lets go of its program file a moment after its handles.
  StrCpy $1 0
  file_in_use:
    IfFileExists "$INSTDIR\velarin.exe" 0 free
    ClearErrors
    FileOpen $3 "$INSTDIR\velarin.exe" a
    IfErrors 0 opened
    IntOp $1 $1 + 1
    IntCmp $1 40 free
    Sleep 250
    Goto file_in_use
  opened:
    FileClose $3
  free:
FunctionEnd
!macroend
!insertmacro CLOSE_VELARIN "" "relancez l'installation"
!insertmacro CLOSE_VELARIN "un." "relancez la désinstallation"

; $0 = 1 when a WebView2 Runtime is registered for the machine or for this user (a version other than 0.0.0.0).
Function WebView2Installed
  StrCpy $0 0
  SetRegView 64
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $1 "" per_user
  StrCmp $1 "0.0.0.0" per_user
  StrCpy $0 1
  Return
  per_user:
  ReadRegStr $1 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $1 "" absent
  StrCmp $1 "0.0.0.0" absent
  StrCpy $0 1
  absent:
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Velarin"
  Call CloseVelarin
  SetOutPath "$INSTDIR\desktop-service"
  !insertmacro SERVICE_FILES "${INSTALL_FILE}"
  SetOutPath "$INSTDIR"
  !insertmacro FILES "${INSTALL_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\velarin.exe"
  CreateShortcut "${DEMO_SHORTCUT}" "$INSTDIR\velarin.exe" "--demo"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velarin.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; Velarin cannot show anything without the runtime, and Windows 10 may not have it.
  Call WebView2Installed
  StrCmp $0 1 +2
  MessageBox MB_OK|MB_ICONEXCLAMATION "Velarin est installé, mais il lui faut le runtime Microsoft Edge WebView2, absent de cet ordinateur. Installez « Microsoft Edge WebView2 Runtime » (programme d'installation Evergreen de Microsoft, gratuit), puis lancez Velarin." /SD IDOK
SectionEnd

Section "Uninstall"
  Call un.CloseVelarin
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "${DEMO_SHORTCUT}"
  !insertmacro FILES "${REMOVE_FILE}"
  !insertmacro SERVICE_FILES "${REMOVE_FILE}"
  RMDir "$INSTDIR\desktop-service"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else the user put there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
