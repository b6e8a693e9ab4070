// The driver as users run it, with no seams: OrvexDriver.exe from a program folder of its own
// with the KeyStrip.dll simulator and the Orvex.dll stand-in beside it. A short press of key 1
// on the simulated frame must reach a low-level hook in this process as injected Ctrl+N.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/shell_fake.h"
#include "testkit/standin_log.h"
#include "testkit/text.h"
#include "simstate.h"

namespace {

using namespace std::chrono_literals;

// The input the driver injects, seen by low-level hooks, and its frame-state broadcasts
// ("UWM_ZUNABOARD", wParam 0, lParam the state), heard by a top-level window.
orvextest::ShellFake::Options ObserverOptions() {
    orvextest::ShellFake::Options observer;
    observer.tray = false;
    observer.hooks = true;
    observer.listener = true;
    observer.listenFor = {RegisterWindowMessageW(L"UWM_ZUNABOARD")};
    return observer;
}

bool HasBoardState(const std::vector<orvextest::Received>& v, LPARAM state) {
    const UINT board = RegisterWindowMessageW(L"UWM_ZUNABOARD");
    return std::find(v.begin(), v.end(), orvextest::Received{board, 0, state}) != v.end();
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
        ASSERT_TRUE(run_.Start()) << orvextest::Utf8(run_.error());
        ASSERT_TRUE(observer_.WaitMessage([](auto& v) { return HasBoardState(v, 1); }, 15s))
            << "the driver broadcasts the connected frame";
    }
    // The Exit command, as the tray menu gives it; returns how long the driver took to end.
    // (The soft-key part of that is bounded by 2.2 s; the window's own end under Wine's x11
    // driver takes seconds more, so these tests allow 10 s. The tight bounds are checked on
    // the driver object in-process, in softkey_monitor_test.cpp.)
    std::chrono::milliseconds Exit() {
        EXPECT_NE(run_.window, nullptr);
        auto begin = std::chrono::steady_clock::now();
        DWORD code = run_.Exit(10s);
        EXPECT_NE(code, static_cast<DWORD>(-1)) << "the driver ended";
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    orvextest::StandinLog KeyStripLog() const { return orvextest::StandinLog(folder_ / L"KeyStrip.log"); }
    orvextest::StandinLog EngineLog() const { return orvextest::StandinLog(folder_ / L"Orvex.log"); }

    orvextest::DriverInFolder run_;
    orvextest::DriverFolder& folder_ = run_.folder;
    std::unique_ptr<keystrip::Channel> channel_;
    orvextest::ShellFake observer_{ObserverOptions()};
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
    ASSERT_TRUE(observer_.WaitInput([](auto& v) { return v.size() >= 8; }, 5s));
    std::vector<orvextest::InputEvent> in = observer_.Inputs();
    const struct {
        DWORD vk;
        bool up;
    } expected[] = {{VK_CONTROL, false}, {'N', false}, {VK_CONTROL, true}, {'N', true}};
    ASSERT_GE(in.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE("event " + std::to_string(i) + ": " + orvextest::Utf8(orvextest::Describe(in[i])));
        EXPECT_TRUE(in[i].keyboard);
        EXPECT_EQ(in[i].vk, expected[i % 4].vk);
        EXPECT_EQ(in[i].up, expected[i % 4].up);
        EXPECT_TRUE(in[i].injected);
    }
    EXPECT_TRUE(EngineLog().Has("SetDeviceState 159")) << "the engine is told of the board";
    Exit();
    EXPECT_TRUE(KeyStripLog().Has("close"));
}

// Exit while the key reader is stuck in a read: the stuck reader is ended, not waited for, and the
// driver ends. A reader stuck inside the library's own lock also keeps the library from being
// unloaded (its unload takes that lock and would never return).
struct StuckRead {
    const char* name;
    keystrip::Item read;     // the read that does not return
    const char* libraryLog;  // the simulator's line as that read begins
    bool holdsTheLock;       // the read holds the library's lock
};

class SoftKeyDriverStuckRead : public SoftKeyDriver, public ::testing::WithParamInterface<StuckRead> {};

TEST_P(SoftKeyDriverStuckRead, ExitDoesNotWaitForTheRead) {
    const StuckRead& row = GetParam();
    StartConnected();
    Steer([&row](keystrip::Channel& c, keystrip::Shared*) { c.Push(row.read); });
    ASSERT_TRUE(KeyStripLog().WaitFor(row.libraryLog, 0, 5s)) << "the reader never reached the stuck read";
    EXPECT_LT(Exit().count(), 10000) << "the stuck read does not hold the exit up";
    EXPECT_FALSE(driver_.Running()) << "the driver ended";
    const orvextest::StandinLog log = KeyStripLog();
    EXPECT_FALSE(log.Has("read unblock")) << "the stuck reader was ended, not waited for";
    if (row.holdsTheLock) {
        EXPECT_FALSE(log.Has("detach device")) << "the library was not unloaded";
    }
}

INSTANTIATE_TEST_SUITE_P(SoftKeyDriver, SoftKeyDriverStuckRead,
                         ::testing::Values(StuckRead{"BlockedRead", {keystrip::kBlockRead, 20000, 0}, "read block 20000", false},
                                           StuckRead{"ReadHoldingTheLibrarysLock", {keystrip::kBlockReadLocked, 60000, 0},
                                                     "read lockblock 60000", true}),
                         [](const ::testing::TestParamInfo<StuckRead>& info) { return std::string(info.param.name); });

TEST_F(SoftKeyDriver, UnpluggedFrameIsReportedLost) {
    StartConnected();
    Steer([](keystrip::Channel&, keystrip::Shared* s) { s->plugged = 0; });
    ASSERT_TRUE(observer_.WaitMessage([](auto& v) { return HasBoardState(v, 2); }, 8s));
    std::string engine;
    orvextest::WaitUntil([&] {  // the broadcast goes out first
        engine = EngineLog().Text();
        return engine.rfind("SetDeviceState 0") != std::string::npos;
    }, 5s);
    size_t on = engine.rfind("SetDeviceState 159");
    size_t off = engine.rfind("SetDeviceState 0");
    ASSERT_NE(off, std::string::npos);
    EXPECT_GT(off, on) << "the device state follows the frame";
    Exit();
}

}  // namespace
