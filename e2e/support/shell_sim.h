// The user's side of the screen, as the driver sees it from outside its process: a shell tray
// window that receives the driver's Shell_NotifyIconW calls, low-level hooks that see the input
// the driver injects, and the keys and tray clicks a user would make. Used by the end-to-end
// tests and by DemoShell.exe, the demo's recorder.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shellsim {

// Posted to the sim's window from another process: click the icon (wParam: the mouse message).
constexpr UINT kClickMessage = WM_APP + 1;

// Marks input the demo or a test injects itself, so it is told apart from the driver's.
constexpr ULONG_PTR kOwnInputTag = 0x0DE70DE7;

// One Shell_NotifyIconW call as the shell receives it.
struct TrayCall {
    enum Op { Add = 0, Modify = 1, Delete = 2, Other = 3 } op = Other;
    HWND owner = nullptr;
    UINT id = 0;
    UINT flags = 0;
    UINT callbackMessage = 0;
    std::wstring tip;
    std::vector<BYTE> iconBits;  // mask and colour bits, empty without NIF_ICON
    UINT iconWidth = 0, iconHeight = 0;
};

// One keyboard or mouse event seen by the low-level hooks.
struct InputEvent {
    bool keyboard = true;
    DWORD vk = 0;          // keyboard: virtual key
    bool up = false;       // key or button released
    WPARAM mouseMessage = 0;  // mouse: WM_LBUTTONDOWN, ...
    bool injected = false;
    bool own = false;      // injected by us (kOwnInputTag)
};

std::wstring KeyName(DWORD vk);
std::wstring Describe(const InputEvent& e);   // "Ctrl down", "right button up", ...
std::wstring OpName(TrayCall::Op op);

// The bits Wine's shell32 sends for an icon (mask then colour), to recognise a picture.
std::vector<BYTE> IconBits(HICON icon);

// Icons of a program's resources, by number, rendered at a given size.
class IconCatalog {
public:
    bool Load(const std::wstring& exePath, UINT width, UINT height, const std::vector<int>& ids);
    // The resource number whose bits equal these, or 0.
    int Find(const std::vector<BYTE>& bits) const;
private:
    std::map<int, std::vector<BYTE>> bits_;
};

// A window of class "Shell_TrayWnd" plus low-level keyboard and mouse hooks, on a thread of
// its own with a message loop. Calls and events are kept in order; callbacks, when set, run on
// that thread as they arrive.
class ShellSim {
public:
    struct Options {
        bool tray = true;
        bool hooks = true;
        std::wstring title = L"OrvexShellSim";
        // Run on the sim's thread as each call or event arrives.
        std::function<void(const TrayCall&)> onTray;
        std::function<void(const InputEvent&)> onInput;
    };
    explicit ShellSim(const Options& options);
    ShellSim();
    ~ShellSim();
    ShellSim(const ShellSim&) = delete;
    ShellSim& operator=(const ShellSim&) = delete;

    bool ok() const { return ok_; }
    HWND window() const { return window_; }

    std::vector<TrayCall> TrayCalls() const;
    std::vector<InputEvent> Inputs() const;
    size_t TrayCount() const;
    size_t InputCount() const;
    // Waits until pred holds on the calls seen so far, or the time-out passes.
    bool WaitTray(const std::function<bool(const std::vector<TrayCall>&)>& pred, DWORD ms) const;
    bool WaitInput(const std::function<bool(const std::vector<InputEvent>&)>& pred, DWORD ms) const;

    // Sends the driver's icon callback as the shell does for a click on it (WM_LBUTTONUP, ...).
    // False when no icon has been added.
    bool ClickIcon(UINT mouseMessage) const;

private:
    void Run(Options options);
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK KeyboardHook(int, WPARAM, LPARAM);
    static LRESULT CALLBACK MouseHook(int, WPARAM, LPARAM);
    void AddTray(TrayCall call);
    void AddInput(const InputEvent& e);

    std::function<void(const TrayCall&)> onTray_;
    std::function<void(const InputEvent&)> onInput_;
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
    bool ok_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TrayCall> tray_;
    std::vector<InputEvent> input_;
    static ShellSim* hooked_;  // the one instance whose hooks are installed
};

// Keys a user types: SendInput, one event pair per name, tagged as our own.
// Names: down up left right enter escape tab home end backspace, a single letter or digit,
// f1..f24.
bool TypeKeys(const std::vector<std::wstring>& names, DWORD gapMs);

// A left click a user makes at a point of a window's client area: SendInput, tagged as our own.
bool ClickClient(HWND hwnd, POINT client);

// First visible top-level window of a process (any, when pid is 0) with that class or title.
HWND FindVisibleWindow(DWORD pid, const wchar_t* className, const wchar_t* title);
std::vector<HWND> FindVisibleWindows(DWORD pid, const wchar_t* className, const wchar_t* title);
std::wstring WindowText(HWND hwnd);
// Texts of a dialog's child controls, in z-order.
std::vector<std::wstring> ChildTexts(HWND hwnd);

}  // namespace shellsim
