; Installer of the Orvex whiteboard suite: packs the installation folder laid out by the build.
; Built by build_nsis.sh, which writes the folder's file list (FILE_LIST) and passes:
;
;   makensis -DDIST_DIR=<build>/dist -DFILE_LIST=<files.nsh> -DHELPER=<OrvexSetupHelper.exe>
;            -DOUTFILE=<setup.exe> -DVERSION=1.0.0 [-DICON=<driver.ico>]
;            [-DSIGN_CMD=<command that signs "%1">] [-DTARGET_AMD64] orvex.nsi
;
; The shipped installer is x86-unicode (the programs are 32-bit). TARGET_AMD64 makes the same
; installer with the 64-bit stub, which is what the tests run under a 64-bit-only Wine.
; SIGN_CMD signs the setup and the uninstaller it writes (scripts/sign.sh).
;
; What the installation needs beyond copying files (ending a running driver through its exit
; request, the folder's access list, the user's selections carried into the new language file,
; Quorin.ini open to the Users group, the logon task, the driver started again after a silent
; upgrade) is done by
; OrvexSetupHelper.exe, the same program the Windows Installer package runs. The setup carries
; it inside and runs it from its temporary folder; it is not installed.

!ifndef DIST_DIR | FILE_LIST | HELPER | OUTFILE | VERSION
  !error "build the setup with build_nsis.sh"
!endif
!if ! /FileExists "${HELPER}"
  !error "no setup helper at ${HELPER}: build OrvexSetupHelper"
!endif

Unicode true
!ifdef TARGET_AMD64
  Target amd64-unicode
!else
  Target x86-unicode
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

!define PRODUCT      "Orvex Whiteboard"
!define COMPANY      "Orvex"
!define DRIVER_EXE   "OrvexDriver.exe"
!define EDITOR_EXE   "CfgAmend.exe"
!define TOOL_INI     "Quorin.ini"
!define UNINST_EXE   "uninstall.exe"
!define UNINST_KEY   "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvexWhiteboard"
!define SM_FOLDER    "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!ifdef SIGN_CMD
  ; Both are signed as written: the setup, and the uninstaller before it is packed into it.
  !finalize '${SIGN_CMD} "%1"' = 0
  !uninstfinalize '${SIGN_CMD} "%1"' = 0
!endif
!ifdef TARGET_AMD64
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif
; A second run (an upgrade) goes where the first one installed, unless /D= says otherwise.
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"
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

; InstallFiles: every file of the installation folder, ending with $INSTDIR as the output path;
; UninstallFiles: those files and their subfolders removed (a subfolder the user added a file to stays).
!include "${FILE_LIST}"

;; RunHelper "verb arguments": runs the setup helper from the temporary folder; its log lines
;; go into the setup's details (and ProgramData\Orvex\Setup\OrvexSetup.log).
;; RunStep "verb arguments" "what failed": a step a promise of the installation depends on; when it
;; fails, the setup stops with exit code 1 and says so (NSIS cannot roll back what it copied: the
;; files and the uninstall entry stay, so the product can be removed or installed again).
;; RunHelper alone is for steps whose failure is harmless (a task that was never there).
!define HELPER_EXE "OrvexSetupHelper.exe"
!macro RunHelper ARGS
  nsExec::ExecToLog '"$PLUGINSDIR\${HELPER_EXE}" ${ARGS}'
  Pop $0
  ${If} $0 != 0
    DetailPrint `${HELPER_EXE} ${ARGS}: exit code $0`
  ${EndIf}
!macroend
!macro RunStep ARGS WHAT
  !insertmacro RunHelper `${ARGS}`
  ${If} $0 != 0
    DetailPrint "Setup failed: ${WHAT} (see ProgramData\Orvex\Setup\OrvexSetup.log)"
    IfSilent +2
      MessageBox MB_ICONSTOP "${WHAT}.$\r$\nThe setup log is ProgramData\Orvex\Setup\OrvexSetup.log."
    SetErrorLevel 1
    Abort
  ${EndIf}
!macroend
!macro UnpackHelper
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=${HELPER_EXE}" "${HELPER}"
!macroend

Function .onInit
!ifdef TARGET_AMD64
  SetRegView 64
!endif
  SetShellVarContext all
  ; A downgrade is refused, as the Windows Installer package refuses it (and with its code).
  ReadRegStr $0 HKLM "${UNINST_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      IfSilent +2
        MessageBox MB_ICONSTOP "A newer version of ${PRODUCT} ($0) is already installed."
      SetErrorLevel 1603
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
!ifdef TARGET_AMD64
  SetRegView 64
!endif
  SetShellVarContext all
FunctionEnd

Section "Install"
  ; Before anything is replaced: a running driver ends through its exit request (its peers get
  ; their exit notices); where it ran and the user's selections of the installed language file
  ; are kept for the steps below.
  !insertmacro UnpackHelper
  !insertmacro RunStep 'stop-for-upgrade "$INSTDIR"' "The running whiteboard driver could not be ended"

  ; The folder gets the rights of Program Files whatever folder was chosen (a folder under C:\
  ; would otherwise let every user replace the programs the elevated driver runs).
  CreateDirectory "$INSTDIR"
  !insertmacro RunStep 'secure-folder "$INSTDIR"' "The installation folder's access rights could not be set"

  !insertmacro InstallFiles

  WriteUninstaller "$INSTDIR\${UNINST_EXE}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${DRIVER_EXE}"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINST_EXE}"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINST_EXE}" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1

  CreateDirectory "${SM_FOLDER}"
  CreateShortCut "${SM_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\${DRIVER_EXE}"
  ; The editor opens Quorin.ini in its working folder: the shortcut starts it in $INSTDIR
  ; (the output path when the shortcut is made).
  CreateShortCut "${SM_FOLDER}\CfgAmend.lnk" "$INSTDIR\${EDITOR_EXE}"
  CreateShortCut "${SM_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\${UNINST_EXE}"

  ; The new language file gets the user's selections back. Quorin.ini holds the user's settings:
  ; an existing one is kept as it is, a missing one created empty. The editor runs with the
  ; user's own rights and the driver runs elevated, so ordinary users get the right to change
  ; this one file (not the folder).
  !insertmacro RunStep 'finish "$INSTDIR"' "Quorin.ini could not be opened to users, or the selections not carried over"

  ; The driver asks for administrator rights. A Run key would raise the elevation prompt at
  ; every logon; a logon task for the Users group starts it for whoever logs on, elevated
  ; without a prompt where that user is an administrator.
  !insertmacro RunStep 'task-create "$INSTDIR"' "The logon task that starts the driver could not be made"

  ; A silent upgrade starts the driver again where one ran before; the finish page offers it
  ; to an interactive one.
  ${If} ${Silent}
    !insertmacro RunHelper 'restart "$INSTDIR"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  !insertmacro UnpackHelper
  !insertmacro RunHelper 'task-delete'
  ; A driver that cannot be ended keeps its files: they go at the next restart (/REBOOTOK), and
  ; the uninstaller says so and ends with 3010 instead of leaving a half-removed folder unsaid.
  !insertmacro RunHelper 'stop-driver "$INSTDIR"'

  ; The files the setup packed, by name: Quorin.ini stays (it holds the user's settings), like
  ; any other file a user added.
  !insertmacro UninstallFiles
  Delete "$INSTDIR\${UNINST_EXE}"
  ; Not /r: anything the user put into the folder stays, and with it the folder (not /REBOOTOK:
  ; a folder kept for the user's files is no removal left for a restart).
  RMDir "$INSTDIR"

  Delete "${SM_FOLDER}\${PRODUCT}.lnk"
  Delete "${SM_FOLDER}\CfgAmend.lnk"
  Delete "${SM_FOLDER}\Uninstall ${PRODUCT}.lnk"
  RMDir "${SM_FOLDER}"

  DeleteRegKey HKLM "${UNINST_KEY}"
  IfRebootFlag 0 +3
    DetailPrint "The whiteboard driver could not be ended: its files are removed when Windows restarts."
    SetErrorLevel 3010
SectionEnd
