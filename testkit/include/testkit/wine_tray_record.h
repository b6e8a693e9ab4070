// The record Wine's shell32 sends the window of class "Shell_TrayWnd" as WM_COPYDATA for each
// Shell_NotifyIconW call (dwData 0 add, 1 modify, 2 delete), followed by the icon's mask and
// colour bits when NIF_ICON is set. Shared by the fake tray of the driver's tests and the
// shell simulator of the end-to-end tests and the demo.
#pragma once
#include <windows.h>

namespace orvextest {

#pragma pack(push, 4)
struct WineNotifyData {
    LONG hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    UINT uTimeout;
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    UINT width;
    UINT height;
    UINT planes;
    UINT bpp;
};
#pragma pack(pop)
static_assert(sizeof(WineNotifyData) == 960, "the record Wine's shell32 sends");

}  // namespace orvextest
