/*
 * Plays the shell for a program under test: one thread with its own message loop serves a tray
 * window and, on request, a listening window and low-level input hooks. What arrives goes through
 * an optional callback into one of three lists under m_lock, and m_changed wakes those who wait
 * for it. The constructor waits until the thread reports ready, and the destructor posts WM_QUIT
 * and joins it. TypeKeys and the click functions need no fake; their input carries kOwnInputTag,
 * by which the hooks tell it apart.
 */
#include "testkit/shell_fake.h"
#include "testkit/process.h"
#include "testkit/wine_tray_record.h"
#include <algorithm>
#include <cstring>
#include <cwchar>

namespace orvextest {
namespace {
const wchar_t kTrayClass[] = L"Shell_TrayWnd";
const wchar_t kListenerClass[] = L"OrvexListener";
// Posted by Sync to the listening window (wParam: the marker's number); never recorded.
constexpr UINT kSyncMessage = WM_APP + 2;

// A hidden top-level window of the fake, which its procedure finds through GWLP_USERDATA.
HWND MakeWindow(const wchar_t* className, WNDPROC proc, const std::wstring& title, ShellFake* self) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    RegisterClassW(&wc);  // may already exist from an earlier fake of this process
    // A popup without a parent is a top-level window, which broadcasts reach; a message-only
    // window would miss them. The last argument is the pointer FakeOf picks up during creation.
    return CreateWindowExW(0, className, title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, self);
}

// The fake a window of MakeWindow belongs to; null before its creation record arrives.
ShellFake* FakeOf(HWND hWnd, UINT message, LPARAM lParam) {
    // WM_NCCREATE brings the creation parameter. Messages that come earlier find no fake, and the
    // window procedures hand those to DefWindowProcW.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    return reinterpret_cast<ShellFake*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
}

// A copy of a record another thread appends to.
template <class Record>
std::vector<Record> CopyUnder(std::mutex& lock, const std::vector<Record>& records) {
    std::lock_guard<std::mutex> hold(lock);
    // The returned copy is made before the lock is released, so callers may walk it while new
    // records arrive.
    return records;
}
}  // namespace

std::wstring KeyName(DWORD vk) {
    // Low-level hooks report the left or right variant of a modifier, while injected input may
    // name the general one. All three share a name, so texts compare equal whichever key was used.
    static const std::map<DWORD, const wchar_t*> names = {
        {VK_CONTROL, L"Ctrl"}, {VK_LCONTROL, L"Ctrl"}, {VK_RCONTROL, L"Ctrl"},
        {VK_SHIFT, L"Shift"}, {VK_LSHIFT, L"Shift"}, {VK_RSHIFT, L"Shift"},
        {VK_MENU, L"Alt"}, {VK_LMENU, L"Alt"}, {VK_RMENU, L"Alt"},
        {VK_PRIOR, L"Page Up"}, {VK_NEXT, L"Page Down"}, {VK_HOME, L"Home"}, {VK_END, L"End"},
        {VK_LEFT, L"Left"}, {VK_RIGHT, L"Right"}, {VK_UP, L"Up"}, {VK_DOWN, L"Down"},
        {VK_RETURN, L"Enter"}, {VK_ESCAPE, L"Escape"}, {VK_TAB, L"Tab"}, {VK_MULTIPLY, L"Num *"},
    };
    auto it = names.find(vk);
    if (it != names.end()) return it->second;
    // The virtual keys of letters and digits equal their upper-case character codes, so 0x41 is
    // "A".
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::wstring(1, static_cast<wchar_t>(vk));
    // VK_F5 is 0x74 and VK_F1 is 0x70, so the difference plus 1 gives "F5".
    if (vk >= VK_F1 && vk <= VK_F24) return L"F" + std::to_wstring(vk - VK_F1 + 1);
    return L"key " + std::to_wstring(vk);
}

std::wstring Describe(const InputEvent& e) {
    if (e.keyboard) return KeyName(e.vk) + (e.up ? L" up" : L" down");
    switch (e.mouseMessage) {
        case WM_LBUTTONDOWN: return L"left button down";
        case WM_LBUTTONUP: return L"left button up";
        case WM_RBUTTONDOWN: return L"right button down";
        case WM_RBUTTONUP: return L"right button up";
        case WM_MBUTTONDOWN: return L"middle button down";
        case WM_MBUTTONUP: return L"middle button up";
        // Wheel events end up here, for example as "mouse 522" for WM_MOUSEWHEEL.
        default: return L"mouse " + std::to_wstring(e.mouseMessage);
    }
}

std::wstring KindName(int kind) {
    switch (kind) {
        case TrayCall::Add: return L"add";
        case TrayCall::Modify: return L"modify";
        case TrayCall::Delete: return L"delete";
        default: return L"other";
    }
}

std::ostream& operator<<(std::ostream& out, const Received& r) {
    // Switching back to decimal prints the parameters that way and keeps hexadecimal from leaking
    // into the caller's later output.
    return out << "message 0x" << std::hex << r.message << std::dec << " (" << r.wParam << ", " << r.lParam << ") "
               << (r.sent ? "sent" : "posted");
}

// A hook procedure gets no user pointer, so it reaches its fake through this static. That allows
// one fake with hooks at a time in a process.
ShellFake* ShellFake::s_hooked = nullptr;

ShellFake::ShellFake() : ShellFake(Options()) {}

ShellFake::ShellFake(const Options& options)
    : m_onTray(options.onTray), m_onInput(options.onInput), m_listenFor(options.listenFor) {
    // The options are copied into the thread's function because the caller's object may be gone
    // while Run still uses it.
    m_thread = std::thread([this, options] { Run(options); });
    // Run() says so once the window and hooks are in place.
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate covers a thread that was ready before this wait began. If 10 seconds pass
    // without the signal, construction still returns and ok() is false at that point.
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_started; });
}

ShellFake::~ShellFake() {
    DWORD tid;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        tid = m_threadId;
    }
    // A thread message needs no window, so this also ends a fake that has just hooks. If setup
    // failed, the thread has skipped its loop and the join simply collects it.
    if (tid)
        PostThreadMessageW(tid, WM_QUIT, 0, 0);
    if (m_thread.joinable())
        m_thread.join();
}

// Windows and hooks are made here and not in the constructor because Windows calls their
// procedures on the thread that created them, while it fetches messages. They must also be
// destroyed on this thread.
void ShellFake::Run(const Options& options) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make the queue before anyone posts to it
    HWND hWnd = options.tray ? MakeWindow(kTrayClass, &ShellFake::WndProc, options.title, this) : nullptr;
    HWND listener =
        options.listener ? MakeWindow(kListenerClass, &ShellFake::ListenerProc, options.listenerTitle, this) : nullptr;
    HHOOK keyboard = nullptr, mouse = nullptr;
    if (options.hooks) {
        // Set before the hooks are installed, so the first event already finds its fake.
        s_hooked = this;
        keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, instance, 0);
        mouse = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, instance, 0);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hWnd = hWnd;
        m_listener = listener;
        // Just what the options asked for counts: a fake without a tray is fine with a null
        // window, but with hooks both of them must be in place.
        m_ok = (!options.tray || hWnd) && (!options.hooks || (keyboard && mouse)) && (!options.listener || listener);
        m_threadId = GetCurrentThreadId();
        m_started = true;
    }
    m_changed.notify_all();
    if (m_ok) {
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop and lead to the
        // clean-up.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Also reached after a failed setup, so each handle is tested. The fake still exists here,
    // since its destructor waits for this thread, and messages sent during destruction can use it.
    if (keyboard) UnhookWindowsHookEx(keyboard);
    if (mouse) UnhookWindowsHookEx(mouse);
    if (options.hooks) s_hooked = nullptr;
    if (hWnd) DestroyWindow(hWnd);
    if (listener) DestroyWindow(listener);
}

LRESULT CALLBACK ShellFake::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellFake* self = FakeOf(hWnd, message, lParam);
    if (!self)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    if (message == kClickMessage)
        return self->ClickIcon(static_cast<UINT>(wParam)) ? 1 : 0;
    if (message == WM_CLOSE) {
        // Ends the loop and leaves the window to Run, so that closing the tray also removes the
        // hooks and the listening window.
        PostQuitMessage(0);
        return 0;
    }
    if (message != WM_COPYDATA)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Distrust the sender: the record must be whole before it is read.
    if (!cds || cds->cbData < sizeof(WineNotifyData) || !cds->lpData)
        return FALSE;
    // Worked on as a copy: received data must not be modified, and the tip's terminator is written
    // below.
    WineNotifyData d;
    std::memcpy(&d, cds->lpData, sizeof(d));
    TrayCall call;
    // Values above 2, such as NIM_SETFOCUS (3) and NIM_SETVERSION (4), are recorded as Other.
    call.kind = cds->dwData <= 2 ? static_cast<int>(cds->dwData) : TrayCall::Other;
    // The record carries the handle in 32 bits. Widening it with its sign gives the full handle
    // again in a 64-bit build.
    call.hWnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(d.hWnd));
    GetWindowThreadProcessId(call.hWnd, &call.sender);
    call.uID = d.uID;
    call.uFlags = d.uFlags;
    call.uCallbackMessage = d.uCallbackMessage;
    // A tip that fills all 128 characters may have no terminator; without this the conversion to a
    // string would run on into the next fields.
    d.szTip[127] = 0;
    call.tip = d.szTip;
    if ((d.uFlags & NIF_ICON) && d.width && d.height) {
        call.hasIcon = true;
        call.iconWidth = d.width;
        call.iconHeight = d.height;
        const BYTE* bits = static_cast<const BYTE*>(cds->lpData) + sizeof(WineNotifyData);
        // The bits are whatever follows the 960-byte record: with cbData 1088 that is 128 bytes.
        // Their number is not compared with the icon's width and height.
        call.iconBits.assign(bits, bits + (cds->cbData - sizeof(WineNotifyData)));
    }
    self->AddTray(std::move(call));
    // The sleep holds the fake's whole thread, so hook events and messages to the listening window
    // wait as well. The call is recorded before it, so a test can see the call while its sender is
    // still blocked.
    if (long long delay = self->m_replyDelayMs.load())
        Sleep(static_cast<DWORD>(delay));  // the busy shell's reply delay, not a wait for anything
    return TRUE;  // anything else makes Shell_NotifyIconW report failure
}

LRESULT CALLBACK ShellFake::ListenerProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellFake* self = FakeOf(hWnd, message, lParam);
    if (!self)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    if (message == kSyncMessage) {
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            // Posted messages from one thread are handled in order, so this number tells Sync that
            // the messages posted before the marker have been through here.
            self->m_syncHandled = wParam;
        }
        self->m_changed.notify_all();
        return 0;
    }
    const std::vector<UINT>& wanted = self->m_listenFor;
    // Without a list, WM_USER (0x400) is the lower bound, which lets in registered messages
    // (0xC000 and up) and leaves out ordinary window traffic. A list may also name messages below
    // it. InSendMessage is true for a message sent from another thread or process.
    if (wanted.empty() ? message >= WM_USER : std::find(wanted.begin(), wanted.end(), message) != wanted.end())
        self->Append(self->m_messages, Received{message, wParam, lParam, InSendMessage() != FALSE});
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

LRESULT CALLBACK ShellFake::KeyboardHook(int code, WPARAM w, LPARAM l) {
    // A negative code has to be passed on without being examined.
    if (code == HC_ACTION && s_hooked) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
        InputEvent e;
        e.keyboard = true;
        e.vk = k->vkCode;
        // Keys pressed while Alt is held arrive as WM_SYSKEYDOWN and WM_SYSKEYUP, so both kinds of
        // release count.
        e.up = (w == WM_KEYUP || w == WM_SYSKEYUP);
        e.injected = (k->flags & LLKHF_INJECTED) != 0;
        e.own = k->dwExtraInfo == kOwnInputTag;
        s_hooked->AddInput(e);
    }
    // Passing the event on lets it reach its target; a nonzero result of the hook's own would
    // swallow it.
    return CallNextHookEx(nullptr, code, w, l);
}

LRESULT CALLBACK ShellFake::MouseHook(int code, WPARAM w, LPARAM l) {
    // Moves are left out: they would flood the list, and each ClickScreen starts with one.
    if (code == HC_ACTION && s_hooked && w != WM_MOUSEMOVE) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
        InputEvent e;
        e.keyboard = false;
        e.mouseMessage = w;
        e.up = (w == WM_LBUTTONUP || w == WM_RBUTTONUP || w == WM_MBUTTONUP);
        e.injected = (m->flags & LLMHF_INJECTED) != 0;
        e.own = m->dwExtraInfo == kOwnInputTag;
        s_hooked->AddInput(e);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

// The lock is released before waiters are woken, so they can take it at once. All are notified
// because waits for calls, inputs, messages and markers share one condition variable.
template <class Record>
void ShellFake::Append(std::vector<Record>& records, Record record) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        records.push_back(std::move(record));
    }
    m_changed.notify_all();
}

void ShellFake::AddTray(TrayCall call) {
    // The callback runs before the call is recorded and without the lock. It may therefore use
    // Calls(), but will not find this call there yet.
    if (m_onTray) m_onTray(call);
    Append(m_calls, std::move(call));
}

void ShellFake::AddInput(const InputEvent& e) {
    if (m_onInput) m_onInput(e);
    Append(m_inputs, e);
}

std::vector<TrayCall> ShellFake::Calls() const { return CopyUnder(m_lock, m_calls); }

size_t ShellFake::TrayCount() const { return Calls().size(); }

// The marker numbers of Sync stay as they are. ClickIcon works from the recorded calls, so after
// this it returns false until an icon is added again.
void ShellFake::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
    m_inputs.clear();
    m_messages.clear();
}

template <class Record>
bool ShellFake::WaitOn(const std::vector<Record>& records,
                       const std::function<bool(const std::vector<Record>&)>& pred,
                       std::chrono::milliseconds timeout) const {
    // The predicate is tested at once, after each wake-up and a last time at the deadline. It runs
    // with m_lock held, so it must use the list it is given; a call to Calls() or Inputs() from it
    // would lock the same mutex twice.
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, Allowed(timeout), [&] { return pred(records); });
}

bool ShellFake::WaitFor(const std::function<bool(const std::vector<TrayCall>&)>& pred,
                        std::chrono::milliseconds timeout) const {
    return WaitOn(m_calls, pred, timeout);
}

bool ShellFake::WaitForCount(int kind, size_t n, std::chrono::milliseconds timeout) const {
    // Counts over all calls since the start or the last Clear, so a test that waits for one more
    // call has to add those already there.
    return WaitFor(
        [kind, n](const std::vector<TrayCall>& calls) {
            size_t c = 0;
            for (const TrayCall& t : calls)
                c += t.kind == kind;
            return c >= n;
        },
        timeout);
}

std::vector<InputEvent> ShellFake::Inputs() const { return CopyUnder(m_lock, m_inputs); }

size_t ShellFake::InputCount() const { return Inputs().size(); }

bool ShellFake::WaitInput(const std::function<bool(const std::vector<InputEvent>&)>& pred,
                          std::chrono::milliseconds timeout) const {
    return WaitOn(m_inputs, pred, timeout);
}

std::vector<Received> ShellFake::Messages() const { return CopyUnder(m_lock, m_messages); }

bool ShellFake::WaitMessage(const std::function<bool(const std::vector<Received>&)>& pred,
                            std::chrono::milliseconds timeout) const {
    return WaitOn(m_messages, pred, timeout);
}

bool ShellFake::Sync(std::chrono::milliseconds timeout) {
    // Each call has a number of its own. If marker 1 timed out and is handled late, a Sync waiting
    // for marker 2 goes on waiting. A callback on the fake's thread must not call this, since that
    // thread would be waiting for itself.
    const WPARAM marker = ++m_syncPosted;
    if (!m_listener || !PostMessageW(m_listener, kSyncMessage, marker, 0))
        return false;
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, Allowed(timeout), [&] { return m_syncHandled >= marker; });
}

bool ShellFake::ClickIcon(UINT mouseMessage) const {
    HWND owner = nullptr;
    UINT id = 0, callback = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Replays the calls to find the icon added last and forgets it when it is deleted: add 1,
        // delete 1, add 2 leaves icon 2.
        for (const TrayCall& c : m_calls) {
            if (c.kind == TrayCall::Add) { owner = c.hWnd; id = c.uID; callback = c.uCallbackMessage; }
            if (c.kind == TrayCall::Delete && c.hWnd == owner && c.uID == id) owner = nullptr;
        }
    }
    // An icon added with callback message 0 cannot be told about a click, so that counts as a
    // failure too.
    if (!owner || !callback) return false;
    // Uses the classic layout: the icon's id in wParam and the mouse message in lParam. It is
    // posted after the lock is released and does not wait for the program to react.
    return PostMessageW(owner, callback, id, mouseMessage) != FALSE;
}

bool TypeKeys(const std::vector<std::wstring>& names, DWORD gapMs) {
    static const std::map<std::wstring, WORD> named = {
        {L"down", VK_DOWN}, {L"up", VK_UP}, {L"left", VK_LEFT}, {L"right", VK_RIGHT},
        {L"enter", VK_RETURN}, {L"escape", VK_ESCAPE}, {L"tab", VK_TAB}, {L"home", VK_HOME},
        {L"end", VK_END}, {L"backspace", VK_BACK},
    };
    // Names are checked one at a time as they are typed, so an unknown one returns false after the
    // keys before it have been sent.
    for (const std::wstring& name : names) {
        WORD vk = 0;
        auto it = named.find(name);
        if (it != named.end()) {
            vk = it->second;
        } else if (name.size() == 1 && iswalnum(name[0])) {
            // Virtual keys use upper-case codes: "a" becomes 0x41. No Shift is pressed, so "A" and
            // "a" type the same key.
            vk = static_cast<WORD>(towupper(name[0]));
        } else if (name.size() >= 2 && (name[0] == L'f' || name[0] == L'F')) {
            // "f5" gives 5 and 0x70 + 5 - 1 = 0x74, which is VK_F5. Text without a number gives 0
            // and is refused. A lone "f" has already been taken as a letter above.
            int n = _wtoi(name.c_str() + 1);
            if (n < 1 || n > 24) return false;
            vk = static_cast<WORD>(VK_F1 + n - 1);
        } else {
            return false;
        }
        INPUT in[2] = {};
        for (int i = 0; i < 2; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = vk;
            in[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
            in[i].ki.dwExtraInfo = kOwnInputTag;
        }
        if (SendInput(2, in, sizeof(INPUT)) != 2) return false;
        // A pace for people watching the demo; tests pass 0: a menu takes its keys in order.
        if (gapMs) Sleep(gapMs);
    }
    return true;
}

bool ClickScreen(POINT p) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        // Absolute mouse input spans the primary screen with 0 to 65535, whatever its resolution.
        // On a width of 1920, x = 960 gives (960 * 65535 + 960) / 1919 = 32785, and the last
        // column, 1919, gives 65535. The LL suffix keeps the product from overflowing 32 bits for
        // coordinates above 32768.
        i.mi.dx = static_cast<LONG>((p.x * 65535LL + sw / 2) / (sw - 1));
        i.mi.dy = static_cast<LONG>((p.y * 65535LL + sh / 2) / (sh - 1));
        i.mi.dwExtraInfo = kOwnInputTag;
    }
    // Each event carries the point, the button events too. SendInput queues its events one by
    // one, and Wine's X11 driver queues pointer moves of its own (the enter event of a window
    // just mapped, at wherever the pointer was then): one of those falling between a bare move
    // and the press sends the press to another control.
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    return SendInput(3, in, sizeof(INPUT)) == 3;
}

bool ClickClient(HWND hwnd, POINT client) {
    POINT p = client;
    // If the window is gone the conversion fails and nothing is clicked. The click goes to
    // whatever lies on top at that point, so the window has to be visible and uncovered there.
    return ClientToScreen(hwnd, &p) && ClickScreen(p);
}

}  // namespace orvextest
