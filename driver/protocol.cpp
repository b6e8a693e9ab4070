#include "protocol.h"

#include "engine.h"
#include "icons.h"
#include "names.h"
#include "notify_dlg.h"
#include "program_folder.h"

const UINT g_uZunaBoardMessage = RegisterWindowMessageW(ORVEX_BOARD_MESSAGE);
const UINT g_uWhiteboardCommandMessage = RegisterWindowMessageW(ORVEX_WHITEBOARD_COMMAND_MESSAGE);
const UINT g_uStudioCommandMessage = RegisterWindowMessageW(ORVEX_STUDIO_COMMAND_MESSAGE);
const UINT g_uExitRequestMessage = RegisterWindowMessageW(ORVEX_EXIT_REQUEST_MESSAGE);

namespace {

// Ordinal 60 has no name and no header; its argument list grew with Windows 6.0.
class SystemShutdownDialog : public seams::IShutdownDialog {
public:
    int VersionCode() override { return GetOsVersionCode(); }
    void CallOneArg(FARPROC pfnDialog, HWND hOwner) override {
        reinterpret_cast<void(WINAPI*)(HWND)>(reinterpret_cast<void*>(pfnDialog))(hOwner);
    }
    void CallTwoArgs(FARPROC pfnDialog, HWND hOwner, DWORD dwArg) override {
        reinterpret_cast<void(WINAPI*)(HWND, DWORD)>(reinterpret_cast<void*>(pfnDialog))(hOwner, dwArg);
    }
};

}  // namespace

seams::IShutdownDialog& RealShutdownDialog() {
    static SystemShutdownDialog dialog;
    return dialog;
}

int OsVersionCodeOf(DWORD dwPlatformId, DWORD dwMajorVersion, DWORD dwMinorVersion) {
    if (dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
    if (dwMajorVersion == 5 && dwMinorVersion == 1) return 2;
    if (dwMajorVersion == 5 && dwMinorVersion == 2) return 3;
    if (dwMajorVersion == 6 && dwMinorVersion == 0) return 4;
    if (dwMajorVersion == 6 && dwMinorVersion == 1) return 5;
    return 0;
}

int GetOsVersionCode() {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);  // the basic record, 276 bytes
    if (!GetVersionExW(&info)) return 0;
    return OsVersionCodeOf(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

void PostExitNotices() {
    PostMessageW(HWND_BROADCAST, g_uWhiteboardCommandMessage, kWhiteboardExiting, 0);
    if (HWND hIrDriver = FindWindowW(nullptr, ORVEX_IR_WINDOW_TITLE))
        PostMessageW(hIrDriver, WM_IR_DRIVER_NOTICE, kIrDriverExiting, 0);
}

void ShowShutdownDialog(seams::IShutdownDialog& dialog) {
    // A system library, taken from the system folder only.
    UniqueModule shell(
        LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!shell && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
        shell.reset(LoadLibraryW(L"shell32.dll"));             // a known library: never searched for
    if (!shell) return;
    const int code = dialog.VersionCode();
    FARPROC pfnDialog = GetProcAddress(shell.get(), MAKEINTRESOURCEA(60));
    if (!pfnDialog) return;
    if (code >= 4)
        dialog.CallTwoArgs(pfnDialog, GetDesktopWindow(), 0);
    else
        dialog.CallOneArg(pfnDialog, GetDesktopWindow());
}

LRESULT CNotifyDlg::OnShutdownDialog(WPARAM, LPARAM) {
    ShowShutdownDialog(m_shutdownDialog);
    return 0;
}

// A peer sets the board state. Every other code, our own exit broadcast (1005) included,
// is ignored.
LRESULT CNotifyDlg::OnWhiteboardCommand(WPARAM wParam, LPARAM lParam) {
    if (wParam != kWhiteboardSetState) return 0;
    if (lParam != 0 && lParam != 1 && lParam != 2) return 0;
    const bool active = lParam != 0;
    if (COrvexDriver* driver = m_host.DriverIO()) driver->RunCommand(active ? kCommandBoardActive : kCommandBoardIdle);
    HICON hIcon = LoadDriverIcon(active ? IDI_TRAY_ONLINE : IDI_TRAY_OFFLINE);
    SetDeviceState(active ? kDeviceStateActive : kDeviceStateNone);
    return ModifyTrayIcon(hIcon);
}

LRESULT CNotifyDlg::OnExitRequest(WPARAM wParam, LPARAM lParam) {
    // The message passes the elevated window's filter: it does the Exit command and nothing
    // else, and only in its one form.
    if (wParam != 0 || lParam != 0) return 0;
    ExitDriver();
    return 0;
}

LRESULT CNotifyDlg::OnStudioCommand(WPARAM wParam, LPARAM lParam) {
    if (wParam != kStudioSetState) return 0;
    if (lParam != 0 && lParam != 1) return 0;
    const bool active = lParam == 1;
    HICON hIcon = LoadDriverIcon(active ? IDI_TRAY_ONLINE : IDI_TRAY_OFFLINE);
    SetDeviceState(active ? kDeviceStateActive : kDeviceStateNone);
    return ModifyTrayIcon(hIcon);
}
