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
!define EDITOR_EXE   "CfgAmend.exe"
!define TOOL_INI     "Quorin.ini"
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

;; GrantUsersModify(path on the stack): adds an entry that allows the local Users group
;; the "modify" rights (read, write, execute, delete: 0x1301BF) to the file's own access list,
;; keeping the entries it has. The group is named by its well-known SID S-1-5-32-545, so it is
;; found in every language of Windows.
!define SE_FILE_OBJECT 1
!define DACL_SECURITY_INFORMATION 4
!define FILE_MODIFY 0x1301BF
!define GRANT_ACCESS 1
!define TRUSTEE_IS_SID 0
!define TRUSTEE_IS_WELL_KNOWN_GROUP 5
Function GrantUsersModify
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R1 0
  StrCpy $R2 0
  StrCpy $R3 0
  StrCpy $R4 0
  System::Call 'advapi32::ConvertStringSidToSidW(w "S-1-5-32-545", *p .R1) i .r0'
  ${If} $0 == 0
    DetailPrint "${TOOL_INI}: the Users group's SID was not recognised"
    Goto done
  ${EndIf}
  ; EXPLICIT_ACCESS_W { rights, mode, inheritance, TRUSTEE_W { multiple trustee, operation,
  ; form, type, name } }; the 64-bit layout aligns the pointers to 8 bytes.
!ifdef TARGET_AMD64
  System::Call '*(i ${FILE_MODIFY}, i ${GRANT_ACCESS}, i 0, i 0, p 0, i 0, i ${TRUSTEE_IS_SID}, i ${TRUSTEE_IS_WELL_KNOWN_GROUP}, i 0, p R1) p .R2'
!else
  System::Call '*(i ${FILE_MODIFY}, i ${GRANT_ACCESS}, i 0, p 0, i 0, i ${TRUSTEE_IS_SID}, i ${TRUSTEE_IS_WELL_KNOWN_GROUP}, p R1) p .R2'
!endif
  System::Call 'advapi32::GetNamedSecurityInfoW(w R0, i ${SE_FILE_OBJECT}, i ${DACL_SECURITY_INFORMATION}, p 0, p 0, *p .R5, p 0, *p .R3) i .r0'
  ${If} $0 != 0
    DetailPrint "${TOOL_INI}: its access list could not be read ($0)"
    Goto done
  ${EndIf}
  System::Call 'advapi32::SetEntriesInAclW(i 1, p R2, p R5, *p .R4) i .r0'
  ${If} $0 != 0
    DetailPrint "${TOOL_INI}: the access list could not be extended ($0)"
    Goto done
  ${EndIf}
  System::Call 'advapi32::SetNamedSecurityInfoW(w R0, i ${SE_FILE_OBJECT}, i ${DACL_SECURITY_INFORMATION}, p 0, p 0, p R4, p 0) i .r0'
  ${If} $0 != 0
    DetailPrint "${TOOL_INI}: the Users group was not given the right to change it ($0)"
  ${Else}
    DetailPrint "${TOOL_INI}: the Users group may change it"
  ${EndIf}
done:
  ; R5 points into the descriptor R3 and is freed with it.
  ${If} $R4 != 0
    System::Call 'kernel32::LocalFree(p R4)'
  ${EndIf}
  ${If} $R3 != 0
    System::Call 'kernel32::LocalFree(p R3)'
  ${EndIf}
  ${If} $R2 != 0
    System::Free $R2
  ${EndIf}
  ${If} $R1 != 0
    System::Call 'kernel32::LocalFree(p R1)'
  ${EndIf}
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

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
  !insertmacro ShipFile "" "${EDITOR_EXE}"
  !insertmacro ShipFile "" "OrvexDriver_language.ini"
  ; The menu pictures: as many as the build laid out.
  !if /FileExists "${DIST_DIR}\bk\*.png"
    SetOutPath "$INSTDIR\bk"
    File "${DIST_DIR}\bk\*.png"
    SetOutPath "$INSTDIR"
  !endif

  ; The tool settings file holds the user's settings: an existing one is kept as it is.
  ; The editor runs with the user's own rights and the driver runs elevated, so ordinary
  ; users get the right to modify this one file (not the folder).
  FileOpen $0 "$INSTDIR\${TOOL_INI}" a
  FileClose $0
  Push "$INSTDIR\${TOOL_INI}"
  Call GrantUsersModify

  WriteUninstaller "$INSTDIR\${UNINST_EXE}"

  CreateDirectory "${SM_FOLDER}"
  CreateShortCut "${SM_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\${DRIVER_EXE}"
  ; The editor opens Quorin.ini in its working folder: the shortcut starts it in $INSTDIR
  ; (the output path when the shortcut is made).
  CreateShortCut "${SM_FOLDER}\CfgAmend.lnk" "$INSTDIR\${EDITOR_EXE}"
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
  Delete "$INSTDIR\${EDITOR_EXE}"
  Delete "$INSTDIR\OrvexDriver_language.ini"
  ; Quorin.ini stays: it holds the user's settings, like any other file a user added.
  Delete "$INSTDIR\bk\*.png"
  RMDir "$INSTDIR\bk"
  Delete "$INSTDIR\${UNINST_EXE}"
  ; Not /r: anything the user put into the folder stays, and with it the folder.
  RMDir "$INSTDIR"

  Delete "${SM_FOLDER}\${PRODUCT}.lnk"
  Delete "${SM_FOLDER}\CfgAmend.lnk"
  Delete "${SM_FOLDER}\Uninstall ${PRODUCT}.lnk"
  RMDir "${SM_FOLDER}"

  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
