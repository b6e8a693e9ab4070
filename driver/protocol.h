// The window messages exchanged with the other programs of the suite.
#pragma once
#include <windows.h>

constexpr UINT WM_SHUTDOWNDIALOG = WM_USER + 111;  // open the system's shut-down dialog

// Registered at start-up, before the application object runs.
extern UINT g_uZunaBoardMessage;          // "UWM_ZUNABOARD"
extern UINT g_uWhiteboardCommandMessage;  // "Zuna-Lumaspan Whiteboard Command"
extern UINT g_uStudioCommandMessage;      // "ZUNAStudio_IO_COMMAND"

// 2 for 5.1, 3 for 5.2, 4 for 6.0, 5 for 6.1, else 0.
int GetOsVersionCode();
// The exit notices: the broadcast, then the message to "OrvexDriver_IR" when it exists.
void PostExitNotices();
