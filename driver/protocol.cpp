#include "protocol.h"
#include "notify_dlg.h"

// Placeholder bodies: the engine room replaces them.
UINT g_uZunaBoardMessage = RegisterWindowMessageW(L"UWM_ZUNABOARD");
UINT g_uWhiteboardCommandMessage = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
UINT g_uStudioCommandMessage = RegisterWindowMessageW(L"ZUNAStudio_IO_COMMAND");

int GetOsVersionCode() { return 0; }
void PostExitNotices() {}

LRESULT CNotifyDlg::OnShutdownDialog(WPARAM, LPARAM) { return 0; }
LRESULT CNotifyDlg::OnWhiteboardCommand(WPARAM, LPARAM) { return 0; }
LRESULT CNotifyDlg::OnStudioCommand(WPARAM, LPARAM) { return 0; }
