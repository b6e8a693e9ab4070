/*
 * Plays the shell's tray and watches keyboard and mouse input, so that a run can check what a
 * program shows and sends. ShellSim's thread owns the tray window and the low-level hooks, as the
 * options ask; their callbacks build TrayCall and InputEvent records, which AddTray and AddInput
 * pass to the optional listeners and then store under mutex_, waking the Wait methods. ClickIcon
 * works the other way, posting a mouse message to the owner of a recorded icon. The free functions
 * send tagged keys and clicks, which the hooks mark as own, and look up windows and their texts.
 */
#include "shell_sim.h"
#include "wine_tray_record.h"

#include <cstring>
#include <cwchar>

namespace shellsim {

namespace {

using NotifyRecord = orvextest::WineNotifyData;

const wchar_t kTrayClass[] = L"Shell_TrayWnd";

struct BitmapDeleter {
    void operator()(HBITMAP b) const { if (b) DeleteObject(b); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Returns the raw bits, or nothing when the bitmap is null or cannot be read in full.
std::vector<BYTE> BitmapBits(HBITMAP bitmap) {
    BITMAP bm = {};
    if (!bitmap || !GetObjectW(bitmap, sizeof bm, &bm)) return {};
    // Total bits rounded up to 16-bit words: 16 x 16 at 32 bits is 8192 bits, 512 words, 1024
    // bytes.
    LONG size = (bm.bmPlanes * bm.bmWidth * bm.bmHeight * bm.bmBitsPixel + 15) / 16 * 2;
    std::vector<BYTE> bits(size);
    if (size > 0 && GetBitmapBits(bitmap, size, bits.data()) != size) return {};
    return bits;
}

}  // namespace

// Left and right modifiers share one name, so a check need not care which was sent. Letter and
// digit codes equal their characters; VK_F1 + 4 gives "F5", and a code without a name, such as
// 186, gives "key 186".
std::wstring KeyName(DWORD vk) {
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
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::wstring(1, static_cast<wchar_t>(vk));
    if (vk >= VK_F1 && vk <= VK_F24) return L"F" + std::to_wstring(vk - VK_F1 + 1);
    return L"key " + std::to_wstring(vk);
}

std::wstring Describe(const InputEvent& e) {
    std::wstring s;
    if (e.keyboard) {
        s = KeyName(e.vk) + (e.up ? L" up" : L" down");
    } else {
        switch (e.mouseMessage) {
            case WM_LBUTTONDOWN: s = L"left button down"; break;
            case WM_LBUTTONUP: s = L"left button up"; break;
            case WM_RBUTTONDOWN: s = L"right button down"; break;
            case WM_RBUTTONUP: s = L"right button up"; break;
            case WM_MBUTTONDOWN: s = L"middle button down"; break;
            case WM_MBUTTONUP: s = L"middle button up"; break;
            default: s = L"mouse " + std::to_wstring(e.mouseMessage); break;
        }
    }
    return s;
}

std::wstring OpName(TrayCall::Op op) {
    switch (op) {
        case TrayCall::Add: return L"add";
        case TrayCall::Modify: return L"modify";
        case TrayCall::Delete: return L"delete";
        default: return L"other";
    }
}

std::vector<BYTE> IconBits(HICON icon) {
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info)) return {};
    // GetIconInfo makes new bitmaps for the caller; the owners delete them on return. The colour
    // one is null for a monochrome icon and then adds no bytes.
    UniqueBitmap mask(info.hbmMask), colour(info.hbmColor);
    std::vector<BYTE> bits = BitmapBits(mask.get());
    std::vector<BYTE> c = BitmapBits(colour.get());
    // Mask first, then colour: the order of a tray call's iconBits, so Find can compare the two
    // whole.
    bits.insert(bits.end(), c.begin(), c.end());
    return bits;
}

// Replaces the catalogue with the pictures of the given resource ids. Width and height must be
// those of the icons to be recognised, because the bits of another size never compare equal. Ids
// that do not load are skipped; the result is false only when the module or every icon fails.
bool IconCatalog::Load(const std::wstring& exePath, UINT width, UINT height, const std::vector<int>& ids) {
    bits_.clear();
    HMODULE module = LoadLibraryExW(exePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return false;
    for (int id : ids) {
        HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON,
                                                   static_cast<int>(width), static_cast<int>(height), 0));
        if (!icon) continue;
        bits_[id] = IconBits(icon);
        DestroyIcon(icon);
    }
    FreeLibrary(module);
    return !bits_.empty();
}

int IconCatalog::Find(const std::vector<BYTE>& bits) const {
    for (const auto& [id, b] : bits_)
        if (!bits.empty() && b == bits) return id;
    return 0;
}

// Hook procedures receive no context pointer, so they reach their object through this static. It
// holds one object, so only one with hooks can record at a time.
ShellSim* ShellSim::hooked_ = nullptr;

// The listeners are set before the thread starts, as its callbacks read them without a lock.
ShellSim::ShellSim(const Options& options) : onTray_(options.onTray), onInput_(options.onInput) {
    thread_ = std::thread([this, options] { Run(options); });
    // Run() publishes threadId_ once the window and hooks are in place.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return threadId_ != 0; });
}

ShellSim::ShellSim() : ShellSim(Options()) {}

ShellSim::~ShellSim() {
    DWORD tid;
    {
        // Copied in a scope of its own: Run takes mutex_ to publish its state, so holding it
        // across the join could block both threads.
        std::lock_guard<std::mutex> lock(mutex_);
        tid = threadId_;
    }
    if (tid) PostThreadMessageW(tid, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
}

void ShellSim::Run(Options options) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before anyone posts
    HWND window = nullptr;
    if (options.tray) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = instance;
        wc.lpszClassName = kTrayClass;
        RegisterClassW(&wc);  // fails harmlessly when a second instance registers again
        // Passing this lets WndProc store the pointer at WM_NCCREATE, while the window is still
        // being created.
        window = CreateWindowExW(0, kTrayClass, options.title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, this);
    }
    HHOOK keyboard = nullptr, mouse = nullptr;
    if (options.hooks) {
        hooked_ = this;
        // Low-level hooks are called on the thread that installed them, through its message loop;
        // without the loop below no event would arrive.
        keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, instance, 0);
        mouse = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, instance, 0);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        // Only what the options asked for counts: with no tray and no hooks this is true.
        ok_ = (!options.tray || window) && (!options.hooks || (keyboard && mouse));
        // The constructor waits for this to become non-zero, so window_ and ok_ are set under the
        // same lock before it.
        threadId_ = GetCurrentThreadId();
    }
    changed_.notify_all();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The hooks go before hooked_ is cleared, and the window last, all on the thread that made
    // them.
    if (keyboard) UnhookWindowsHookEx(keyboard);
    if (mouse) UnhookWindowsHookEx(mouse);
    if (options.hooks) hooked_ = nullptr;
    if (window) DestroyWindow(window);
}

LRESULT CALLBACK ShellSim::WndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // The message goes on to DefWindowProcW below, whose result lets the creation continue.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    }
    auto* self = reinterpret_cast<ShellSim*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_COPYDATA && self) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // Distrust the sender: the record must be whole before it is read.
        if (!cds || !cds->lpData || cds->cbData < sizeof(NotifyRecord)) return FALSE;
        NotifyRecord rec;
        memcpy(&rec, cds->lpData, sizeof rec);
        TrayCall call;
        // 0, 1 and 2 are NIM_ADD, NIM_MODIFY and NIM_DELETE; higher codes are recorded as Other.
        call.op = cds->dwData <= 2 ? static_cast<TrayCall::Op>(cds->dwData) : TrayCall::Other;
        call.owner = reinterpret_cast<HWND>(static_cast<LONG_PTR>(rec.hWnd));
        call.id = rec.uID;
        call.flags = rec.uFlags;
        call.callbackMessage = rec.uCallbackMessage;
        // Ends the tip within the record's 128 characters, whatever the sender left there.
        rec.szTip[127] = 0;
        call.tip = rec.szTip;
        if (rec.uFlags & NIF_ICON) {
            call.iconWidth = rec.width;
            call.iconHeight = rec.height;
            // The picture is whatever follows the record in the block; it is empty when cbData
            // equals the record's size.
            const BYTE* extra = static_cast<const BYTE*>(cds->lpData) + sizeof rec;
            call.iconBits.assign(extra, extra + (cds->cbData - sizeof rec));
        }
        self->AddTray(std::move(call));
        return TRUE;  // anything else makes Shell_NotifyIconW report failure
    }
    // Lets a click be asked for by message: w is the mouse message to pass on, and the answer is 1
    // when it was posted.
    if (message == kClickMessage && self) {
        return self->ClickIcon(static_cast<UINT>(w)) ? 1 : 0;
    }
    if (message == WM_CLOSE) {
        // Ends the loop only; Run then removes the hooks before it destroys the window.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, w, l);
}

LRESULT CALLBACK ShellSim::KeyboardHook(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && hooked_) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
        InputEvent e;
        e.keyboard = true;
        e.vk = k->vkCode;
        // With Alt held a key's release comes as WM_SYSKEYUP, so both messages count as up.
        e.up = (w == WM_KEYUP || w == WM_SYSKEYUP);
        e.injected = (k->flags & LLKHF_INJECTED) != 0;
        e.own = k->dwExtraInfo == kOwnInputTag;
        hooked_->AddInput(e);
    }
    // The event is passed on in every case: the hook watches input and swallows none.
    return CallNextHookEx(nullptr, code, w, l);
}

LRESULT CALLBACK ShellSim::MouseHook(int code, WPARAM w, LPARAM l) {
    // Moves are left out, as they would flood the list; wheel events are kept, with up false.
    if (code == HC_ACTION && hooked_ && w != WM_MOUSEMOVE) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(l);
        InputEvent e;
        e.keyboard = false;
        e.mouseMessage = w;
        e.up = (w == WM_LBUTTONUP || w == WM_RBUTTONUP || w == WM_MBUTTONUP);
        e.injected = (m->flags & LLMHF_INJECTED) != 0;
        e.own = m->dwExtraInfo == kOwnInputTag;
        hooked_->AddInput(e);
    }
    return CallNextHookEx(nullptr, code, w, l);
}

void ShellSim::AddTray(TrayCall call) {
    // The listener runs on the simulator's thread before the call is stored and outside the lock.
    // It may call TrayCalls, which will not yet hold this call; the sender of the notice waits
    // until it returns.
    if (onTray_) onTray_(call);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tray_.push_back(std::move(call));
    }
    changed_.notify_all();
}

void ShellSim::AddInput(const InputEvent& e) {
    // Runs inside the hook, so a slow listener holds up input for the whole desktop.
    if (onInput_) onInput_(e);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        input_.push_back(e);
    }
    changed_.notify_all();
}

std::vector<TrayCall> ShellSim::TrayCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tray_;
}

std::vector<InputEvent> ShellSim::Inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return input_;
}

size_t ShellSim::TrayCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tray_.size();
}

size_t ShellSim::InputCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return input_.size();
}

// pred is tested at once and again after each signal, with mutex_ held: it must use the list it is
// given and not call back into this object. The signal is shared with input events, so it may also
// run when the list has not changed.
bool ShellSim::WaitTray(const std::function<bool(const std::vector<TrayCall>&)>& pred, DWORD ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(tray_); });
}

bool ShellSim::WaitInput(const std::function<bool(const std::vector<InputEvent>&)>& pred, DWORD ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(input_); });
}

// Replays the recorded calls to find the icon added last. An add followed by a delete of the same
// owner and id leaves none and gives false; a later add sets it again. Modify calls are not looked
// at, so the callback message is the one given with the add.
bool ShellSim::ClickIcon(UINT mouseMessage) const {
    HWND owner = nullptr;
    UINT id = 0, callback = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const TrayCall& c : tray_) {
            if (c.op == TrayCall::Add) { owner = c.owner; id = c.id; callback = c.callbackMessage; }
            if (c.op == TrayCall::Delete && c.owner == owner && c.id == id) owner = nullptr;
        }
    }
    if (!owner || !callback) return false;
    // Sent as the shell does for icons of the basic version: the icon's id in wParam, the mouse
    // message in lParam. True means posted, not yet handled.
    return PostMessageW(owner, callback, id, mouseMessage) != FALSE;
}

// Presses and releases each named key in turn. It stops with false at the first unknown name, with
// the keys before it already sent.
bool TypeKeys(const std::vector<std::wstring>& names, DWORD gapMs) {
    static const std::map<std::wstring, WORD> named = {
        {L"down", VK_DOWN}, {L"up", VK_UP}, {L"left", VK_LEFT}, {L"right", VK_RIGHT},
        {L"enter", VK_RETURN}, {L"escape", VK_ESCAPE}, {L"tab", VK_TAB}, {L"home", VK_HOME},
        {L"end", VK_END}, {L"backspace", VK_BACK},
    };
    for (const std::wstring& name : names) {
        WORD vk = 0;
        auto it = named.find(name);
        if (it != named.end()) {
            vk = it->second;
        } else if (name.size() == 1 && iswalnum(name[0])) {
            vk = static_cast<WORD>(towupper(name[0]));
        } else if (name.size() >= 2 && (name[0] == L'f' || name[0] == L'F')) {
            // Text without a leading number gives 0 and is refused by the range test, as is "f25".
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
        // Down and up go in one call, so no other input can fall between them.
        if (SendInput(2, in, sizeof(INPUT)) != 2) return false;
        // A pace for people watching the demo; tests pass 0: a menu takes its keys in order.
        if (gapMs) Sleep(gapMs);
    }
    return true;
}

// Clicks at a client point of the window through real input, so whatever window lies on top at
// that point receives it.
bool ClickClient(HWND hwnd, POINT client) {
    POINT p = client;
    if (!ClientToScreen(hwnd, &p)) return false;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        // Maps pixels to the 0 to 65535 range of absolute input, rounded to nearest. On a screen
        // 1024 wide, x = 512 gives (512 * 65535 + 512) / 1023 = 32800, and the last pixel, 1023,
        // gives 65535.
        i.mi.dx = static_cast<LONG>((p.x * 65535LL + sw / 2) / (sw - 1));
        i.mi.dy = static_cast<LONG>((p.y * 65535LL + sh / 2) / (sh - 1));
        i.mi.dwExtraInfo = kOwnInputTag;
    }
    // The move comes first: the press and release act where the pointer then is.
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    return SendInput(3, in, sizeof(INPUT)) == 3;
}

namespace {
// What to look for and what was found; a zero pid or a null class name or title matches every
// window.
struct FindArgs {
    DWORD pid;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
    std::vector<HWND>* all;  // every match, when set
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM param) {
    auto* a = reinterpret_cast<FindArgs*>(param);
    if (!IsWindowVisible(hwnd)) return TRUE;
    if (a->pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != a->pid) return TRUE;
    }
    if (a->className) {
        wchar_t cls[256] = {};
        GetClassNameW(hwnd, cls, 256);
        if (wcscmp(cls, a->className) != 0) return TRUE;
    }
    if (a->title && WindowText(hwnd) != a->title) return TRUE;
    a->found = hwnd;
    // TRUE goes on to the next window, to gather all matches; FALSE ends the search at the first.
    if (a->all) {
        a->all->push_back(hwnd);
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK ChildProc(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(WindowText(hwnd));
    return TRUE;
}
}  // namespace

HWND FindVisibleWindow(DWORD pid, const wchar_t* className, const wchar_t* title) {
    FindArgs a{pid, className, title, nullptr, nullptr};
    // The return value is of no use here: EnumWindows also gives FALSE when FindProc stops it on a
    // match. found stays null when nothing matched.
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
    return a.found;
}

std::vector<HWND> FindVisibleWindows(DWORD pid, const wchar_t* className, const wchar_t* title) {
    std::vector<HWND> all;
    FindArgs a{pid, className, title, nullptr, &all};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
    return all;
}

std::wstring WindowText(HWND hwnd) {
    // Holds 511 characters and the NUL; a longer text is cut, so a longer title never matches in
    // FindProc. A window without text gives an empty string.
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

std::vector<std::wstring> ChildTexts(HWND hwnd) {
    std::vector<std::wstring> texts;
    // Visits nested children too, not just direct ones, and each adds an entry even when its text
    // is empty.
    EnumChildWindows(hwnd, ChildProc, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

}  // namespace shellsim
