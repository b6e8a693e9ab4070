// A stand-in for the shell's notification area, for tests run with NULL_DRIVER.
// Under Wine's null graphics driver no "Shell_TrayWnd" exists; Shell_NotifyIconW then hands
// each call to whatever window of that class we create, as WM_COPYDATA. FakeTray owns such a
// window on its own thread and records every call. Only one may exist per Wine prefix at a
// time: register tests that use it with LOCK orvexdriver.
#pragma once
#include <windows.h>
#include <atomic>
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
// The same for icon resource id of a program file (the driver's tray pictures, 149 and 155).
std::vector<BYTE> ProgramIconBits(const std::wstring& exe, UINT id);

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
    // A busy shell: every call is recorded as it arrives and answered only after this delay, so
    // the caller's Shell_NotifyIconW waits that long (and meanwhile runs messages sent to it).
    void SetReplyDelay(std::chrono::milliseconds delay) { m_replyDelayMs = delay.count(); }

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
    std::atomic<long long> m_replyDelayMs{0};
};

}  // namespace orvextest
