// The window messages exchanged with the other programs of the suite, the exit notices and
// the shut-down request. The handlers are CNotifyDlg members, defined in protocol.cpp.
#pragma once
#include <windows.h>

#include "seams.h"

constexpr UINT WM_SHUTDOWNDIALOG = WM_USER + 111;     // 1135: open the system's shut-down dialog
constexpr UINT WM_IR_DRIVER_NOTICE = WM_USER + 1021;  // 2045: to the window titled "OrvexDriver_IR"

// Codes (wParam) of the messages.
constexpr WPARAM kWhiteboardExiting = 1005;  // "Zuna-Lumaspan Whiteboard Command", out: the driver exits
constexpr WPARAM kWhiteboardSetState = 1006; // "Zuna-Lumaspan Whiteboard Command", in: 0 idle, 1 or 2 active
constexpr WPARAM kStudioSetState = 1010;     // "ZUNAStudio_IO_COMMAND", in: 0 idle, 1 active
constexpr WPARAM kIrDriverExiting = 106;     // WM_IR_DRIVER_NOTICE: the driver exits

// Registered at static initialisation, before the application object runs; registering a
// name again gives the same number.
extern const UINT g_uZunaBoardMessage;          // "UWM_ZUNABOARD"
extern const UINT g_uWhiteboardCommandMessage;  // "Zuna-Lumaspan Whiteboard Command"
extern const UINT g_uStudioCommandMessage;      // "ZUNAStudio_IO_COMMAND"
extern const UINT g_uExitRequestMessage;        // names.h: an installer asks the driver to exit

// 2 for Windows 5.1, 3 for 5.2, 4 for 6.0, 5 for 6.1; 0 for any other version and for a
// platform that is not NT.
int GetOsVersionCode();
int OsVersionCodeOf(DWORD dwPlatformId, DWORD dwMajorVersion, DWORD dwMinorVersion);

// The exit notices, posted: the exiting broadcast, then the notice to the window titled
// "OrvexDriver_IR" when one exists. UI thread (ExitDriver).
void PostExitNotices();

// The shut-down request: shell32's ordinal 60 (the system's shut-down dialog), owned by the
// desktop window, called through dialog; the two-argument form from version code 4 on. UI thread.
void ShowShutdownDialog(seams::IShutdownDialog& dialog);

// The real shut-down dialog: GetOsVersionCode and the dialog's own calls. Stateless, shared.
seams::IShutdownDialog& RealShutdownDialog();
