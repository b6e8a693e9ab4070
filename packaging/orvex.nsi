; Installer of the Orvex whiteboard suite: packs the installation folder laid out by the build.
;
;   makensis -DDIST_DIR=<build>/dist -DOUTFILE=<setup.exe> [-DVERSION=1.0.0] [-DICON=<driver.ico>]
;            [-DTARGET_AMD64] orvex.nsi
;
; The shipped installer is x86-unicode (the programs are 32-bit). TARGET_AMD64 makes the same
; installer with the 64-bit stub, which is what the tests run under a 64-bit-only Wine.

!ifndef DIST_DIR
  !error "pass -DDIST_DIR=<installation folder of the build>"
!endif
!ifndef OUTFILE
  !define OUTFILE "OrvexSetup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0.0"
!endif

Unicode true
!ifdef TARGET_AMD64
  Target amd64-unicode
!else
  Target x86-unicode
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT      "Orvex Whiteboard"
!define COMPANY      "Orvex"
!define DRIVER_EXE   "OrvexDriver.exe"
!define TASK_NAME    "OrvexDriver"
!define UNINST_EXE   "uninstall.exe"
!define UNINST_KEY   "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvexWhiteboard"
!define SM_FOLDER    "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!ifdef TARGET_AMD64
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
; The driver runs elevated and its logon task is machine-wide: the installer needs the same rights.
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) ${COMPANY}"

!define MUI_ABORTWARNING
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The last page offers to start the driver now (a silent install starts nothing).
!define MUI_FINISHPAGE_RUN "$INSTDIR\${DRIVER_EXE}"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

; A file the build is known to lay out. One that is not there yet (a partial build) is left
; out with a warning rather than failing the whole package.
!macro ShipFile SUBDIR NAME
  !if /FileExists "${DIST_DIR}\${SUBDIR}${NAME}"
    File "${DIST_DIR}\${SUBDIR}${NAME}"
  !else
    !warning "${SUBDIR}${NAME} is not in ${DIST_DIR}: not packed"
  !endif
!macroend

; The driver must not hold its files while they are replaced or removed.
!macro StopDriver
  nsExec::ExecToLog '"$SYSDIR\taskkill.exe" /F /IM ${DRIVER_EXE}'
  Pop $0
!macroend

Function .onInit
!ifdef TARGET_AMD64
  SetRegView 64
!endif
  SetShellVarContext all
FunctionEnd

Function un.onInit
!ifdef TARGET_AMD64
  SetRegView 64
!endif
  SetShellVarContext all
FunctionEnd

Section "Install"
  !insertmacro StopDriver

  SetOutPath "$INSTDIR"
  !insertmacro ShipFile "" "${DRIVER_EXE}"
  !insertmacro ShipFile "" "HantRes.dll"
  !insertmacro ShipFile "" "OrvexDriver_language.ini"
  ; The menu pictures: as many as the build laid out.
  !if /FileExists "${DIST_DIR}\bk\*.png"
    SetOutPath "$INSTDIR\bk"
    File "${DIST_DIR}\bk\*.png"
    SetOutPath "$INSTDIR"
  !endif

  WriteUninstaller "$INSTDIR\${UNINST_EXE}"

  CreateDirectory "${SM_FOLDER}"
  CreateShortCut "${SM_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\${DRIVER_EXE}"
  CreateShortCut "${SM_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\${UNINST_EXE}"

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${DRIVER_EXE}"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINST_EXE}"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINST_EXE}" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1

  ; The driver asks for administrator rights. A Run key would raise the elevation prompt at
  ; every logon; a logon task with highest rights starts it elevated without one.
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /F /TN "${TASK_NAME}" /TR "\"$INSTDIR\${DRIVER_EXE}\"" /SC ONLOGON /RL HIGHEST /IT'
  Pop $0
  ${If} $0 != 0
    DetailPrint "schtasks: the logon task was not created ($0)"
  ${EndIf}
SectionEnd

Section "Uninstall"
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /F /TN "${TASK_NAME}"'
  Pop $0
  !insertmacro StopDriver

  Delete "$INSTDIR\${DRIVER_EXE}"
  Delete "$INSTDIR\HantRes.dll"
  Delete "$INSTDIR\OrvexDriver_language.ini"
  ; Written by the driver when a language is picked in its menu.
  Delete "$INSTDIR\Quorin.ini"
  Delete "$INSTDIR\bk\*.png"
  RMDir "$INSTDIR\bk"
  Delete "$INSTDIR\${UNINST_EXE}"
  ; Not /r: anything the user put into the folder stays, and with it the folder.
  RMDir "$INSTDIR"

  Delete "${SM_FOLDER}\${PRODUCT}.lnk"
  Delete "${SM_FOLDER}\Uninstall ${PRODUCT}.lnk"
  RMDir "${SM_FOLDER}"

  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
