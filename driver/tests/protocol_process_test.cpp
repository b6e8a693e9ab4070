// The message protocol under pressure, through the driver's process boundary only. This test
// program plays the peers and the shell: it posts and sends the board-state messages while its
// tray window is slow to answer, and it plays a seeded stream of every kind of message the
// notify window can receive. The driver runs from a temporary program folder with the Orvex.dll
// stand-in beside it and no tool, so a menu command can neither start a program nor write
// anywhere but that folder.
#include <gtest/gtest.h>
#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/text.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "res/resource.h"
#include "names.h"
#include <shellapi.h>
#include <algorithm>
#include <climits>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

using namespace orvextest;

namespace {

constexpr UINT kTrayCallback = WM_USER + 200;
constexpr UINT kTrayIconId = 149;
constexpr UINT kIconOffline = 149;
constexpr UINT kIconOnline = 155;
// Exit: the soft-key service stops within 2.2 s (monitor 2000 ms, key reader 200 ms); the rest
// is the icon's removal at the shell and the process's own end.
constexpr auto kExitBound = 5s;

const UINT kWhiteboardMessage = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
const UINT kStudioMessage = RegisterWindowMessageW(L"ZUNAStudio_IO_COMMAND");
const UINT kBoardMessage = RegisterWindowMessageW(L"UWM_ZUNABOARD");
const UINT kExitRequestMessage = RegisterWindowMessageW(ORVEX_EXIT_REQUEST_MESSAGE);

const wchar_t kLanguageFile[] =
    L"[Language]\r\nLanguageCount=2\r\nLanguageSelect=0\r\nLanguage_0=en\r\nLanguage_1=de\r\n"
    L"[Language_0]\r\nszTip=Board tip\r\nsLanguage_0=English\r\nsLanguage_1=Deutsch\r\n"
    L"[Language_1]\r\nszTip=Tafel\r\nsLanguage_0=Englisch\r\nsLanguage_1=Deutsch\r\n";

std::vector<TrayCall> CallsOf(const std::vector<TrayCall>& all, HWND hWnd) {
    std::vector<TrayCall> mine;
    for (const TrayCall& c : all)
        if (c.hWnd == hWnd) mine.push_back(c);
    return mine;
}
std::vector<TrayCall> CallsOf(ShellFake& tray, HWND hWnd) { return CallsOf(tray.Calls(), hWnd); }

size_t CountKind(const std::vector<TrayCall>& calls, int kind) {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [kind](const TrayCall& c) { return c.kind == kind; }));
}

// Waits until no tray call has arrived for `quiet` (that time is what quiet means; each call
// ends the wait for it at once); false when calls still come after `limit`.
bool WaitQuiet(ShellFake& tray, std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const size_t seen = tray.Calls().size();
        if (!tray.WaitFor([seen](const std::vector<TrayCall>& c) { return c.size() != seen; }, quiet)) return true;
    }
    return false;
}

// The driver from a program folder of its own, with the touch engine stand-in (so About and
// the tool commands go to PanelTool.exe, which is not there) and, when asked, the frame
// simulator, unplugged: its monitor then shows the idle picture every 4.5 s.
class RunningDriver {
public:
    void Start(ShellFake& tray, bool withFrame) {
        ASSERT_TRUE(tray.ok());
        ASSERT_TRUE(run_.Prepare({L"Orvex.dll", withFrame, kLanguageFile})) << Utf8(run_.error());
        online_ = ProgramIconBits(folder_.exe(), kIconOnline);
        offline_ = ProgramIconBits(folder_.exe(), kIconOffline);
        ASSERT_FALSE(online_.empty());
        ASSERT_NE(online_, offline_);
        ASSERT_TRUE(run_.Start() && run_.WaitForIcon(tray)) << Utf8(run_.error());
    }

    HWND hWnd() const { return hWnd_; }
    Process& process() { return process_; }

    // The picture a call shows: kIconOnline, kIconOffline, or 0 for none of them.
    UINT PictureOf(const TrayCall& c) const {
        if (!c.hasIcon) return 0;
        if (c.iconBits == online_) return kIconOnline;
        if (c.iconBits == offline_) return kIconOffline;
        return 0;
    }
    // The picture of the driver's last call that carried one, or 0.
    UINT LastPicture(ShellFake& tray) const {
        std::vector<TrayCall> calls = CallsOf(tray, hWnd_);
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->uFlags & NIF_ICON) return PictureOf(*it);
        return 0;
    }

    // The Exit command, as the menu gives it (or as `message` asks for it): the driver must end
    // within the bound, and its last word to the shell is the removal of its icon.
    void ExitWithinBound(ShellFake& tray, UINT message = WM_COMMAND, WPARAM wParam = ID_TRAY_EXIT) {
        auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(PostMessageW(hWnd_, message, wParam, 0));
        EXPECT_EQ(process_.WaitExit(kExitBound), 0u) << "Exit did not end the driver within 5 s";
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
        std::cout << "[ exit     ] the driver ended " << took.count() << " ms after Exit" << std::endl;
        std::vector<TrayCall> calls = CallsOf(tray, hWnd_);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().kind, TrayCall::Delete) << "the icon was not removed last";
        EXPECT_EQ(calls.back().uID, kTrayIconId);
    }

private:
    DriverInFolder run_;
    DriverFolder& folder_ = run_.folder;
    Process& process_ = run_.process;
    HWND& hWnd_ = run_.window;
    std::vector<BYTE> online_, offline_;
};

// ---- the installers' exit request ------------------------------------------------------------

// The one message of its own the elevated driver lets through its filter from unelevated senders:
// in its one form it is the Exit command, in any other it does nothing.
TEST(ExitRequest, EndsTheDriverAsExitDoesAndOnlyInItsOneForm) {
    ShellFake tray;
    RunningDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.Start(tray, false));
    const HWND hWnd = driver.hWnd();
    const std::pair<WPARAM, LPARAM> others[] = {{1, 0}, {0, ID_TRAY_EXIT}, {ID_TRAY_EXIT, 0}};
    for (const auto& [w, l] : others) {
        SCOPED_TRACE("exit request (" + std::to_string(w) + ", " + std::to_string(l) + ")");
        // A board state posted after it is handled after it: its call must be the only new one.
        const size_t before = CallsOf(tray, hWnd).size();
        ASSERT_TRUE(PostMessageW(hWnd, kExitRequestMessage, w, l));
        ASSERT_TRUE(PostMessageW(hWnd, kWhiteboardMessage, 1006, 0));
        EXPECT_TRUE(tray.WaitFor([&](const std::vector<TrayCall>& all) { return CallsOf(all, hWnd).size() > before; }, 2s));
        EXPECT_EQ(CallsOf(tray, hWnd).size(), before + 1);
        ASSERT_TRUE(driver.process().Running());
    }
    driver.ExitWithinBound(tray, kExitRequestMessage, 0);
}

// ---- a peer's pairs while the shell is slow ------------------------------------------------

struct PairRow {
    const char* name;
    UINT postMessage;
    WPARAM postW;
    LPARAM postL;
    UINT sendMessage;
    WPARAM sendW;
    LPARAM sendL;
};

// A peer posts a board state (or a menu command that updates the tip) and at once sends one.
// The driver handles the sent message while it still waits for the shell's answer to the tray
// call of the posted one (or the other way round); either way it must go on answering.
TEST(BoardStatePairs, PostedThenSentWhileTheShellIsSlowNeverHangTheDriver) {
    ShellFake tray;
    RunningDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.Start(tray, true));
    const HWND hWnd = driver.hWnd();
    // Each tray call now waits a quarter of a second for the shell: the window in which a sent
    // message reaches the driver in the middle of an icon update.
    tray.SetReplyDelay(250ms);

    const PairRow rows[] = {
        {"whiteboard: post (1006, 1), send (1006, 0)", kWhiteboardMessage, 1006, 1, kWhiteboardMessage, 1006, 0},
        {"studio: post (1010, 1), send (1010, 0)", kStudioMessage, 1010, 1, kStudioMessage, 1010, 0},
        {"post WM_COMMAND 20602, send whiteboard (1006, 0)", WM_COMMAND, 20602, 0, kWhiteboardMessage, 1006, 0},
        {"post WM_COMMAND 20601, send whiteboard (1006, 2)", WM_COMMAND, 20601, 0, kWhiteboardMessage, 1006, 2},
    };
    const int kRounds = 4;
    int pair = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const PairRow& r : rows) {
            ++pair;
            ASSERT_TRUE(PostMessageW(hWnd, r.postMessage, r.postW, r.postL));
            DWORD_PTR result = 0;
            BOOL sent = SendMessageTimeoutW(hWnd, r.sendMessage, r.sendW, r.sendL, SMTO_NORMAL, 5000, &result);
            ASSERT_TRUE(AnswersWithin(hWnd, 1s))
                << "pair " << pair << " (" << r.name << "): the driver no longer answers WM_NULL within a second";
            EXPECT_TRUE(sent) << "pair " << pair << " (" << r.name << "): the sent message was not answered";
            EXPECT_EQ(result, 1u) << "pair " << pair << " (" << r.name << "): the state message reports its tray update";
        }
    }

    // The last state set is the one the shell shows: a posted idle state is handled after every
    // earlier post, and the unplugged frame's monitor only ever shows the idle picture.
    ASSERT_TRUE(PostMessageW(hWnd, kWhiteboardMessage, 1006, 0));
    ASSERT_TRUE(WaitQuiet(tray, 1s, 20s)) << "the driver keeps calling the shell";
    EXPECT_EQ(driver.LastPicture(tray), kIconOffline);
    std::vector<TrayCall> calls = CallsOf(tray, hWnd);
    auto lastTip = std::find_if(calls.rbegin(), calls.rend(), [](const TrayCall& c) { return (c.uFlags & NIF_TIP) != 0; });
    ASSERT_NE(lastTip, calls.rend());
    EXPECT_EQ(lastTip->tip, L"Board tip");
    EXPECT_EQ(CountKind(calls, TrayCall::Add), 1u);
    EXPECT_EQ(CountKind(calls, TrayCall::Delete), 0u);

    driver.ExitWithinBound(tray);
}

// ---- a seeded stream of everything the notify window can receive ---------------------------

struct StreamMessage {
    enum Target { Driver, Broadcast } target = Driver;
    bool send = false;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::vector<BYTE> copyData;  // WM_COPYDATA: the payload
    ULONG_PTR copyKind = 0;      // WM_COPYDATA: its dwData

    std::string Describe() const {
        std::ostringstream s;
        s << (send ? "send " : "post ");
        if (message == kWhiteboardMessage) s << "\"Zuna-Lumaspan Whiteboard Command\"";
        else if (message == kStudioMessage) s << "\"ZUNAStudio_IO_COMMAND\"";
        else if (message == kBoardMessage) s << "\"UWM_ZUNABOARD\"";
        else if (message == kExitRequestMessage) s << "\"OrvexDriver_ExitRequest\"";
        else if (message == WM_COMMAND) s << "WM_COMMAND";
        else if (message == WM_COPYDATA) s << "WM_COPYDATA (dwData " << copyKind << ", " << copyData.size() << " bytes)";
        else if (message == kTrayCallback) s << "tray callback";
        else s << "message " << message;
        s << " (" << static_cast<unsigned long long>(wParam) << ", " << static_cast<long long>(lParam) << ")"
          << (target == Broadcast ? " to all top-level windows" : " to the notify window");
        return s.str();
    }
};

// The mix of the stream. Codes are valid, at a boundary, or random; menu commands come from
// every range but never Exit, and the installers' exit request never in its one (exiting) form;
// tray callbacks never carry a code that opens the menu.
class StreamGenerator {
public:
    explicit StreamGenerator(uint32_t seed) : rng_(seed) {}

    StreamMessage Next() {
        StreamMessage m;
        int kind = Pick(100);
        if (kind < 45) {
            Registered(m);
        } else if (kind < 70) {
            Command(m);
        } else if (kind < 80) {
            CopyData(m);
        } else {
            TrayCallback(m);
        }
        return m;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    unsigned long long Random64() { return (static_cast<unsigned long long>(rng_()) << 32) | rng_(); }
    template <class T> T OneOf(std::initializer_list<T> values) { return *(values.begin() + Pick(static_cast<int>(values.size()))); }

    void Registered(StreamMessage& m) {
        const UINT messages[] = {kWhiteboardMessage, kStudioMessage, kBoardMessage, kExitRequestMessage};
        m.message = messages[Pick(4)];
        m.target = Pick(10) < 3 ? StreamMessage::Broadcast : StreamMessage::Driver;
        m.send = Pick(2) == 0;
        int form = Pick(10);
        if (form < 5) {  // the codes the protocol knows
            if (m.message == kWhiteboardMessage) m.wParam = OneOf<WPARAM>({1005, 1006, 1006});
            else if (m.message == kStudioMessage) m.wParam = 1010;
            else m.wParam = 0;
        } else if (form < 8) {
            m.wParam = OneOf<WPARAM>({0, 1, 1004, 1005, 1007, 1009, 1011, 0xFFFF, 0x103EE, 0x7FFFFFFF, 0x80000000,
                                      0xFFFFFFFF, 1006 + (WPARAM(1) << 32), static_cast<WPARAM>(-1)});
        } else {
            m.wParam = static_cast<WPARAM>(Random64());
        }
        form = Pick(10);
        if (form < 5) {
            m.lParam = OneOf<LPARAM>({0, 1, 2});
        } else if (form < 8) {
            m.lParam = OneOf<LPARAM>({-1, 3, 0x7FFFFFFF, static_cast<LPARAM>(0x80000000), 1 + (LPARAM(1) << 32),
                                      LLONG_MIN, LLONG_MAX});
        } else {
            m.lParam = static_cast<LPARAM>(Random64());
        }
        if (m.message == kExitRequestMessage && m.wParam == 0 && m.lParam == 0) m.lParam = 1;
    }

    void Command(StreamMessage& m) {
        struct Range {
            UINT first, last;
        };
        // Every single item but Exit, then each range of the menu.
        const Range ranges[] = {
            {ID_TRAY_BANNER, ID_TRAY_ABOUT},
            {ID_TRAY_TOUCHPEN, ID_TRAY_LANGUAGE_FIRST - 1},
            {ID_TRAY_LANGUAGE_FIRST, ID_TRAY_LANGUAGE_LAST},
            {ID_TRAY_CALIBRATION_FIRST, ID_TRAY_CALIBRATION_LAST},
            {ID_TRAY_BACKGROUND_FIRST, ID_TRAY_BACKGROUND_LAST},
            {ID_TRAY_DRIVERTYPE_FIRST, ID_TRAY_DRIVERTYPE_LAST},
            {ID_TRAY_POINTMODE_FIRST, ID_TRAY_POINTMODE_LAST},
            {ID_TRAY_SETTING_FIRST, ID_TRAY_SETTING_LAST},
        };
        const Range& r = ranges[Pick(static_cast<int>(std::size(ranges)))];
        int form = Pick(4);
        UINT id = form == 0 ? r.first : form == 1 ? r.last : form == 2 ? std::min(r.first + 1, r.last)
                                                              : r.first + static_cast<UINT>(Pick(static_cast<int>(r.last - r.first + 1)));
        m.message = WM_COMMAND;
        m.wParam = id;  // a menu command: notification code 0
        m.lParam = 0;
        m.send = Pick(2) == 0;
    }

    void CopyData(StreamMessage& m) {
        m.message = WM_COPYDATA;
        m.send = true;  // the system carries WM_COPYDATA only when it is sent
        m.wParam = Pick(2) ? 0 : static_cast<WPARAM>(rng_());
        m.copyKind = OneOf<ULONG_PTR>({0, 1, 2, 3, 0xFFFFFFFF, static_cast<ULONG_PTR>(Random64())});
        size_t size = OneOf<size_t>({0, 1, 7, 960, 961, 2048, 9000});
        if (Pick(3) == 0) size = static_cast<size_t>(Pick(4096));
        m.copyData.resize(size);
        for (BYTE& b : m.copyData) b = static_cast<BYTE>(rng_());
    }

    void TrayCallback(StreamMessage& m) {
        m.message = kTrayCallback;
        m.send = Pick(2) == 0;
        const bool ourIcon = Pick(5) != 0;
        m.wParam = ourIcon ? kTrayIconId : OneOf<WPARAM>({0, 148, 150, 155, static_cast<WPARAM>(rng_())});
        for (;;) {
            int form = Pick(10);
            if (form < 7) {
                m.lParam = OneOf<LPARAM>({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK,
                                          WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_CONTEXTMENU,
                                          WM_USER /* NIN_SELECT */, WM_USER + 1 /* NIN_KEYSELECT */,
                                          WM_USER + 2 /* NIN_BALLOONSHOW */, 0, WM_LBUTTONUP, WM_RBUTTONUP,
                                          MAKELPARAM(WM_LBUTTONUP, kTrayIconId)});
            } else {
                m.lParam = static_cast<LPARAM>(Random64());
            }
            // The two releases open the menu on our icon: those are for the menu's own tests.
            const UINT code = static_cast<UINT>(m.lParam);
            if (!(static_cast<UINT>(m.wParam) == kTrayIconId && (code == WM_LBUTTONUP || code == WM_RBUTTONUP))) break;
        }
    }

    std::mt19937 rng_;
};

// Delivers one message; false when a message sent to the notify window was not answered.
bool Deliver(HWND hWnd, const StreamMessage& m) {
    HWND target = m.target == StreamMessage::Broadcast ? HWND_BROADCAST : hWnd;
    if (!m.send) {
        PostMessageW(target, m.message, m.wParam, m.lParam);  // a full queue refusing a post is no fault of the driver
        return true;
    }
    DWORD_PTR result = 0;
    LPARAM lParam = m.lParam;
    COPYDATASTRUCT cds = {};
    if (m.message == WM_COPYDATA) {
        cds.dwData = m.copyKind;
        cds.cbData = static_cast<DWORD>(m.copyData.size());
        cds.lpData = m.copyData.empty() ? nullptr : const_cast<BYTE*>(m.copyData.data());
        lParam = reinterpret_cast<LPARAM>(&cds);
    }
    if (target == HWND_BROADCAST) {
        // Its result says nothing about one window; the liveness checks cover the driver.
        SendMessageTimeoutW(target, m.message, m.wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result);
        return true;
    }
    return SendMessageTimeoutW(target, m.message, m.wParam, lParam, SMTO_NORMAL, 2000, &result) != 0;
}

TEST(MessageStream, ASeededStreamLeavesTheDriverAnsweringWithItsIconAndExiting) {
    const uint32_t seed = SeedFromEnvironment("ORVEX_STREAM_SEED");
    const size_t count = CountFromEnvironment("ORVEX_STREAM_COUNT", 3000);
    std::cout << "[ stream   ] " << count << " messages, seed " << seed << " (ORVEX_STREAM_SEED=" << seed
              << " repeats this stream)" << std::endl;
    SCOPED_TRACE("stream seed " + std::to_string(seed) + ": run again with ORVEX_STREAM_SEED=" + std::to_string(seed));

    ShellFake tray;
    RunningDriver driver;
    ASSERT_NO_FATAL_FAILURE(driver.Start(tray, false));
    const HWND hWnd = driver.hWnd();
    // A shell that takes a little while to answer, so sent messages meet icon updates.
    tray.SetReplyDelay(2ms);

    StreamGenerator stream(seed);
    size_t posted = 0, sent = 0, broadcast = 0;
    auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < count; ++i) {
        StreamMessage m = stream.Next();
        (m.send ? sent : posted) += 1;
        broadcast += m.target == StreamMessage::Broadcast;
        ASSERT_TRUE(Deliver(hWnd, m)) << "message " << i << ": " << m.Describe() << " was not answered within 2 s";
        if (i % 50 == 49) {
            ASSERT_TRUE(AnswersWithin(hWnd, 1s)) << "after message " << i << " (" << m.Describe()
                                                 << ") the driver no longer answers within a second";
        }
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    std::cout << "[ stream   ] " << posted << " posted, " << sent << " sent, " << broadcast << " by broadcast, in "
              << took.count() << " ms" << std::endl;

    // Every post handled: the last one is an active state, and the shell goes quiet after it.
    ASSERT_TRUE(PostMessageW(hWnd, kWhiteboardMessage, 1006, 2));
    ASSERT_TRUE(WaitQuiet(tray, 1s, 30s)) << "the driver keeps calling the shell";
    EXPECT_EQ(driver.LastPicture(tray), kIconOnline) << "the last posted state is not the one shown";

    // Alive, answering, still the one icon it added.
    ASSERT_TRUE(driver.process().Running());
    ASSERT_TRUE(AnswersWithin(hWnd, 1s));
    EXPECT_TRUE(IsWindow(hWnd));
    EXPECT_NE(GetPropW(hWnd, kInstanceProp), nullptr);
    std::vector<TrayCall> calls = CallsOf(tray, hWnd);
    EXPECT_EQ(CountKind(calls, TrayCall::Add), 1u);
    EXPECT_EQ(CountKind(calls, TrayCall::Delete), 0u);

    // A state message still does what it says, and an unknown code still does nothing.
    struct StateRow {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        UINT picture;  // 0: ignored
    };
    const StateRow rows[] = {
        {kStudioMessage, 1010, 0, kIconOffline},
        {kWhiteboardMessage, 1006, 1, kIconOnline},
        {kWhiteboardMessage, 1006, 3, 0},
        {kWhiteboardMessage, 1006, 0, kIconOffline},
        {kStudioMessage, 1010, 2, 0},
    };
    for (const StateRow& r : rows) {
        SCOPED_TRACE("state message (" + std::to_string(r.wParam) + ", " + std::to_string(r.lParam) + ")");
        const size_t before = CallsOf(tray, hWnd).size();
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(hWnd, r.message, r.wParam, r.lParam, SMTO_NORMAL, 1000, &result));
        EXPECT_EQ(result, r.picture ? 1u : 0u);
        if (r.picture) {
            EXPECT_TRUE(tray.WaitFor([&](const std::vector<TrayCall>& all) { return CallsOf(all, hWnd).size() > before; }, 2s));
            EXPECT_EQ(driver.LastPicture(tray), r.picture);
        } else {
            // A board state posted now (the picture already shown) is handled after anything
            // the ignored one caused, sent or posted: its call must be the only new one.
            const UINT shown = driver.LastPicture(tray);
            ASSERT_TRUE(PostMessageW(hWnd, kWhiteboardMessage, 1006, shown == kIconOnline ? 1 : 0));
            EXPECT_TRUE(tray.WaitFor([&](const std::vector<TrayCall>& all) { return CallsOf(all, hWnd).size() > before; }, 2s));
            EXPECT_EQ(CallsOf(tray, hWnd).size(), before + 1) << "an ignored code reached the shell";
            EXPECT_EQ(driver.LastPicture(tray), shown);
        }
    }

    driver.ExitWithinBound(tray);
}

}  // namespace
