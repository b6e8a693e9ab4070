// The installation folder as a whole, run as users run it: OrvexDriver.exe with the stand-ins of
// the frame (KeyStrip.dll steered by KeyStripCtl.exe), the touch engine (Orvex.dll), the tools
// (PanelTool.exe, BoardApp.exe) and a protocol peer (OrvexPeer.exe) beside it. The test plays
// the shell: it owns the tray window the driver talks to, sees the input it injects through
// low-level hooks, clicks the icon and types into the menu. Nothing reaches inside the driver.
#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "testkit/standin_log.h"
#include "testkit/text.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <algorithm>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using orvextest::Process;
using orvextest::WaitUntil;
using orvextest::InputEvent;
using orvextest::TrayCall;

namespace {

constexpr int kIconOffline = 149;
constexpr int kIconOnline = 155;


// Base names of the programs running from a folder (the driver, its tools, the stand-ins).
std::vector<std::wstring> ProgramsRunningFrom(const std::wstring& folder) {
    std::vector<std::wstring> names;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return names;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        if (!h) continue;
        wchar_t path[MAX_PATH * 2] = {};
        DWORD n = MAX_PATH * 2;
        DWORD code = 0;
        bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
        if (alive && QueryFullProcessImageNameW(h, 0, path, &n) && n > folder.size() &&
            CompareStringOrdinal(path, static_cast<int>(folder.size()), folder.c_str(), static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL &&
            path[folder.size()] == L'\\')
            names.push_back(path + folder.size() + 1);
        CloseHandle(h);
    }
    CloseHandle(snap);
    std::sort(names.begin(), names.end());
    return names;
}

// Running processes with a module of this path loaded (the path as the folder spells it).
std::vector<DWORD> ProcessesWithModule(const std::wstring& path) {
    std::vector<DWORD> found;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32FirstW(snap, &pe); more; more = Process32NextW(snap, &pe)) {
        HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pe.th32ProcessID);
        if (modules == INVALID_HANDLE_VALUE) continue;
        MODULEENTRY32W me = {};
        me.dwSize = sizeof me;
        for (BOOL m = Module32FirstW(modules, &me); m; m = Module32NextW(modules, &me))
            if (CompareStringOrdinal(me.szExePath, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL) {
                found.push_back(pe.th32ProcessID);
                break;
            }
        CloseHandle(modules);
    }
    CloseHandle(snap);
    return found;
}

// The installation folder plus the stand-ins, as the kit's fixture makes it ready.
orvextest::DriverOptions Installation() {
    orvextest::DriverOptions options(L"Orvex.dll", true);  // the touch engine and the frame
    options.wholeInstallation = true;
    options.standins = {L"KeyStripCtl.exe", L"PanelTool.exe", L"BoardApp.exe", L"OrvexPeer.exe"};
    return options;
}

// What the test reads and runs in that folder: the stand-ins' logs, the language file, the tools.
class SuiteFolder {
public:
    explicit SuiteFolder(const orvextest::DriverFolder& folder) : folder_(folder) {}
    const std::wstring& path() const { return folder_.path(); }
    std::wstring file(const std::wstring& name) const { return path() + L"\\" + name; }

    // What a stand-in recorded (KeyStrip.log, Orvex.log, OrvexPeer.log, ...).
    orvextest::StandinLog Log(const std::wstring& name) const { return orvextest::StandinLog(file(name)); }

    // A text of the shipped language file, as the driver reads it.
    std::wstring LanguageText(const std::wstring& section, const std::wstring& key) const {
        wchar_t buf[512] = {};
        GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buf, 512,
                                 file(L"OrvexDriver_language.ini").c_str());
        return buf;
    }
    int LanguageSelect() const {
        return GetPrivateProfileIntW(L"Language", L"LanguageSelect", -1, file(L"OrvexDriver_language.ini").c_str());
    }

    // Runs a stand-in tool to its end (KeyStripCtl.exe, OrvexPeer.exe post ...).
    DWORD Run(const std::wstring& exe, const std::wstring& args) const {
        Process p;
        if (!p.Start(file(exe), path(), args)) return static_cast<DWORD>(-2);
        return p.WaitExit(15s);
    }

private:
    const orvextest::DriverFolder& folder_;
};

class Suite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(run_.Prepare(Installation()))
            << "the build's dist and standins folders must be built: " << orvextest::Utf8(run_.error());
        orvextest::ShellFake::Options shell;
        shell.hooks = true;  // the input the driver injects, too
        shell_ = std::make_unique<orvextest::ShellFake>(shell);
        ASSERT_TRUE(shell_->ok()) << "tray window or hooks";
        // A peer titled "OrvexDriver_IR" records every broadcast and the exit notice.
        ASSERT_TRUE(peer_.Start(folder_.file(L"OrvexPeer.exe"), folder_.path(), L"listen"))
            << "the peer stand-in did not start from the folder";
        ASSERT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("ready OrvexDriver_IR"));
        ASSERT_EQ(folder_.Run(L"KeyStripCtl.exe", L"reset"), 0u);
    }

    void TearDown() override {
        if (driver_.Running()) driver_.Kill();
        if (HWND peer = FindWindowW(nullptr, L"OrvexDriver_IR")) PostMessageW(peer, WM_CLOSE, 0, 0);
        EXPECT_NE(peer_.WaitExit(10s), static_cast<DWORD>(-1)) << "the peer did not end";
        shell_.reset();
        // Nothing started from the folder outlives the test (a tool, a second instance).
        std::vector<std::wstring> left;
        EXPECT_TRUE(WaitUntil([&] { return (left = ProgramsRunningFrom(folder_.path())).empty(); }, 5s))
            << "still running: " << orvextest::Utf8(left.front());
    }

    // Starts the driver and waits for its tray icon.
    void StartDriver() {
        ASSERT_TRUE(run_.Start(folder_.path()) && run_.WaitForIcon(*shell_)) << orvextest::Utf8(run_.error());
        ASSERT_TRUE(icons_.Load(folder_.file(L"OrvexDriver.exe"), AddCall().iconWidth, AddCall().iconHeight,
                                {kIconOffline, kIconOnline}));
    }

    TrayCall AddCall() const {
        for (const TrayCall& c : shell_->Calls())
            if (c.kind == TrayCall::Add) return c;
        return {};
    }
    int IconOf(const TrayCall& c) const { return icons_.Find(c.iconBits); }
    // Waits for a tray call after the first `from` showing this icon.
    bool WaitIcon(size_t from, int icon, DWORD ms = 3000) const {
        return shell_->WaitFor([&](const std::vector<TrayCall>& calls) {
            for (size_t i = from; i < calls.size(); ++i)
                if ((calls[i].uFlags & NIF_ICON) && IconOf(calls[i]) == icon) return true;
            return false;
        }, std::chrono::milliseconds(ms));
    }
    void PlugFrame() {
        size_t peerFrom = folder_.Log(L"OrvexPeer.log").Size();
        ASSERT_EQ(folder_.Run(L"KeyStripCtl.exe", L"plug"), 0u);
        ASSERT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("msg UWM_ZUNABOARD 0 1", peerFrom)) << "no connected broadcast";
    }
    DWORD Post(const std::wstring& args) { return folder_.Run(L"OrvexPeer.exe", L"post " + args); }
    // Queues one more report (no key down, of a group no key uses) and waits for its read: the
    // driver acts on each read before it makes the next, so what the earlier reports caused has
    // been injected then. A key of our own typed after that reaches the hooks after it, so once
    // the hooks have seen ours, they have seen everything the driver injected.
    void WaitUntilTheDriverActedOnEveryReport() {
        const size_t frameFrom = folder_.Log(L"KeyStrip.log").Size();
        ASSERT_EQ(folder_.Run(L"KeyStripCtl.exe", L"key 9 0"), 0u);
        ASSERT_TRUE(folder_.Log(L"KeyStrip.log").WaitFor(" read 1 9 0", frameFrom)) << "the driver stopped reading the frame";
        const size_t inputFrom = shell_->InputCount();
        ASSERT_TRUE(orvextest::TypeKeys({L"f24"}, 0));
        ASSERT_TRUE(shell_->WaitInput([inputFrom](const std::vector<InputEvent>& all) {
            for (size_t i = inputFrom; i < all.size(); ++i)
                if (all[i].own && all[i].vk == VK_F24 && all[i].up) return true;
            return false;
        }, 5s)) << "the hooks never saw our own key";
    }
    // Posts the idle board state to the driver and waits for its tray call: everything posted
    // to the driver's window before it has been handled then.
    bool PostedMessagesHandled() {
        const size_t trayFrom = shell_->TrayCount();
        if (Post(L"whiteboard 1006 0") != 0u) return false;
        return shell_->WaitFor([trayFrom](const std::vector<TrayCall>& c) {
            for (size_t i = trayFrom; i < c.size(); ++i)
                if (c[i].kind == TrayCall::Modify) return true;
            return false;
        }, 10s);
    }

    // Opens the menu as a click on the icon does; true once it is on screen.
    bool OpenMenu() {
        if (!shell_->ClickIcon(WM_RBUTTONUP)) return false;
        return WaitUntil([&] { return !orvextest::WindowsOf(driver_.pid(), L"#32768").empty() &&
                                      IsWindowVisible(orvextest::WindowsOf(driver_.pid(), L"#32768").front()); },
                         5s);
    }
    bool MenuOpen() const {
        for (HWND m : orvextest::WindowsOf(driver_.pid(), L"#32768"))
            if (IsWindowVisible(m)) return true;
        return false;
    }
    std::vector<InputEvent> InjectedByDriver(size_t from) const {
        std::vector<InputEvent> out;
        std::vector<InputEvent> all = shell_->Inputs();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].injected && !all[i].own) out.push_back(all[i]);
        return out;
    }

    orvextest::DriverInFolder run_;
    SuiteFolder folder_{run_.folder};
    std::unique_ptr<orvextest::ShellFake> shell_;
    orvextest::IconCatalog icons_;
    Process peer_;
    Process& driver_ = run_.process;
};

std::string Describe(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) s += (s.empty() ? "" : ", ") + orvextest::Utf8(orvextest::Describe(e));
    return s;
}

// ------------------------------------------------------------------------------------------

TEST_F(Suite, StartShowsTheIconWithTheLanguageTipBindsTheEngineAndReportsNoFrame) {
    size_t peerFrom = folder_.Log(L"OrvexPeer.log").Size();
    StartDriver();
    TrayCall add = AddCall();
    std::wstring lang = L"Language_" + std::to_wstring(folder_.LanguageSelect());
    EXPECT_EQ(add.tip, folder_.LanguageText(lang, L"szTip"));
    EXPECT_NE(IconOf(add), 0) << "the icon is none of the driver's tray pictures";
    EXPECT_TRUE(folder_.Log(L"Orvex.log").WaitFor("load ")) << "Orvex.dll was not loaded";
    // No frame: the loss is reported after the third failed open (about 4.5 s).
    EXPECT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("msg UWM_ZUNABOARD 0 2", peerFrom, 10s));
    EXPECT_TRUE(WaitIcon(0, kIconOffline, 8000));
}

TEST_F(Suite, TheFrameConnectingAndGoingShowsInTrayBroadcastsAndEngine) {
    StartDriver();
    size_t trayFrom = shell_->TrayCount(), engineFrom = folder_.Log(L"Orvex.log").Size();
    PlugFrame();
    EXPECT_TRUE(WaitIcon(trayFrom, kIconOnline));
    EXPECT_TRUE(folder_.Log(L"Orvex.log").WaitFor("SetDeviceState 159", engineFrom));

    trayFrom = shell_->TrayCount();
    engineFrom = folder_.Log(L"Orvex.log").Size();
    size_t peerFrom = folder_.Log(L"OrvexPeer.log").Size();
    ASSERT_EQ(folder_.Run(L"KeyStripCtl.exe", L"unplug"), 0u);
    // Lost at the second failed open after a connected period: about 3 s.
    EXPECT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("msg UWM_ZUNABOARD 0 2", peerFrom, 8s));
    EXPECT_TRUE(WaitIcon(trayFrom, kIconOffline, 8000));
    EXPECT_TRUE(folder_.Log(L"Orvex.log").WaitFor("SetDeviceState 0", engineFrom));
}

struct SoftKeyCase {
    const char* name;
    int group, key, holdMs;
    std::vector<std::pair<DWORD, bool>> injected;  // (virtual key, released) in order
    const wchar_t* startedLog;                      // the tool it starts, or null
    const char* commandLine;                        // text its command line holds
};

TEST_F(Suite, SoftKeysInjectShortcutsOrStartToolsByPressLength) {
    const std::vector<SoftKeyCase> cases = {
        {"key 1 short: Ctrl+N, Ctrl released first", 1, 1, 300,
         {{VK_CONTROL, false}, {'N', false}, {VK_CONTROL, true}, {'N', true}}, nullptr, nullptr},
        {"group 2 key 1 acts as key 1", 2, 1, 300,
         {{VK_CONTROL, false}, {'N', false}, {VK_CONTROL, true}, {'N', true}}, nullptr, nullptr},
        {"key 3 long: Home instead of Page Up", 1, 3, 1400, {{VK_HOME, false}, {VK_HOME, true}}, nullptr, nullptr},
        {"key 1 long: starts the whiteboard application", 1, 1, 1400, {}, L"BoardApp.log", "BoardApp.exe"},
        {"key 15: the 16-point calibration", 1, 15, 300, {}, L"PanelTool.log", "-16cal"},
    };
    StartDriver();
    PlugFrame();
    for (const SoftKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t inputFrom = shell_->InputCount();
        size_t toolFrom = c.startedLog ? folder_.Log(c.startedLog).Size() : 0;
        // Each queued report is one read of the driver's 100 ms poll, so the press lasts
        // holdMs / 100 polls however long the tools take to start.
        std::wstring reports;
        for (int i = 0; i < c.holdMs / 100; ++i)
            reports += L"key " + std::to_wstring(c.group) + L" " + std::to_wstring(c.key) + L" ";
        ASSERT_EQ(folder_.Run(L"KeyStripCtl.exe", reports + L"release"), 0u);
        if (c.startedLog) {
            EXPECT_TRUE(folder_.Log(c.startedLog).WaitFor(std::string("cmdline "), toolFrom)) << "not started";
            std::vector<std::string> log = folder_.Log(c.startedLog).Lines();
            ASSERT_GT(log.size(), toolFrom);
            EXPECT_NE(log[toolFrom].find(c.commandLine), std::string::npos) << log[toolFrom];
        }
        ASSERT_NO_FATAL_FAILURE(WaitUntilTheDriverActedOnEveryReport());
        std::vector<InputEvent> got = InjectedByDriver(inputFrom);
        std::vector<std::pair<DWORD, bool>> seen;
        for (const InputEvent& e : got) seen.emplace_back(e.vk, e.up);
        EXPECT_EQ(seen, c.injected) << "injected: " << Describe(got);
    }
    // Every press was timed from its own start: the reader is idle again.
    EXPECT_TRUE(driver_.Running());
}

TEST_F(Suite, PeerBoardStateCommandsSetTheTrayPictureAndDeviceState) {
    struct Row {
        const wchar_t* post;
        bool plugged;  // the frame's monitor keeps the other picture, so only this command can show it
        int icon;      // the picture the command shows, 0 when it must be ignored
    };
    const std::vector<Row> rows = {
        {L"whiteboard 1006 1", false, kIconOnline},
        {L"whiteboard 1006 2", false, kIconOnline},
        {L"studio 1010 1", false, kIconOnline},
        {L"studio 1010 2", false, 0},
        {L"whiteboard 1005 1", false, 0},
        {L"whiteboard 1006 0", true, kIconOffline},
        {L"studio 1010 0", true, kIconOffline},
        {L"whiteboard 1006 3", true, 0},
    };
    StartDriver();
    for (bool plugged : {false, true}) {
        if (plugged) PlugFrame();
        else ASSERT_TRUE(WaitIcon(0, kIconOffline, 10000)) << "the monitor's first loss report";
        for (const Row& r : rows) {
            if (r.plugged != plugged) continue;
            SCOPED_TRACE(orvextest::Utf8(r.post));
            int shown = plugged ? kIconOffline : kIconOnline;  // what the monitor never shows here
            size_t trayFrom = shell_->TrayCount(), engineFrom = folder_.Log(L"Orvex.log").Size();
            ASSERT_EQ(Post(r.post + std::wstring(L" driver")), 0u) << "the peer found no driver window";
            if (r.icon) {
                EXPECT_TRUE(WaitIcon(trayFrom, r.icon));
                EXPECT_TRUE(folder_.Log(L"Orvex.log").WaitFor(
                    r.icon == kIconOnline ? "SetDeviceState 159" : "SetDeviceState 0", engineFrom, 3s));
            } else {
                // A command after it that shows the other picture: once that is shown, the
                // ignored command has been handled, and it showed nothing before it.
                const int next = shown == kIconOnline ? kIconOffline : kIconOnline;
                ASSERT_EQ(Post(next == kIconOnline ? L"whiteboard 1006 1 driver" : L"whiteboard 1006 0 driver"), 0u);
                ASSERT_TRUE(WaitIcon(trayFrom, next)) << "the command after the ignored one was not handled";
                const std::vector<TrayCall> calls = shell_->Calls();
                for (size_t i = trayFrom; i < calls.size(); ++i) {
                    if (!(calls[i].uFlags & NIF_ICON)) continue;
                    if (IconOf(calls[i]) == next) break;
                    EXPECT_NE(IconOf(calls[i]), shown) << "an ignored command changed the picture";
                }
            }
        }
    }
}

TEST_F(Suite, MenuOpensOnTheIconAndItsCommandsRun) {
    StartDriver();
    int language = folder_.LanguageSelect();
    ASSERT_GE(language, 0);
    std::string letter = std::string(" -") + static_cast<char>('a' + language);

    // A button press alone opens nothing; the release does.
    ASSERT_TRUE(shell_->ClickIcon(WM_RBUTTONDOWN));
    ASSERT_TRUE(PostedMessagesHandled()) << "the driver never handled a later post";
    EXPECT_FALSE(MenuOpen());

    // Calibration submenu, first tool: the four-point calibration of the maintenance tool.
    ASSERT_TRUE(OpenMenu());
    size_t toolFrom = folder_.Log(L"PanelTool.log").Size();
    ASSERT_TRUE(orvextest::TypeKeys({L"down", L"down", L"right", L"enter"}, 0));
    ASSERT_TRUE(folder_.Log(L"PanelTool.log").WaitFor("cmdline ", toolFrom, 5s)) << "the menu did not run the command";
    EXPECT_NE(folder_.Log(L"PanelTool.log").Lines()[toolFrom].find("-4cal" + letter), std::string::npos)
        << folder_.Log(L"PanelTool.log").Lines()[toolFrom];
    EXPECT_TRUE(WaitUntil([&] { return !MenuOpen(); }, 3s));

    // Escape closes it and runs nothing.
    ASSERT_TRUE(OpenMenu());
    toolFrom = folder_.Log(L"PanelTool.log").Size();
    ASSERT_TRUE(orvextest::TypeKeys({L"escape"}, 0));
    EXPECT_TRUE(WaitUntil([&] { return !MenuOpen(); }, 3s));
    // A command the menu chose was posted before this; a tool it started is the driver's child.
    ASSERT_TRUE(PostedMessagesHandled()) << "the driver never handled a later post";
    ASSERT_TRUE(orvextest::WaitForChildrenToEnd(driver_.pid())) << "a program the driver started does not end";
    EXPECT_EQ(folder_.Log(L"PanelTool.log").Size(), toolFrom);

    // Language submenu, first language: stored for the driver and the tool, tip in that language.
    ASSERT_NE(language, 0) << "the shipped selection is the first language already";
    size_t trayFrom = shell_->TrayCount();
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(orvextest::TypeKeys({L"down", L"down", L"down", L"right", L"enter"}, 0));
    EXPECT_TRUE(WaitUntil([&] { return folder_.LanguageSelect() == 0; }, 5s));
    EXPECT_EQ(GetPrivateProfileIntW(L"Quorin_Config", L"Language", -1, folder_.file(L"Quorin.ini").c_str()), 0);
    std::wstring tip = folder_.LanguageText(L"Language_0", L"szTip");
    EXPECT_TRUE(shell_->WaitFor([&](const std::vector<TrayCall>& calls) {
        for (size_t i = trayFrom; i < calls.size(); ++i)
            if ((calls[i].uFlags & NIF_TIP) && calls[i].tip == tip) return true;
        return false;
    }, 5000ms)) << "the tip did not change to " << orvextest::Utf8(tip);
}

TEST_F(Suite, ASecondStartShowsTheNoticeAndLeavesTheFirstRunning) {
    StartDriver();
    PlugFrame();
    Process second;
    ASSERT_TRUE(second.Start(folder_.file(L"OrvexDriver.exe"), folder_.path()));
    HWND notice = orvextest::WaitForWindow(second.pid(), L"#32770", nullptr, 20s);
    ASSERT_NE(notice, nullptr) << "no notice from the second instance";
    std::wstring lang = L"Language_" + std::to_wstring(folder_.LanguageSelect());
    std::vector<std::wstring> texts = orvextest::ChildTexts(notice);
    EXPECT_NE(std::find(texts.begin(), texts.end(), folder_.LanguageText(lang, L"szFindDriverTip")), texts.end());
    orvextest::PressOk(notice);
    EXPECT_NE(second.WaitExit(10s), static_cast<DWORD>(-1)) << "the second instance did not end";

    // The first goes on: its icon stays, its frame monitor still reports the frame.
    ASSERT_TRUE(driver_.Running());
    std::vector<TrayCall> calls = shell_->Calls();
    for (const TrayCall& c : calls) EXPECT_NE(c.kind, TrayCall::Delete);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const TrayCall& c) { return c.kind == TrayCall::Add; }), 1)
        << "the second instance added an icon of its own";
    size_t peerFrom = folder_.Log(L"OrvexPeer.log").Size();
    EXPECT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("msg UWM_ZUNABOARD 0 1", peerFrom, 4s))
        << "the first instance's frame monitor stopped";
}

TEST_F(Suite, ExitFromTheMenuTellsThePeersRemovesTheIconAndEndsEverything) {
    StartDriver();
    PlugFrame();
    size_t peerFrom = folder_.Log(L"OrvexPeer.log").Size();
    size_t trayFrom = shell_->TrayCount();
    // The check at the end sees the running driver's frame library.
    ASSERT_EQ(ProcessesWithModule(folder_.file(L"KeyStrip.dll")), std::vector<DWORD>{driver_.pid()});
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(orvextest::TypeKeys({L"up", L"enter"}, 0));  // the last item
    ASSERT_NE(driver_.WaitExit(15s), static_cast<DWORD>(-1)) << "the driver did not end";

    EXPECT_EQ(ProgramsRunningFrom(folder_.path()), std::vector<std::wstring>{L"OrvexPeer.exe"})
        << "only the listening peer may be left";
    EXPECT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("msg Zuna-Lumaspan Whiteboard Command 1005 0", peerFrom, 3s));
    EXPECT_TRUE(folder_.Log(L"OrvexPeer.log").WaitFor("msg 2045 106 0", peerFrom, 3s));
    std::vector<TrayCall> calls = shell_->Calls();
    EXPECT_TRUE(std::any_of(calls.begin() + trayFrom, calls.end(), [](const TrayCall& c) { return c.kind == TrayCall::Delete; }))
        << "the icon was not removed";
    // The frame library was closed and released in the driver's process before it ended.
    EXPECT_TRUE(folder_.Log(L"KeyStrip.log").Has("close"));
    EXPECT_TRUE(folder_.Log(L"KeyStrip.log").Has("detach"));
    // Nothing of the driver is left that could still poll the frame.
    EXPECT_EQ(ProcessesWithModule(folder_.file(L"KeyStrip.dll")), std::vector<DWORD>())
        << "a process still has the frame's library loaded";
}

}  // namespace
