/*
 * Poses as the shell's tray window and keeps what Shell_NotifyIconW sends to it. Run creates the
 * window and pumps messages on a thread of its own; WndProc turns each WM_COPYDATA record into a
 * TrayCall, appends it to m_calls under m_lock and signals m_changed, which the Wait methods sleep
 * on. IconBitsOf and ProgramIconBits give the expected picture bytes to compare with a call's
 * iconBits.
 */
#include "fake_tray.h"
#include "wine_tray_record.h"
#include <shellapi.h>
#include <cstring>

namespace orvextest {
namespace {
const wchar_t kTrayClass[] = L"Shell_TrayWnd";

// Rounds the picture's total bits up to 16-bit words: 32 x 32 at 1 bit is 1024 bits, (1024 + 15) /
// 16 = 64 words, 128 bytes. A zeroed BITMAP gives 0.
size_t BitsSize(const BITMAP& bm) {
    return static_cast<size_t>((bm.bmPlanes * bm.bmWidth * bm.bmHeight * bm.bmBitsPixel + 15) / 16 * 2);
}
}  // namespace

std::vector<BYTE> IconBitsOf(HICON hIcon) {
    std::vector<BYTE> bits;
    ICONINFO info = {};
    if (!hIcon || !GetIconInfo(hIcon, &info))
        return bits;
    BITMAP mask = {}, colour = {};
    GetObjectW(info.hbmMask, sizeof(mask), &mask);
    if (info.hbmColor)
        GetObjectW(info.hbmColor, sizeof(colour), &colour);
    // A monochrome icon has no colour bitmap; its mask then holds both halves at double height.
    size_t cbMask = BitsSize(mask), cbColour = info.hbmColor ? BitsSize(colour) : 0;
    bits.resize(cbMask + cbColour);
    if (cbMask)
        GetBitmapBits(info.hbmMask, static_cast<LONG>(cbMask), bits.data());
    if (cbColour)
        GetBitmapBits(info.hbmColor, static_cast<LONG>(cbColour), bits.data() + cbMask);
    // GetIconInfo hands out copies of both bitmaps, which the caller must delete.
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return bits;
}

std::vector<BYTE> ProgramIconBits(const std::wstring& exe, UINT id) {
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return {};
    // A missing icon gives a null handle and so an empty result. The bits are copied out before
    // the module is freed.
    std::vector<BYTE> bits = IconBitsOf(LoadIconW(module, MAKEINTRESOURCEW(id)));
    FreeLibrary(module);
    return bits;
}

FakeTray::FakeTray() {
    // Started in the body, when the lock and the condition variable already exist: m_thread is
    // declared before them.
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_started; });
}

FakeTray::~FakeTray() {
    // WM_QUIT ends the loop in Run, which destroys the window itself, as only the owning thread
    // can. The join keeps the members alive until then.
    if (m_threadId)
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    if (m_thread.joinable())
        m_thread.join();
}

void FakeTray::Run() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &FakeTray::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayClass;
    RegisterClassW(&wc);  // may already exist from an earlier tray of this process
    HWND hWnd = CreateWindowExW(0, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    if (hWnd)
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // make the queue before anyone posts to it
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hWnd = hWnd;
        m_threadId = GetCurrentThreadId();
        // Set even when the window could not be made, so the constructor does not sit out its ten
        // seconds; ok() tells the two apart.
        m_started = true;
    }
    m_changed.notify_all();
    if (!hWnd)
        return;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(hWnd);
}

LRESULT CALLBACK FakeTray::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<FakeTray*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (message != WM_COPYDATA || !self)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!cds || cds->cbData < sizeof(WineNotifyData) || !cds->lpData)
        return FALSE;
    WineNotifyData d;
    std::memcpy(&d, cds->lpData, sizeof(d));
    TrayCall call;
    // dwData carries the NIM_ code: 0, 1 and 2 are kept, while 4, for instance, becomes Other.
    call.kind = cds->dwData <= 2 ? static_cast<int>(cds->dwData) : TrayCall::Other;
    call.hWnd = reinterpret_cast<HWND>(static_cast<LONG_PTR>(d.hWnd));
    GetWindowThreadProcessId(call.hWnd, &call.sender);
    call.uID = d.uID;
    call.uFlags = d.uFlags;
    call.uCallbackMessage = d.uCallbackMessage;
    // Ends the text inside the record even if the sender filled all 128 characters.
    d.szTip[127] = 0;
    call.tip = d.szTip;
    if ((d.uFlags & NIF_ICON) && d.width && d.height) {
        call.hasIcon = true;
        call.iconWidth = d.width;
        call.iconHeight = d.height;
        const BYTE* bits = static_cast<const BYTE*>(cds->lpData) + sizeof(WineNotifyData);
        call.iconBits.assign(bits, bits + (cds->cbData - sizeof(WineNotifyData)));
    }
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_calls.push_back(std::move(call));
    }
    self->m_changed.notify_all();
    // Sleeps after the lock is released and the waiters are woken, so a test sees the call while
    // its sender is still blocked.
    if (long long delay = self->m_replyDelayMs.load())
        Sleep(static_cast<DWORD>(delay));
    return TRUE;  // anything else makes Shell_NotifyIconW report failure
}

std::vector<TrayCall> FakeTray::Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
}

void FakeTray::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.clear();
}

// pred runs with m_lock held, so it must not call Calls, Clear or a Wait method. It is tested at
// once against the calls already recorded.
bool FakeTray::WaitFor(const std::function<bool(const std::vector<TrayCall>&)>& pred,
                       std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_calls); });
}

// Counts from the last Clear, not from the moment of the call.
bool FakeTray::WaitForCount(int kind, size_t n, std::chrono::milliseconds timeout) {
    return WaitFor(
        [kind, n](const std::vector<TrayCall>& calls) {
            size_t c = 0;
            for (const TrayCall& t : calls)
                c += t.kind == kind;
            return c >= n;
        },
        timeout);
}

}  // namespace orvextest
