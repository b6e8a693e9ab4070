// The notify window in process: the tray record updated from several threads and the shut-down
// request. Resources come from the built OrvexDriver.exe.
#include <gtest/gtest.h>
#include "app_resources.h"
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "protocol.h"
#include <shellapi.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

using namespace orvextest;
using windowtest::AppWithResources;
using windowtest::DriverResources;

// The tray tests' bench: the driver's resources, a fake shell, the notify window, and the tray's
// two pictures with their bits as the shell gets them.
class NotifyDialogTray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tray.ok());
        ASSERT_NE(onBits, offBits);
    }
    // For a helper thread: the dialog's window once its icon is shown, or null (with the finding
    // noted and the dialog told to end, so the test's modal run returns).
    HWND WindowWithIcon(std::vector<std::string>& failures) {
        HWND hWnd = WaitForWindow(GetCurrentProcessId(), nullptr, kInstanceProp, 10s);
        if (hWnd && tray.WaitForCount(TrayCall::Add, 1)) return hWnd;
        failures.push_back("no notify window or no icon");
        if (hWnd) PostMessageW(hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);
        return nullptr;
    }
    AppWithResources app;
    ShellFake tray;
    CNotifyDlg& dlg = app.m_dlgNotify;
    HICON online = LoadIconW(DriverResources(), MAKEINTRESOURCEW(155));
    HICON offline = LoadIconW(DriverResources(), MAKEINTRESOURCEW(149));
    std::vector<BYTE> onBits = IconBitsOf(online);
    std::vector<BYTE> offBits = IconBitsOf(offline);
};

// Holds a window's thread still: a posted message to a subclassed window makes the thread wait
// there, not pumping messages, until it is let go. The subclass stays until the window ends.
class WindowThreadHold {
public:
    explicit WindowThreadHold(HWND hWnd) : hWnd_(hWnd) {
        s_previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
    }
    ~WindowThreadHold() { Release(); }
    // Returns once the window's thread waits.
    bool Hold() {
        ResetEvent(s_go);
        return PostMessageW(hWnd_, kHoldMessage, 0, 0) && WaitForSingleObject(s_held, 10000) == WAIT_OBJECT_0;
    }
    void Release() { SetEvent(s_go); }

private:
    static constexpr UINT kHoldMessage = WM_APP + 50;
    static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM w, LPARAM l) {
        if (msg == kHoldMessage) {
            SetEvent(s_held);
            WaitForSingleObject(s_go, 10000);
            return 0;
        }
        return CallWindowProcW(s_previous, hWnd, msg, w, l);
    }
    static inline WNDPROC s_previous = nullptr;
    static inline HANDLE s_held = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    static inline HANDLE s_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND hWnd_;
};

// States set from other threads are shown by the window's thread, the last one set winning.
// The window's thread is held still while three threads set their states: no call reaches the
// shell until it runs again, and then one call shows the state set last.
TEST_F(NotifyDialogTray, AStateSetFromAnotherThreadIsShownAndTheLastOneSetWins) {
    std::vector<std::string> failures;  // the helper thread's findings, checked once the dialog ended
    std::thread helper([&] {
        HWND hWnd = WindowWithIcon(failures);
        if (!hWnd) return;
        WindowThreadHold window(hWnd);
        for (int round = 0; round < 8; ++round) {
            const std::string name = "round " + std::to_string(round);
            const bool last = (round & 1) != 0;  // the state set last: online in odd rounds
            const size_t before = tray.Calls().size();
            if (!window.Hold()) {
                failures.push_back(name + ": the window's thread could not be held");
                break;
            }
            std::vector<std::thread> setters;
            for (int t = 0; t < 3; ++t)
                setters.emplace_back([&, t] {
                    for (int i = 0; i < 10; ++i) dlg.SetTrayState((t + i) & 1 ? online : offline, (t + i) & 1);
                });
            for (std::thread& s : setters) s.join();
            dlg.SetTrayState(last ? online : offline, last);
            dlg.RefreshTrayTip();
            const size_t meanwhile = tray.Calls().size();
            window.Release();
            if (meanwhile != before) failures.push_back(name + ": a thread other than the window's called the shell");
            // Then the window's thread: the tip, the picture set last, and nothing more (the
            // next tip asked for is the next call).
            if (!tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() >= before + 2; }, 10s))
                failures.push_back(name + ": the window did not show the wanted state");
            dlg.RefreshTrayTip();
            if (!tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() >= before + 3; }, 10s))
                failures.push_back(name + ": the window did not show the wanted tip");
            std::vector<TrayCall> calls = tray.Calls();
            if (calls.size() != before + 3) {
                failures.push_back(name + ": " + std::to_string(calls.size() - before) + " calls instead of 3");
                continue;
            }
            const UINT flags[] = {NIF_TIP, NIF_ICON, NIF_TIP};
            for (size_t i = 0; i < 3; ++i) {
                const TrayCall& c = calls[before + i];
                if (c.kind != TrayCall::Modify || c.uFlags != flags[i])
                    failures.push_back(name + ": call " + std::to_string(i) + " is not a modify of one field");
                if (c.uFlags == NIF_TIP && c.tip != std::wstring(app.m_strTip))
                    failures.push_back(name + ": the tip is not the application's");
            }
            if (calls[before + 1].iconBits != (last ? onBits : offBits))
                failures.push_back(name + ": the shell does not show the state set last");
        }
        PostMessageW(hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);  // Exit
    });
    dlg.DoModal();
    helper.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    std::vector<TrayCall> calls = tray.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().kind, TrayCall::Add);
    EXPECT_EQ(calls.front().iconBits, offBits);
    EXPECT_EQ(calls.back().kind, TrayCall::Delete);
}

// Updates from the window's thread (peers' board-state messages, posted and sent) and from
// another thread (the soft-key monitor's SetTrayState) meet at a shell that is slow to answer.
// Neither waits for the other for good, a sent message that reaches the window's thread while
// it waits for the shell is answered at once, and the shell ends up with the state set last.
TEST_F(NotifyDialogTray, UpdatesMeetingAtASlowShellEndWithTheLastStateSet) {
    const UINT whiteboard = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
    const uint32_t seed = SeedFromEnvironment("ORVEX_TRAY_SEED");
    SCOPED_TRACE("seed " + std::to_string(seed) + ": run again with ORVEX_TRAY_SEED=" + std::to_string(seed));

    std::vector<std::string> failures;  // the helper thread's findings, checked once the dialog ended
    auto lastPicture = [this] {
        std::vector<TrayCall> calls = tray.Calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->uFlags & NIF_ICON) return it->iconBits;
        return std::vector<BYTE>();
    };
    // Quiet: half a second without a call (that time is what quiet means here; each call
    // ends the wait for it at once). False when calls still come after 40 such rounds.
    auto waitQuiet = [this] {
        for (int i = 0; i < 40; ++i) {
            const size_t seen = tray.Calls().size();
            if (!tray.WaitFor([seen](const std::vector<TrayCall>& c) { return c.size() != seen; }, 500ms)) return true;
        }
        return false;
    };

    std::thread peer([&] {
        HWND hWnd = WindowWithIcon(failures);
        if (!hWnd) return;
        auto sendState = [&](LPARAM state, const char* what) {
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(hWnd, whiteboard, 1006, state, SMTO_NORMAL, 2000, &result))
                failures.push_back(std::string(what) + ": the sent state message was not answered within 2 s");
        };

        // A random interleaving: this thread posts and sends states to the window while a
        // second thread sets states as the monitor does.
        tray.SetReplyDelay(15ms);
        std::thread monitor([&] {
            std::mt19937 rng(seed + 1);
            for (int i = 0; i < 40; ++i) {
                const bool on = (rng() & 1) != 0;
                dlg.SetTrayState(on ? online : offline, on ? TRUE : FALSE);
                Sleep(rng() % 25);  // the seeded gaps are the interleaving under test
            }
        });
        std::mt19937 rng(seed);
        for (int i = 0; i < 40; ++i) {
            const LPARAM state = static_cast<LPARAM>(rng() % 3);  // 0 idle, 1 or 2 active
            if (rng() & 1)
                PostMessageW(hWnd, whiteboard, 1006, state);
            else
                sendState(state, "interleaving");
            if (!AnswersWithin(hWnd, 1s)) failures.push_back("interleaving: no answer to WM_NULL within a second");
            Sleep(rng() % 25);  // the seeded gaps are the interleaving under test
        }
        monitor.join();
        if (!waitQuiet()) failures.push_back("interleaving: the calls to the shell do not stop");
        if (lastPicture() != IconBitsOf(dlg.m_nid.hIcon))
            failures.push_back("interleaving: the shell's last picture is not the driver's last state");

        // Fixed orders: the first update's call is under way at the shell when the second is
        // made; the second state is the one the shell keeps.
        tray.SetReplyDelay(300ms);
        struct Order {
            const char* name;
            std::function<void(bool)> first;   // the state to set: true online
            std::function<void(bool)> second;
        };
        std::thread background;
        const Order orders[] = {
            {"window's thread first, the monitor meanwhile",
             [&](bool on) { PostMessageW(hWnd, whiteboard, 1006, on ? 1 : 0); },
             [&](bool on) { dlg.SetTrayState(on ? online : offline, on ? TRUE : FALSE); }},
            {"the monitor first, a peer's sent message meanwhile",
             [&](bool on) { background = std::thread([&, on] { dlg.SetTrayState(on ? online : offline, on ? TRUE : FALSE); }); },
             [&](bool on) { sendState(on ? 2 : 0, "the monitor first"); }},
            {"window's thread first, a peer's sent message meanwhile (run by the same thread)",
             [&](bool on) { PostMessageW(hWnd, whiteboard, 1006, on ? 1 : 0); },
             [&](bool on) { sendState(on ? 1 : 0, "the window's thread first"); }},
        };
        for (const Order& o : orders) {
            for (bool secondOnline : {false, true}) {
                const std::string name = std::string(o.name) + (secondOnline ? ", ending active" : ", ending idle");
                const size_t before = tray.Calls().size();
                o.first(!secondOnline);
                if (!tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() > before; }, 5s))
                    failures.push_back(name + ": the first update never reached the shell");
                o.second(secondOnline);
                if (!AnswersWithin(hWnd, 1s)) failures.push_back(name + ": no answer to WM_NULL within a second");
                if (background.joinable()) background.join();
                if (!waitQuiet()) failures.push_back(name + ": the calls to the shell do not stop");
                if (lastPicture() != (secondOnline ? onBits : offBits))
                    failures.push_back(name + ": the shell does not show the state set last");
                if (IconBitsOf(dlg.m_nid.hIcon) != (secondOnline ? onBits : offBits))
                    failures.push_back(name + ": the record does not hold the state set last");
            }
        }

        // Exit while the monitor's call is under way: the removal is still the shell's last word.
        const size_t before = tray.Calls().size();
        background = std::thread([&] { dlg.SetTrayState(online, TRUE); });
        tray.WaitFor([before](const std::vector<TrayCall>& c) { return c.size() > before; }, 5s);
        PostMessageW(hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);
        background.join();
    });
    dlg.DoModal();
    peer.join();

    for (const std::string& f : failures) ADD_FAILURE() << f;
    tray.SetReplyDelay(0ms);
    std::vector<TrayCall> calls = tray.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, TrayCall::Delete);
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].kind != TrayCall::Modify) continue;
        EXPECT_TRUE(calls[i].uFlags == NIF_ICON || calls[i].uFlags == NIF_TIP) << "call " << i << " sends more than one field";
    }
}

// The soft-key reader's shut-down request reaches the notify window only while the window
// lives: the dialog hands its handle over when it is initialised and takes it back as it is
// destroyed.
TEST(NotifyDialog, ShutdownRequestFromAnotherThreadReachesTheRunningWindowOnly) {
    // Counts the dialogs the window would open.
    class CountingShutdownDialog : public seams::IShutdownDialog {
    public:
        int VersionCode() override { return 5; }
        void CallOneArg(FARPROC, HWND) override { ++opened; }
        void CallTwoArgs(FARPROC, HWND, DWORD) override { ++opened; }
        std::atomic<int> opened{0};
    } dialogs;
    AppWithResources app(dialogs);
    ShellFake tray;
    ASSERT_TRUE(tray.ok());
    CNotifyDlg& dlg = app.m_dlgNotify;

    app.AskShutdownDialog();  // no window yet: nowhere to go
    const UINT whiteboard = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
    std::vector<std::string> failures;  // the reader's findings, checked once the dialog ended
    int whileRunning = -1;
    std::thread reader([&] {
        HWND hWnd = WaitForWindow(GetCurrentProcessId(), nullptr, kInstanceProp, 10s);
        if (!hWnd) {
            failures.push_back("no notify window");
            return;
        }
        // A posted board state is handled by the modal loop, which runs once the window is
        // initialised; its tray call is the sign. Returns false when that call never comes.
        auto modifies = [](const std::vector<TrayCall>& c) {
            return std::count_if(c.begin(), c.end(), [](const TrayCall& t) { return t.kind == TrayCall::Modify; });
        };
        auto postedHandled = [&](LPARAM state) {
            const auto before = modifies(tray.Calls());
            PostMessageW(hWnd, whiteboard, 1006, state);
            return tray.WaitFor([&](const std::vector<TrayCall>& c) { return modifies(c) > before; }, 10s);
        };
        if (!postedHandled(1)) failures.push_back("the window never handled a posted message");
        const int before = dialogs.opened.load();
        app.AskShutdownDialog();  // one request to the running window
        // A post after it is handled after it.
        if (!postedHandled(0)) failures.push_back("the window never handled the post after the request");
        whileRunning = dialogs.opened.load() - before;
        PostMessageW(hWnd, WM_COMMAND, ID_TRAY_EXIT, 0);  // Exit
    });
    dlg.DoModal();
    reader.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(whileRunning, 1) << "the one request reached the running window once";

    app.AskShutdownDialog();  // the window is gone
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_SHUTDOWNDIALOG, WM_SHUTDOWNDIALOG, PM_REMOVE));
    EXPECT_EQ(dialogs.opened.load(), 1) << "nothing reached the window once it was gone";
}
