// A stand-in for the shell's notification area, for tests run with NULL_DRIVER.
// Under Wine's null graphics driver no "Shell_TrayWnd" exists; Shell_NotifyIconW then hands
// each call to whatever window of that class we create, as WM_COPYDATA. FakeTray owns such a
// window on its own thread and records every call. Only one may exist per Wine prefix at a
// time: register tests that use it with LOCK orvexdriver.
#pragma once
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvextest {

// One Shell_NotifyIconW call as the shell received it.
struct TrayCall {
    enum Kind { Add = 0, Modify = 1, Delete = 2, Other = -1 };
    int kind = Other;            // NIM_ADD, NIM_MODIFY, NIM_DELETE
    DWORD sender = 0;            // process id of the window in the record (0 when gone)
    HWND hWnd = nullptr;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    std::wstring tip;            // szTip up to its NUL (the record holds 128 characters)
    bool hasIcon = false;
    UINT iconWidth = 0, iconHeight = 0;
    std::vector<BYTE> iconBits;  // mask bits then colour bits, as Wine sends them
};

// The bytes Wine's shell32 would send for this icon (see TrayCall::iconBits).
std::vector<BYTE> IconBitsOf(HICON hIcon);

class FakeTray {
public:
    FakeTray();   // creates the window; check ok()
    ~FakeTray();  // destroys it and ends its thread
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;

    bool ok() const { return m_hWnd != nullptr; }
    HWND hwnd() const { return m_hWnd; }

    std::vector<TrayCall> Calls();
    void Clear();
    // Waits until pred holds for the list of calls, or the time-out passes; returns pred's last result.
    bool WaitFor(const std::function<bool(const std::vector<TrayCall>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Waits until at least n calls of this kind have arrived.
    bool WaitForCount(int kind, size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    void Run();

    std::thread m_thread;
    HWND m_hWnd = nullptr;
    DWORD m_threadId = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<TrayCall> m_calls;
    bool m_started = false;
};

}  // namespace orvextest
