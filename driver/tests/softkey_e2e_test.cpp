// The driver as users run it, with no seams: OrvexDriver.exe from a program folder of its own
// with the KeyStrip.dll simulator and the Orvex.dll stand-in beside it. A short press of key 1
// on the simulated frame must reach a low-level hook in this process as injected Ctrl+N.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/text.h"
#include "res/resource.h"
#include "simstate.h"

namespace {

using namespace std::chrono_literals;

struct Seen {
    char kind;       // 'K' key, 'M' mouse, 'B' broadcast "UWM_ZUNABOARD"
    DWORD code;      // virtual key, mouse message or broadcast lParam
    bool up;
    bool injected;
};

// Low-level keyboard and mouse hooks and a top-level window for the driver's broadcasts,
// on a thread of their own with a message loop.
class Observer {
public:
    Observer() {
        s_self = this;
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait_for(lock, 5s, [this] { return ready_; });
    }
    ~Observer() {
        if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        s_self = nullptr;
    }
    bool ok() const { return ok_; }
    std::vector<Seen> Events() {
        std::lock_guard<std::mutex> lock(m_);
        return seen_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_);
        seen_.clear();
    }
    // Waits until the predicate holds over the events, at most `timeout`.
    template <class Pred>
    bool WaitUntil(Pred pred, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, timeout, [&] { return pred(seen_); });
    }

private:
    void Add(const Seen& s) {
        {
            std::lock_guard<std::mutex> lock(m_);
            seen_.push_back(s);
        }
        cv_.notify_all();
    }
    static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION && s_self) {
            auto* k = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
            bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
            s_self->Add({'K', k->vkCode, up, (k->flags & LLKHF_INJECTED) != 0});
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION && s_self && wParam != WM_MOUSEMOVE) {
            auto* m = reinterpret_cast<MSLLHOOKSTRUCT*>(lParam);
            s_self->Add({'M', static_cast<DWORD>(wParam), false, (m->flags & LLMHF_INJECTED) != 0});
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (s_self && msg == s_self->boardMessage_ && wParam == 0)
            s_self->Add({'B', static_cast<DWORD>(lParam), false, false});
        return DefWindowProcW(hWnd, msg, wParam, lParam);
    }
    void Run() {
        threadId_ = GetCurrentThreadId();
        boardMessage_ = RegisterWindowMessageW(L"UWM_ZUNABOARD");
        HINSTANCE inst = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = inst;
        wc.lpszClassName = L"SoftKeyE2EObserver";
        RegisterClassW(&wc);
        HWND wnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, inst, nullptr);
        HHOOK kb = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, inst, 0);
        HHOOK ms = SetWindowsHookExW(WH_MOUSE_LL, MouseProc, inst, 0);
        ok_ = wnd && kb && ms && boardMessage_;
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before others post to it
        {
            std::lock_guard<std::mutex> lock(m_);
            ready_ = true;
        }
        cv_.notify_all();
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        if (kb) UnhookWindowsHookEx(kb);
        if (ms) UnhookWindowsHookEx(ms);
        if (wnd) DestroyWindow(wnd);
        UnregisterClassW(wc.lpszClassName, inst);
    }

    static Observer* s_self;
    std::thread thread_;
    DWORD threadId_ = 0;
    UINT boardMessage_ = 0;
    bool ok_ = false;
    bool ready_ = false;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Seen> seen_;
};
Observer* Observer::s_self = nullptr;

bool Has(const std::vector<Seen>& v, char kind, DWORD code) {
    for (const Seen& s : v)
        if (s.kind == kind && s.code == code) return true;
    return false;
}

std::vector<Seen> Input(const std::vector<Seen>& v) {
    std::vector<Seen> out;
    for (const Seen& s : v)
        if (s.kind != 'B') out.push_back(s);
    return out;
}

class SoftKeyDriver : public ::testing::Test {
protected:
    void SetUp() override {
        orvextest::DriverOptions options(L"Orvex.dll", true);  // the engine stand-in and the frame
        options.shippedLanguageFile = true;
        ASSERT_TRUE(run_.Prepare(options)) << orvextest::Utf8(run_.error());
        channel_ = std::make_unique<keystrip::Channel>(folder_.path());
        ASSERT_TRUE(channel_->ok());
        ASSERT_TRUE(observer_.ok());
    }
    void Steer(std::function<void(keystrip::Channel&, keystrip::Shared*)> f) {
        keystrip::Channel::Lock lock(*channel_);
        f(*channel_, channel_->state());
    }
    // Starts the driver with the frame plugged and waits for its first connected broadcast.
    void StartConnected() {
        Steer([](keystrip::Channel&, keystrip::Shared* s) { s->plugged = 1; });
        ASSERT_TRUE(driver_.Start(folder_.exe()));
        ASSERT_TRUE(observer_.WaitUntil([](auto& v) { return Has(v, 'B', 1); }, 15s))
            << "the driver broadcasts the connected frame";
    }
    // The Exit command, as the tray menu gives it; returns how long the driver took to end.
    // (The soft-key part of that is bounded by 2.2 s; the window's own end under Wine's x11
    // driver takes seconds more, so these tests allow 10 s. The tight bounds are checked on
    // the driver object in-process, in softkey_monitor_test.cpp.)
    std::chrono::milliseconds Exit() {
        HWND notify = orvextest::WaitForDriverWindow(driver_.pid(), 10s);
        EXPECT_NE(notify, nullptr);
        auto begin = std::chrono::steady_clock::now();
        PostMessageW(notify, WM_COMMAND, ID_TRAY_EXIT, 0);
        DWORD code = driver_.WaitExit(10s);
        EXPECT_NE(code, static_cast<DWORD>(-1)) << "the driver ended";
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    std::string KeyStripLog() { return orvextest::ReadBytes(folder_ / L"KeyStrip.log"); }

    orvextest::DriverInFolder run_;
    orvextest::DriverFolder& folder_ = run_.folder;
    std::unique_ptr<keystrip::Channel> channel_;
    Observer observer_;
    orvextest::Process& driver_ = run_.process;
};

TEST_F(SoftKeyDriver, ShortPressOfKeyOneInjectsCtrlN) {
    StartConnected();
    observer_.Clear();
    // The same press twice: the reader handles the second after everything the first caused,
    // so anything more from the first shows up before the second's four events.
    Steer([](keystrip::Channel& c, keystrip::Shared*) {
        for (int press = 0; press < 2; ++press) {
            c.Push({keystrip::kReport, 1, 1});
            c.Push({keystrip::kReport, 1, 0});
        }
    });
    ASSERT_TRUE(observer_.WaitUntil([](auto& v) { return Input(v).size() >= 8; }, 5s));
    std::vector<Seen> in = Input(observer_.Events());
    const Seen expected[] = {{'K', VK_CONTROL, false, true}, {'K', 'N', false, true},
                             {'K', VK_CONTROL, true, true}, {'K', 'N', true, true}};
    ASSERT_GE(in.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(in[i].kind, expected[i % 4].kind);
        EXPECT_EQ(in[i].code, expected[i % 4].code);
        EXPECT_EQ(in[i].up, expected[i % 4].up);
        EXPECT_TRUE(in[i].injected);
    }
    std::string engine = orvextest::ReadBytes(folder_ / L"Orvex.log");
    EXPECT_NE(engine.find("SetDeviceState 159"), std::string::npos) << "the engine is told of the board";
    Exit();
    EXPECT_NE(KeyStripLog().find("close"), std::string::npos);
}

TEST_F(SoftKeyDriver, ExitWhileAReadIsBlockedDoesNotWaitForTheRead) {
    StartConnected();
    Steer([](keystrip::Channel& c, keystrip::Shared*) { c.Push({keystrip::kBlockRead, 20000, 0}); });
    ASSERT_TRUE(orvextest::WaitUntil([&] { return KeyStripLog().find("read block 20000") != std::string::npos; }, 5s))
        << "the reader never reached the blocked read";
    EXPECT_LT(Exit().count(), 10000) << "the blocked read does not hold the exit up for its 20 s";
    EXPECT_EQ(KeyStripLog().find("read unblock"), std::string::npos) << "the stuck reader was ended, not waited for";
}

// The reader ended inside the library's own lock: the library is never unloaded (its unload
// takes that lock and would never return), and the driver still ends.
TEST_F(SoftKeyDriver, ExitWhileAReadHoldsTheLibrarysLockEndsTheProcess) {
    StartConnected();
    Steer([](keystrip::Channel& c, keystrip::Shared*) { c.Push({keystrip::kBlockReadLocked, 60000, 0}); });
    ASSERT_TRUE(orvextest::WaitUntil([&] { return KeyStripLog().find("read lockblock 60000") != std::string::npos; }, 5s))
        << "the reader never reached the locked read";
    EXPECT_LT(Exit().count(), 10000);
    EXPECT_FALSE(driver_.Running()) << "the driver ended";
    const std::string log = KeyStripLog();
    EXPECT_EQ(log.find("read unblock"), std::string::npos) << "the stuck reader was ended, not waited for";
    EXPECT_EQ(log.find("detach device"), std::string::npos) << "the library was not unloaded";
}

TEST_F(SoftKeyDriver, UnpluggedFrameIsReportedLost) {
    StartConnected();
    Steer([](keystrip::Channel&, keystrip::Shared* s) { s->plugged = 0; });
    ASSERT_TRUE(observer_.WaitUntil([](auto& v) { return Has(v, 'B', 2); }, 8s));
    std::string engine;
    orvextest::WaitUntil([&] {  // the broadcast goes out first
        engine = orvextest::ReadBytes(folder_ / L"Orvex.log");
        return engine.rfind("SetDeviceState 0") != std::string::npos;
    }, 5s);
    size_t on = engine.rfind("SetDeviceState 159");
    size_t off = engine.rfind("SetDeviceState 0");
    ASSERT_NE(off, std::string::npos);
    EXPECT_GT(off, on) << "the device state follows the frame";
    Exit();
}

}  // namespace
