// The smallest tray program we can write: one hidden window, one tray icon, a message loop.
// The yardstick for the driver's start-up time and memory (scripts/bench-driver-startup.sh).
#include <windows.h>
#include <shellapi.h>

namespace {
NOTIFYICONDATAW g_nid;

LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        Shell_NotifyIconW(NIM_DELETE, &g_nid);
        DestroyWindow(hWnd);
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = L"OrvexMinTray";
    RegisterClassW(&wc);
    HWND hWnd = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                hInstance, nullptr);
    if (!hWnd)
        return 1;
    g_nid.cbSize = sizeof(g_nid);
    g_nid.hWnd = hWnd;
    g_nid.uID = 1;
    g_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    g_nid.uCallbackMessage = WM_USER + 200;
    g_nid.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
    lstrcpynW(g_nid.szTip, L"Minimal tray", 128);
    Shell_NotifyIconW(NIM_ADD, &g_nid);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
