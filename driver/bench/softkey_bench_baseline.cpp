// Benchmark baseline: the least a soft-key driver must do with a connected, idle frame, and no
// more. Every 100 ms one ReadKeyStripInfo through the KeyStrip.dll of FOLDER; every 1500 ms
// KeyStripOpen, the "UWM_ZUNABOARD" (0, 1) broadcast, SetDeviceState(159) of FOLDER's Orvex.dll,
// the tray icon's picture modified (the driver's own online icon) and SetDeviceState(159) again;
// a window with its message loop that receives the broadcasts. Runs until EVENT_NAME is set.
//   softkey_bench_baseline.exe FOLDER EVENT_NAME
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <thread>

namespace {
typedef int(WINAPI* OpenFn)();
typedef int(WINAPI* ReadFn)(int*, unsigned char*);
typedef int(WINAPI* SetDeviceStateFn)(int);

LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, msg, wParam, lParam);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring folder = argv[1];
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, argv[2]);
    HMODULE keyStrip = LoadLibraryW((folder + L"\\KeyStrip.dll").c_str());
    HMODULE engine = LoadLibraryW((folder + L"\\Orvex.dll").c_str());
    HMODULE pictures = LoadLibraryExW((folder + L"\\OrvexDriver.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!stop || !keyStrip || !engine || !pictures) return 1;
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(keyStrip, "KeyStripOpen")));
    auto read = reinterpret_cast<ReadFn>(reinterpret_cast<void*>(GetProcAddress(keyStrip, "ReadKeyStripInfo")));
    auto setDeviceState =
        reinterpret_cast<SetDeviceStateFn>(reinterpret_cast<void*>(GetProcAddress(engine, "SetDeviceState")));
    HICON online = LoadIconW(pictures, MAKEINTRESOURCEW(155));
    if (!open || !read || !setDeviceState || !online) return 1;
    const UINT board = RegisterWindowMessageW(L"UWM_ZUNABOARD");

    WNDCLASSW wc{};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SoftKeyBenchBaseline";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = window;
    nid.uID = 149;
    nid.uFlags = NIF_ICON | NIF_TIP;
    nid.hIcon = online;
    lstrcpyW(nid.szTip, L"baseline");
    Shell_NotifyIconW(NIM_ADD, &nid);

    std::thread reader([&] {
        while (WaitForSingleObject(stop, 100) == WAIT_TIMEOUT) {
            int group = 0;
            unsigned char key = 0;
            read(&group, &key);
        }
    });
    std::thread monitor([&] {
        NOTIFYICONDATAW modify = nid;
        modify.uFlags = NIF_ICON;
        while (WaitForSingleObject(stop, 1500) == WAIT_TIMEOUT) {
            if (!open()) continue;
            PostMessageW(HWND_BROADCAST, board, 0, 1);
            setDeviceState(159);
            Shell_NotifyIconW(NIM_MODIFY, &modify);
            setDeviceState(159);
        }
    });
    while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    reader.join();
    monitor.join();
    Shell_NotifyIconW(NIM_DELETE, &nid);
    DestroyWindow(window);
    return 0;
}
