// The engine room through the running driver: binding Orvex.dll (complete, one name missing
// from each lookup group, absent), the tool starts, the protocol's messages against the tray
// picture and the engine's recorded device state, the exit notices, and libraries and
// programs planted outside the program folder. Stand-ins record into <name>.log beside
// themselves; the tray is the fake shell tray of the null display.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include <functional>

#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "testkit/standin_log.h"
#include "testkit/text.h"
#include "names.h"
#include "tool_commands.h"

using namespace orvextest;

namespace {

constexpr UINT kCmdAbout = ID_TRAY_ABOUT, kCmdExit = ID_TRAY_EXIT, kCmdTouchPen = ID_TRAY_TOUCHPEN;
const char kWhiteboard[] = "Zuna-Lumaspan Whiteboard Command";

std::wstring LanguageFile(int languageSelect) {
    return L"[Language]\r\nLanguageCount=0\r\nLanguageSelect=" + std::to_wstring(languageSelect) +
           L"\r\nDriverSelectType=12345\r\n";
}

// The pictures the driver's tray icon can show, as the shell receives them.
struct TrayPictures {
    std::vector<BYTE> online, offline;
};
TrayPictures LoadTrayPictures(const std::wstring& exe) {
    TrayPictures pictures;
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return pictures;
    pictures.online = IconBitsOf(LoadIconW(module, MAKEINTRESOURCEW(155)));
    pictures.offline = IconBitsOf(LoadIconW(module, MAKEINTRESOURCEW(149)));
    FreeLibrary(module);
    return pictures;
}

LRESULT SendTo(HWND hwnd, UINT message, WPARAM w, LPARAM l, bool* delivered = nullptr) {
    DWORD_PTR result = 0;
    BOOL ok = SendMessageTimeoutW(hwnd, message, w, l, SMTO_ABORTIFHUNG, 10000, &result);
    if (delivered) *delivered = ok != FALSE;
    return static_cast<LRESULT>(result);
}

// The driver's visible top-level windows other than its notify window, as "class: title"
// (a message box would be one).
std::vector<std::wstring> VisibleWindowsOf(DWORD pid) {
    std::vector<std::wstring> visible;
    for (HWND h : WindowsOf(pid)) {
        if (!IsWindowVisible(h) || GetPropW(h, kInstanceProp)) continue;
        wchar_t cls[256] = {};
        GetClassNameW(h, cls, 256);
        visible.push_back(std::wstring(cls) + L": " + WindowText(h));
    }
    return visible;
}

bool ServiceEventExists() {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, L"Global\\OrvexBoard_Service");
    if (!event) return false;
    CloseHandle(event);
    return true;
}

// A driver run from a temporary program folder of its own, with the fake tray.
class DriverRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        ASSERT_TRUE(tray.ok());
    }
    // engine: the stand-in copied as Orvex.dll (empty: none).
    void Prepare(const std::wstring& engine, int languageSelect = 0) {
        ASSERT_TRUE(run.Prepare({engine, false, LanguageFile(languageSelect)})) << Utf8(run.error());
    }
    void StartDriver(const std::wstring& workDir = L"") {
        ASSERT_TRUE(run.Start(workDir)) << Utf8(run.error());
        ASSERT_TRUE(run.WaitForIcon(tray)) << Utf8(run.error());
    }
    StandinLog Log(const std::wstring& name) const { return StandinLog(folder / name); }
    int StoredDriverType() const {
        return GetPrivateProfileIntW(L"Language", L"DriverSelectType", -1, folder.languageFile().c_str());
    }

    ShellFake tray;
    orvextest::DriverInFolder run;  // ends the driver with its Exit command when the test is done
    DriverFolder& folder = run.folder;
    Process& driver = run.process;
    HWND& window = run.window;
};

// ---- Binding -----------------------------------------------------------------------------

struct BindingRow {
    const wchar_t* engine;  // stand-in copied as Orvex.dll; empty: none
    bool bound;
};

class Binding : public DriverRun, public ::testing::WithParamInterface<BindingRow> {};

TEST_P(Binding, OnlyTheCompleteEngineGivesADriverObject) {
    const BindingRow row = GetParam();
    Prepare(row.engine);
    ASSERT_TRUE(folder.AddStandin(L"PanelTool.exe"));
    ASSERT_TRUE(folder.AddStandin(L"KeyStrip.dll"));  // so a monitor, when one runs, is seen by its event
    StartDriver();

    // A driver object stores 20502 whatever was stored; without one the file keeps its value.
    EXPECT_EQ(StoredDriverType(), row.bound ? 20502 : 12345);
    // The monitor runs exactly when the driver object exists. Its service event is made while
    // the engine is bound, before the notify window adds the icon: with the icon there, the
    // event exists now or never.
    EXPECT_EQ(ServiceEventExists(), row.bound);
    // Nothing is reported either way.
    EXPECT_EQ(VisibleWindowsOf(driver.pid()), std::vector<std::wstring>());

    // Kind 4446: the touch pen starts the tool; without a driver object it does nothing.
    bool delivered = false;
    SendTo(window, WM_COMMAND, kCmdTouchPen, 0, &delivered);
    ASSERT_TRUE(delivered);
    if (row.bound) {
        ASSERT_TRUE(Log(L"PanelTool.log").WaitForLines("cmdline ", 1));
        EXPECT_EQ(Log(L"PanelTool.log").LinesStartingWith("cmdline "),
                  std::vector<std::string>{"cmdline PanelTool.exe -ir -a"});
    } else {
        // The command was handled when the sent message returned; a program it started is
        // the driver's child, done once it has ended.
        ASSERT_TRUE(WaitForChildrenToEnd(driver.pid())) << "a program the driver started does not end";
        EXPECT_FALSE(FileExists(Log(L"PanelTool.log").path()));
    }

    // The protocol works with or without an engine; the device state only reaches a bound one.
    tray.Clear();
    EXPECT_EQ(SendTo(window, RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command"), 1006, 1), 1);
    ASSERT_TRUE(tray.WaitForCount(TrayCall::Modify, 1));
    const std::vector<std::string> states = Log(L"Orvex.log").LinesStartingWith("SetDeviceState ");
    if (row.bound)
        EXPECT_FALSE(states.empty());
    else
        EXPECT_TRUE(states.empty());
    EXPECT_TRUE(Log(L"Orvex.log").LinesStartingWith("call ").empty());  // only SetDeviceState is ever called
    EXPECT_EQ(FileExists(Log(L"Orvex.log").path()), *row.engine != L'\0');   // loaded when present, bound or not
}

INSTANTIATE_TEST_SUITE_P(Engines, Binding,
                         ::testing::Values(BindingRow{L"Orvex.dll", true},
                                           BindingRow{L"OrvexNoGetButtonTarget.dll", false},    // group 1
                                           BindingRow{L"OrvexNoStartButtonAdjust.dll", false},  // group 2
                                           BindingRow{L"OrvexNoIsUsingGesture.dll", false},     // group 3
                                           BindingRow{L"OrvexNoIsAdjuststate.dll", false},      // group 4
                                           BindingRow{L"", false}),
                         [](const ::testing::TestParamInfo<BindingRow>& info) {
                             std::wstring name = info.param.engine;
                             name = name.empty() ? L"NoEngine" : name.substr(0, name.find(L'.'));
                             return std::string(name.begin(), name.end());
                         });

// ---- Tool starts ---------------------------------------------------------------------------

TEST_F(DriverRun, CalibrationCommandsStartTheToolWithTheirSwitches) {
    Prepare(L"Orvex.dll");
    ASSERT_TRUE(folder.AddStandin(L"PanelTool.exe"));
    TempFolder workDir(L"orvexcwd");
    StartDriver(workDir.path());
    const StandinLog log = Log(L"PanelTool.log");
    const auto& rows = tooltest::kCalibrationTools;
    auto recorded = [](const tooltest::ToolCommand& row) {  // the stand-in's line for the start
        return "cmdline " + tooltest::ToolCommandLine(row.toolSwitch, 'a');
    };
    size_t n = 0;
    for (const tooltest::ToolCommand& row : rows) {
        SCOPED_TRACE(row.id);
        SendTo(window, WM_COMMAND, row.id, 0);
        ASSERT_TRUE(log.WaitForLines("cmdline ", ++n));
        EXPECT_EQ(log.LinesStartingWith("cmdline ").back(), recorded(row));
    }
    // Every start is shown normally and inherits the driver's current directory.
    for (const std::string& line : log.LinesStartingWith("show ")) EXPECT_EQ(line, "show 1");
    for (const std::string& line : log.LinesStartingWith("cwd ")) EXPECT_EQ(Wide(line.substr(4)), workDir.path());

    // A peer's board state reaches RunCommand as 20600 and 20601: nothing starts.
    const UINT whiteboard = RegisterWindowMessageW(L"Zuna-Lumaspan Whiteboard Command");
    SendTo(window, whiteboard, 1006, 1);
    SendTo(window, whiteboard, 1006, 0);
    // A later command's start comes after anything those two started; once every program the
    // driver started has ended, all their lines are in the log.
    SendTo(window, WM_COMMAND, rows[0].id, 0);
    ASSERT_TRUE(log.WaitForLines("cmdline ", std::size(rows) + 1));
    ASSERT_TRUE(WaitForChildrenToEnd(driver.pid())) << "a program the driver started does not end";
    const std::vector<std::string> starts = log.LinesStartingWith("cmdline ");
    EXPECT_EQ(starts.size(), std::size(rows) + 1);
    EXPECT_EQ(starts.back(), recorded(rows[0]));
}

TEST_F(DriverRun, AboutWithLanguageTwoStartsTheVersionPage) {
    Prepare(L"Orvex.dll", 2);
    ASSERT_TRUE(folder.AddStandin(L"PanelTool.exe"));
    StartDriver();
    SendTo(window, WM_COMMAND, kCmdAbout, 0);
    ASSERT_TRUE(Log(L"PanelTool.log").WaitForLines("cmdline ", 1));
    EXPECT_EQ(Log(L"PanelTool.log").LinesStartingWith("cmdline "),
              std::vector<std::string>{"cmdline PanelTool.exe -ver -c"});
}

TEST_F(DriverRun, MissingPanelToolLeavesTheDriverRunningAndSilent) {
    Prepare(L"Orvex.dll");
    StartDriver();
    for (UINT id : {20301u, 20306u, kCmdAbout, kCmdTouchPen}) {
        bool delivered = false;
        SendTo(window, WM_COMMAND, id, 0, &delivered);
        EXPECT_TRUE(delivered) << id;
    }
    // Every command was handled when its sent message returned; a message box it raised would
    // be shown by now, and anything it started is the driver's child.
    ASSERT_TRUE(WaitForChildrenToEnd(driver.pid())) << "a program the driver started does not end";
    EXPECT_TRUE(driver.Running());
    EXPECT_EQ(VisibleWindowsOf(driver.pid()), std::vector<std::wstring>());
    bool delivered = false;
    SendTo(window, WM_NULL, 0, 0, &delivered);
    EXPECT_TRUE(delivered);  // still answering
}

// ---- Protocol -------------------------------------------------------------------------------

enum class Picture { Unchanged, Online, Offline };

struct ProtocolRow {
    const wchar_t* message;
    WPARAM wParam;
    LPARAM lParam;
    Picture picture;  // what the tray shows afterwards (Unchanged: no tray call at all)
    int deviceState;  // the one SetDeviceState value recorded, or -1 for none
};

const ProtocolRow kProtocolRows[] = {
    /* 0 */ {L"Zuna-Lumaspan Whiteboard Command", 1006, 1, Picture::Online, 159},
    /* 1 */ {L"Zuna-Lumaspan Whiteboard Command", 1006, 0, Picture::Offline, 0},
    /* 2 */ {L"Zuna-Lumaspan Whiteboard Command", 1006, 2, Picture::Online, 159},
    /* 3 */ {L"Zuna-Lumaspan Whiteboard Command", 1006, 3, Picture::Unchanged, -1},
    /* 4 */ {L"Zuna-Lumaspan Whiteboard Command", 1006, -1, Picture::Unchanged, -1},
    /* 5 */ {L"Zuna-Lumaspan Whiteboard Command", 1005, 0, Picture::Unchanged, -1},  // our own exit broadcast
    /* 6 */ {L"Zuna-Lumaspan Whiteboard Command", 1010, 0, Picture::Unchanged, -1},
    /* 7 */ {L"ZUNAStudio_IO_COMMAND", 1010, 0, Picture::Offline, 0},
    /* 8 */ {L"ZUNAStudio_IO_COMMAND", 1010, 2, Picture::Unchanged, -1},
    /* 9 */ {L"ZUNAStudio_IO_COMMAND", 1010, 1, Picture::Online, 159},
    /* 10 */ {L"ZUNAStudio_IO_COMMAND", 1006, 0, Picture::Unchanged, -1},
    /* 11 */ {L"ZUNAStudio_IO_COMMAND", 1010, -1, Picture::Unchanged, -1},
    /* 12 */ {L"UWM_ZUNABOARD", 0, 2, Picture::Unchanged, -1},  // the driver's own broadcast
    /* 13 */ {L"Zuna-Lumaspan Whiteboard Command", 1006, 0, Picture::Offline, 0},
};

TEST_F(DriverRun, ProtocolMessagesSetTheTrayPictureAndTheDeviceState) {
    Prepare(L"Orvex.dll");  // no KeyStrip.dll: no monitor writes the tray meanwhile
    StartDriver();
    const TrayPictures pictures = LoadTrayPictures(folder.exe());
    ASSERT_FALSE(pictures.online.empty());
    ASSERT_NE(pictures.online, pictures.offline);
    const StandinLog log = Log(L"Orvex.log");
    for (size_t i = 0; i < std::size(kProtocolRows); ++i) {
        const ProtocolRow& row = kProtocolRows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        tray.Clear();
        const size_t before = log.LinesStartingWith("SetDeviceState ").size();
        bool delivered = false;
        LRESULT result = SendTo(window, RegisterWindowMessageW(row.message), row.wParam, row.lParam, &delivered);
        ASSERT_TRUE(delivered);
        std::vector<std::string> states = log.LinesStartingWith("SetDeviceState ");
        states.erase(states.begin(), states.begin() + before);
        const std::vector<TrayCall> calls = tray.Calls();
        if (row.picture == Picture::Unchanged) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(states.empty());
            continue;
        }
        EXPECT_EQ(result, 1);  // the tray modification's result
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, TrayCall::Modify);
        EXPECT_EQ(calls[0].uFlags, static_cast<UINT>(NIF_ICON));
        EXPECT_EQ(calls[0].uID, 149u);
        EXPECT_TRUE(calls[0].iconBits == (row.picture == Picture::Online ? pictures.online : pictures.offline));
        EXPECT_EQ(states, std::vector<std::string>{"SetDeviceState " + std::to_string(row.deviceState)});
    }
    EXPECT_TRUE(driver.Running());
}

TEST_F(DriverRun, PeerPostsReachTheDriver) {
    Prepare(L"Orvex.dll");
    TempFolder peerFolder(L"orvexpeer");
    ASSERT_TRUE(CopyInto(StandinFolder() + L"\\OrvexPeer.exe", peerFolder.path()));
    StartDriver();
    const TrayPictures pictures = LoadTrayPictures(folder.exe());
    tray.Clear();
    Process peer;
    ASSERT_TRUE(peer.Start(peerFolder / L"OrvexPeer.exe", L"", L"post studio 1010 1"));
    EXPECT_EQ(peer.WaitExit(), 0u);  // found the driver's window by its property
    ASSERT_TRUE(tray.WaitForCount(TrayCall::Modify, 1));
    EXPECT_TRUE(tray.Calls()[0].iconBits == pictures.online);
    ASSERT_TRUE(Log(L"Orvex.log").WaitForLines("SetDeviceState ", 1));
    EXPECT_EQ(Log(L"Orvex.log").LinesStartingWith("SetDeviceState ").back(), "SetDeviceState 159");
}

// ---- Exit notices -------------------------------------------------------------------------

class ExitNotices : public DriverRun {
protected:
    // Starts a listening peer (a copy of OrvexPeer.exe named exeName) with a window titled title.
    void Listen(Process& peer, const std::wstring& exeName, const std::wstring& title) {
        ASSERT_TRUE(CopyInto(StandinFolder() + L"\\OrvexPeer.exe", peers.path(), exeName));
        ASSERT_TRUE(peer.Start(peers / exeName, L"", L"listen \"" + title + L"\""));
        ASSERT_TRUE(PeerLog(exeName).WaitForLines("ready ", 1));
    }
    StandinLog PeerLog(const std::wstring& exeName) const {
        return StandinLog(peers / (exeName.substr(0, exeName.find_last_of(L'.')) + L".log"));
    }
    // The protocol messages a peer received, the frame-state broadcasts left out.
    std::vector<std::string> Notices(const std::wstring& exeName) const {
        std::vector<std::string> out;
        for (const std::string& line : PeerLog(exeName).LinesStartingWith("msg "))
            if (line.compare(0, 17, "msg UWM_ZUNABOARD") != 0) out.push_back(line);
        return out;
    }
    void ExitAndClose(std::initializer_list<Process*> peersToClose, std::initializer_list<const wchar_t*> titles) {
        PostMessageW(window, WM_COMMAND, kCmdExit, 0);
        EXPECT_EQ(driver.WaitExit(15s), 0u);
        // The driver's notices were queued before it ended; the WM_CLOSE posted now comes after
        // them, so a peer that has ended has recorded them all.
        for (const wchar_t* title : titles)
            if (HWND h = FindWindowW(nullptr, title)) PostMessageW(h, WM_CLOSE, 0, 0);
        for (Process* p : peersToClose) EXPECT_NE(p->WaitExit(10s), static_cast<DWORD>(-1));
    }
    TempFolder peers{L"orvexpeers"};
};

TEST_F(ExitNotices, BroadcastThenTheInfraredDriverWindowInThatOrder) {
    Prepare(L"Orvex.dll");
    Process ir, watcher;
    Listen(ir, L"OrvexPeer.exe", L"OrvexDriver_IR");
    Listen(watcher, L"Watcher.exe", L"Watcher");
    StartDriver();
    ExitAndClose({&ir, &watcher}, {L"OrvexDriver_IR", L"Watcher"});
    const std::string broadcast = std::string("msg ") + kWhiteboard + " 1005 0";
    EXPECT_EQ(Notices(L"OrvexPeer.exe"), (std::vector<std::string>{broadcast, "msg 2045 106 0"}));
    EXPECT_EQ(Notices(L"Watcher.exe"), std::vector<std::string>{broadcast});
    // The tray icon is gone, and the driver's own broadcast changed nothing on the way out.
    const std::vector<TrayCall> calls = tray.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, TrayCall::Delete);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const TrayCall& c) { return c.kind == TrayCall::Modify; }),
              0);
}

TEST_F(ExitNotices, WithoutTheInfraredDriverWindowOnlyTheBroadcast) {
    Prepare(L"");
    Process watcher;
    Listen(watcher, L"Watcher.exe", L"Watcher");
    StartDriver();
    ExitAndClose({&watcher}, {L"Watcher"});
    EXPECT_EQ(Notices(L"Watcher.exe"), std::vector<std::string>{std::string("msg ") + kWhiteboard + " 1005 0"});
}

// ---- Planted files ---------------------------------------------------------------------------

// Folders outside the program folder where someone could plant a library or a program: the
// driver's current directory and a folder on PATH.
class Planted : public DriverRun {
protected:
    void SetUp() override {
        DriverRun::SetUp();
        for (TempFolder* f : {&cwd, &onPath}) {
            ASSERT_TRUE(CopyInto(StandinFolder() + L"\\Orvex.dll", f->path()));
            ASSERT_TRUE(CopyInto(StandinFolder() + L"\\PanelTool.exe", f->path()));
        }
        wchar_t path[32768] = {};
        GetEnvironmentVariableW(L"PATH", path, 32768);
        savedPath = path;
        SetEnvironmentVariableW(L"PATH", (onPath.path() + L";" + savedPath).c_str());
    }
    void TearDown() override {
        DriverRun::TearDown();
        SetEnvironmentVariableW(L"PATH", savedPath.c_str());
    }
    TempFolder cwd{L"orvexcwd"}, onPath{L"orvexpath"};
    std::wstring savedPath;
};

// What a driver started in cwd finds in its program folder, and what it is asked to do there.
struct PlantedRow {
    const char* name;
    const wchar_t* engine;       // the engine stand-in in the program folder (empty: none)
    std::vector<UINT> commands;  // menu commands that would start the tool
    int storedType;              // the stored driver type once the driver runs
};

// Nothing planted in the current folder or on PATH is loaded or started: a library, while the
// program folder has no engine (the engine is loaded before the notify window is made, so any
// load has happened once the icon shows), and a program, while the program folder has the
// engine but no PanelTool.exe.
class PlantedOutsideTheProgramFolder : public Planted, public ::testing::WithParamInterface<PlantedRow> {};

TEST_P(PlantedOutsideTheProgramFolder, IsNeverLoadedNorStarted) {
    const PlantedRow& row = GetParam();
    Prepare(row.engine);
    StartDriver(cwd.path());
    ASSERT_EQ(StoredDriverType(), row.storedType) << "20502: a driver object; 12345: none";
    for (UINT id : row.commands) SendTo(window, WM_COMMAND, id, 0);
    // Each command was handled when its sent message returned; what it started has ended now.
    if (!row.commands.empty()) {
        ASSERT_TRUE(WaitForChildrenToEnd(driver.pid())) << "a program the driver started does not end";
    }
    for (const TempFolder* planted : {&cwd, &onPath}) {
        EXPECT_FALSE(FileExists(*planted / L"Orvex.log"));
        EXPECT_FALSE(FileExists(*planted / L"PanelTool.log"));
    }
    EXPECT_TRUE(driver.Running());
}

INSTANTIATE_TEST_SUITE_P(Planted, PlantedOutsideTheProgramFolder,
                         ::testing::Values(PlantedRow{"Library", L"", {}, 12345},
                                           PlantedRow{"Program", L"Orvex.dll", {20301u, kCmdAbout, kCmdTouchPen}, 20502}),
                         [](const ::testing::TestParamInfo<PlantedRow>& info) { return std::string(info.param.name); });

}  // namespace
