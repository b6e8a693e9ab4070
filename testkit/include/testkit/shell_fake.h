// The user's side of the screen as a program sees it from outside: a stand-in for the shell's
// notification area that records each Shell_NotifyIconW call, low-level hooks that see the
// input a program injects, a top-level window that hears what a program broadcasts or posts to
// its peers, and the keys and clicks a user would make.
// Under Wine's null graphics driver no "Shell_TrayWnd" exists; Shell_NotifyIconW then hands
// each call to whatever window of that class we create, as WM_COPYDATA. ShellFake owns such a
// window (and, when asked, the hooks and the listening window) on its own thread. Only one tray
// may exist per Wine prefix at a time: register tests that use it with LOCK orvexdriver.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace orvextest {

// Posted to the fake's window from another process: click the icon (wParam: the mouse message).
constexpr UINT kClickMessage = WM_APP + 1;

// Marks input the demo or a test injects itself, so it is told apart from a program's.
constexpr ULONG_PTR kOwnInputTag = 0x0DE70DE7;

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

// One keyboard or mouse event seen by the low-level hooks.
struct InputEvent {
    bool keyboard = true;
    DWORD vk = 0;             // keyboard: virtual key
    bool up = false;          // key or button released
    WPARAM mouseMessage = 0;  // mouse: WM_LBUTTONDOWN, ...
    bool injected = false;
    bool own = false;         // injected by us (kOwnInputTag)
};

// One message the listening window received.
struct Received {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool sent = false;  // sent (SendMessage and its kin) rather than posted
    // The same message, however it was delivered.
    bool operator==(const Received& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};
// "message 0xc004 (1005, 0) posted": what a failed comparison prints.
std::ostream& operator<<(std::ostream& out, const Received& r);

std::wstring KeyName(DWORD vk);
std::wstring Describe(const InputEvent& e);  // "Ctrl down", "right button up", ...
std::wstring KindName(int kind);             // "add", "modify", "delete", "other"

class ShellFake {
public:
    struct Options {
        bool tray = true;    // the "Shell_TrayWnd" window
        bool hooks = false;  // low-level keyboard and mouse hooks
        std::wstring title = L"OrvexShellSim";
        // A hidden top-level window that records the messages it receives: registered-message
        // broadcasts and messages posted or sent to it (a peer such as "OrvexDriver_IR").
        bool listener = false;
        std::wstring listenerTitle = L"OrvexListener";
        std::vector<UINT> listenFor;  // the messages it records; empty: every one from WM_USER up
        // Run on the fake's thread as each call or event arrives.
        std::function<void(const TrayCall&)> onTray;
        std::function<void(const InputEvent&)> onInput;
    };
    ShellFake();  // the tray window only; check ok()
    explicit ShellFake(const Options& options);
    ~ShellFake();  // destroys the window, removes the hooks and ends its thread
    ShellFake(const ShellFake&) = delete;
    ShellFake& operator=(const ShellFake&) = delete;

    bool ok() const { return m_ok; }
    HWND hwnd() const { return m_hWnd; }
    HWND listener() const { return m_listener; }

    std::vector<TrayCall> Calls() const;
    size_t TrayCount() const;
    void Clear();  // forgets every call, input and message recorded so far
    // Waits until pred holds for the list of calls, or the time-out passes; returns pred's last result.
    bool WaitFor(const std::function<bool(const std::vector<TrayCall>&)>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Waits until at least n calls of this kind have arrived.
    bool WaitForCount(int kind, size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // A busy shell: every call is recorded as it arrives and answered only after this delay, so
    // the caller's Shell_NotifyIconW waits that long (and meanwhile runs messages sent to it).
    void SetReplyDelay(std::chrono::milliseconds delay) { m_replyDelayMs = delay.count(); }

    std::vector<InputEvent> Inputs() const;
    size_t InputCount() const;
    bool WaitInput(const std::function<bool(const std::vector<InputEvent>&)>& pred,
                   std::chrono::milliseconds timeout) const;

    std::vector<Received> Messages() const;
    bool WaitMessage(const std::function<bool(const std::vector<Received>&)>& pred,
                     std::chrono::milliseconds timeout) const;
    // Posts a marker to the listening window and waits until it is handled: everything this
    // thread posted before (a broadcast included) has been recorded then, so what is missing
    // was not posted. False when the marker was not handled in time.
    bool Sync(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Sends the icon's callback as the shell does for a click on it (WM_LBUTTONUP, ...).
    // False when no icon has been added.
    bool ClickIcon(UINT mouseMessage) const;

private:
    void Run(const Options& options);
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ListenerProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK KeyboardHook(int, WPARAM, LPARAM);
    static LRESULT CALLBACK MouseHook(int, WPARAM, LPARAM);
    void AddTray(TrayCall call);
    void AddInput(const InputEvent& e);
    template <class Record>
    void Append(std::vector<Record>& records, Record record);
    // Waits, under the lock, until pred holds for one of the records.
    template <class Record>
    bool WaitOn(const std::vector<Record>& records, const std::function<bool(const std::vector<Record>&)>& pred,
                std::chrono::milliseconds timeout) const;

    std::function<void(const TrayCall&)> m_onTray;
    std::function<void(const InputEvent&)> m_onInput;
    std::thread m_thread;
    HWND m_hWnd = nullptr;
    HWND m_listener = nullptr;
    std::vector<UINT> m_listenFor;
    DWORD m_threadId = 0;
    bool m_ok = false;
    bool m_started = false;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<TrayCall> m_calls;
    std::vector<InputEvent> m_inputs;
    std::vector<Received> m_messages;
    WPARAM m_syncPosted = 0;   // the last marker Sync posted (Sync's caller only)
    WPARAM m_syncHandled = 0;  // the last marker the listening window handled
    std::atomic<long long> m_replyDelayMs{0};
    static ShellFake* s_hooked;  // the one instance whose hooks are installed
};

// Keys a user types: SendInput, one event pair per name, tagged as our own.
// Names: down up left right enter escape tab home end backspace, a single letter or digit,
// f1..f24.
bool TypeKeys(const std::vector<std::wstring>& names, DWORD gapMs);

// A left click a user makes at a point of the screen, or of a window's client area: SendInput,
// tagged as our own.
bool ClickScreen(POINT screen);
bool ClickClient(HWND hwnd, POINT client);

}  // namespace orvextest
