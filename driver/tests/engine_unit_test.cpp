// The engine room in process: the driver object's commands and their command lines, the
// driver-type selection, the exit notices and the shut-down request, each on its seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "launcher.h"
#include "program_folder.h"
#include "seams.h"
#include "softkey_fakes.h"
#include "stored_driver_types.h"
#include "testkit/process.h"
#include "tool_commands.h"

namespace {

struct StartCall {
    std::wstring application;
    std::string commandLine;
    UINT show;
};

class RecordingLauncher : public seams::IProgramLauncher {
public:
    void Start(LPCWSTR pszApplication, const char* pszCommandLine, UINT nShow) override {
        calls.push_back({pszApplication, pszCommandLine, nShow});
    }
    std::vector<StartCall> calls;
};

// The engine reaches the program only through its host; this one records the UI thread's
// calls and ignores the soft-key service's, which come from the monitor thread.
class RecordingHost : public softkey_test::IgnoresSoftKeyCalls<IDriverHost> {
public:
    int GetDriverSelectType() const override {
        calls.push_back("get");
        return type;
    }
    void SetDriverSelectType(int t) override {
        calls.push_back("set " + std::to_string(t));
        type = t;
    }
    void SaveDriverSelectType() override { calls.push_back("save " + std::to_string(type)); }
    void ReloadAdjustTools(int kind) override { calls.push_back("reload for kind " + std::to_string(kind)); }
    char GetToolLanguageLetter() const override { return letter; }

    mutable std::vector<std::string> calls;
    int type = 0;
    char letter = 'a';
};

class LauncherTest : public ::testing::Test {
protected:
    RecordingLauncher launcher;
    RecordingHost host;
};

// RunCommand id -> the command line it starts (tool_commands.h), language index 0; the other ids
// start nothing.
TEST_F(LauncherTest, RunCommandStartsThePanelToolFromTheProgramFolder) {
    COrvexDriver_IO driver(host, nullptr, seams::RealClock(), launcher);
    host.letter = 'a';
    for (const tooltest::ToolCommand& command : tooltest::kCalibrationTools) {
        SCOPED_TRACE(command.id);
        launcher.calls.clear();
        driver.RunCommand(static_cast<int>(command.id));
        ASSERT_EQ(launcher.calls.size(), 1u);
        EXPECT_EQ(launcher.calls[0].commandLine, tooltest::ToolCommandLine(command.toolSwitch, 'a'));
        EXPECT_EQ(launcher.calls[0].application, orvextest::TestExeFolder() + L"\\PanelTool.exe");
        EXPECT_EQ(launcher.calls[0].show, static_cast<UINT>(SW_SHOWNORMAL));
    }
    for (int id : tooltest::kCommandsStartingNothing) {
        SCOPED_TRACE(id);
        launcher.calls.clear();
        driver.RunCommand(id);
        EXPECT_TRUE(launcher.calls.empty());
    }
}

TEST_F(LauncherTest, TheHostsLetterAndVersionAndPenHaveTheirSwitches) {
    COrvexDriver_IO driver(host, nullptr, seams::RealClock(), launcher);
    struct {
        char letter;
        void (COrvexDriver::*operation)();
        const char* commandLine;
    } rows[] = {
        {'c', &COrvexDriver::ShowVersion, "PanelTool.exe -ver -c"},
        {'a', &COrvexDriver::RunTouchPen, "PanelTool.exe -ir -a"},
        {'b', &COrvexDriver::RunTouchPen, "PanelTool.exe -ir -b"},
        {'e', &COrvexDriver::ShowVersion, "PanelTool.exe -ver -e"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.commandLine);
        launcher.calls.clear();
        host.letter = row.letter;
        (driver.*row.operation)();
        ASSERT_EQ(launcher.calls.size(), 1u);
        EXPECT_EQ(launcher.calls[0].commandLine, row.commandLine);
    }
    launcher.calls.clear();
    driver.OnLanguageChanged();  // nothing to do for this kind
    EXPECT_TRUE(launcher.calls.empty());
    EXPECT_EQ(driver.GetDriverKind(), 4446);
}

TEST_F(LauncherTest, CommandLineIsCutAtTheBufferSize) {
    std::string longSwitch = "-" + std::string(400, 'x');
    RunPanelTool(launcher, longSwitch.c_str(), 'a');
    ASSERT_EQ(launcher.calls.size(), 1u);
    const std::string& line = launcher.calls[0].commandLine;
    EXPECT_EQ(line.size(), 259u);  // 260 characters with the terminator
    EXPECT_EQ(line, ("PanelTool.exe " + longSwitch).substr(0, 259));
}

TEST_F(LauncherTest, BoardAppStartsByFullPathWithItsPlainName) {
    StartBoardApp(launcher);
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].application, orvextest::TestExeFolder() + L"\\BoardApp.exe");
    EXPECT_EQ(launcher.calls[0].commandLine, "BoardApp.exe");
    EXPECT_EQ(launcher.calls[0].show, static_cast<UINT>(SW_SHOWNORMAL));
}

TEST(ProgramFolder, IsTheExecutablesFolderWithoutTrailingBackslash) {
    EXPECT_EQ(std::wstring(GetProgramFolder()), orvextest::TestExeFolder());
    EXPECT_EQ(std::wstring(GetProgramFilePath(L"KeyStrip.dll")), orvextest::TestExeFolder() + L"\\KeyStrip.dll");
}

// A folder of more than MAX_PATH characters: the folder of a module loaded from it comes back
// whole, and KeyStrip.dll loads from it. (Wine starts
// no program from such a folder, so the library stands in for the executable.)
TEST(ProgramFolder, FoldersLongerThanMaxPathComeBackWhole) {
    const std::wstring long_prefix = L"\\\\?\\";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = std::wstring(temp) + L"orvexlong" + std::to_wstring(GetCurrentProcessId());
    std::wstring deep = base;
    ASSERT_TRUE(CreateDirectoryW((long_prefix + deep).c_str(), nullptr));
    while (deep.size() < 300) {
        deep += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(CreateDirectoryW((long_prefix + deep).c_str(), nullptr)) << GetLastError();
    }
    const std::wstring dll = deep + L"\\KeyStrip.dll";
    ASSERT_TRUE(CopyFileW((orvextest::TestExeFolder() + L"\\..\\standins\\KeyStrip.dll").c_str(), (long_prefix + dll).c_str(), FALSE))
        << GetLastError();
    {
        HMODULE module = LoadLibraryExW((long_prefix + dll).c_str(), nullptr, 0);
        ASSERT_NE(module, nullptr) << GetLastError();
        std::wstring folder(GetModuleFolder(module));
        if (folder.rfind(long_prefix, 0) == 0) folder.erase(0, long_prefix.size());
        EXPECT_EQ(folder, deep);
        FreeLibrary(module);

        seams::KeyStripDll library(deep);
        EXPECT_TRUE(library.Load()) << "KeyStrip.dll loads from a long folder";
        library.Unload();
    }
    for (const wchar_t* name : {L"KeyStrip.dll", L"KeyStrip.log", L"KeyStrip.ctl"})
        DeleteFileW((long_prefix + deep + L"\\" + name).c_str());
    while (deep.size() >= base.size()) {
        RemoveDirectoryW((long_prefix + deep).c_str());
        deep.resize(deep.find_last_of(L'\\'));
    }
}

// ---- Driver-type selection --------------------------------------------------------------

class SelectDriverTypeTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseDriver(); }

    RecordingHost host;
    RecordingLauncher launcher;
};

// A selection by the type stored before it and where it comes from. One that makes the object
// sets the type in memory, makes and starts the object (which reloads the calibration list for
// its kind), then saves the type; one that does not asks only for the stored type.
struct Selection {
    const char* name;
    int stored;     // the host's type before the selection
    bool fromMenu;  // from the menu, after a start; else the start itself
    bool makes;     // a new driver object is made
};

std::vector<Selection> Selections() {
    std::vector<Selection> rows;
    for (int stored : kStoredDriverTypes) rows.push_back({"start-up", stored, false, true});
    rows.push_back({"menu, 20502 stored", 20502, true, false});
    rows.push_back({"menu, another type stored (only reachable from outside)", 20510, true, true});
    return rows;
}

TEST_F(SelectDriverTypeTest, ByTheStoredTypeAndWhereTheSelectionComesFrom) {
    const std::vector<std::string> made = {"get", "set 20502", "reload for kind 4446", "save 20502"};
    for (const Selection& row : Selections()) {
        SCOPED_TRACE(std::string(row.name) + ", stored " + std::to_string(row.stored));
        ReleaseDriver();
        CHandle monitorBefore;  // the monitor of the object made by the start before, if any
        if (row.fromMenu) {
            SelectDriverType(host, launcher, 20501, false);
            HANDLE copy = nullptr;
            ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), BoundDriverIO()->m_softKeys.MonitorThreadHandle(),
                                        GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0));
            monitorBefore.Attach(copy);
        }
        host.type = row.stored;
        host.calls.clear();
        SelectDriverType(host, launcher, row.fromMenu ? 20503 : 20777, row.fromMenu);
        COrvexDriver* driver = BoundDriverIO();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(host.calls, row.makes ? made : std::vector<std::string>{"get"});
        if (monitorBefore) {
            EXPECT_EQ(WaitForSingleObject(monitorBefore, 0) == WAIT_OBJECT_0, row.makes)
                << "the object before is replaced (its monitor has ended) only when a new one is made";
        }
        EXPECT_EQ(host.type, 20502);
        EXPECT_EQ(driver->GetDriverKind(), 4446);
        EXPECT_FALSE(driver->m_softKeys.StopRequested());
        EXPECT_NE(driver->m_softKeys.MonitorThreadHandle(), nullptr);
    }
    EXPECT_TRUE(launcher.calls.empty()) << "a selection starts no program";
}

TEST_F(SelectDriverTypeTest, DestroyingTheDriverEndsItsMonitorWithinTheWait) {
    SelectDriverType(host, launcher, 0, false);
    COrvexDriver* driver = BoundDriverIO();
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(driver->m_softKeys.MonitorThreadHandle(), nullptr);
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), driver->m_softKeys.MonitorThreadHandle(), GetCurrentProcess(),
                                &thread, SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0));
    ReleaseDriver();
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // waited for, not left running
    CloseHandle(thread);
}

// A driver object of any kind, its soft keys never started.
class KindDriver : public COrvexDriver {
public:
    KindDriver(IDriverHost& host, int kind) : COrvexDriver(host), kind_(kind) {}
    int GetDriverKind() override { return kind_; }
    int Start() override { return 1; }
    void RunCommand(int) override {}

private:
    int kind_;
};

// The program reaches the bound driver object only when it is of the IO kind: an object of
// another kind counts as none.
TEST_F(SelectDriverTypeTest, OnlyABoundObjectOfTheIOKindIsReached) {
    EXPECT_EQ(BoundDriverIO(), nullptr) << "none bound";
    const struct {
        int kind;
        bool reached;
    } rows[] = {{4446, true}, {4445, false}, {0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        auto* driver = new KindDriver(host, row.kind);
        BindDriver(driver);  // the one bound before goes
        EXPECT_EQ(BoundDriverIO(), row.reached ? driver : nullptr);
    }
    ReleaseDriver();
    EXPECT_EQ(BoundDriverIO(), nullptr);
}

// The tool's language letter is the host's at the moment of the command.
TEST_F(SelectDriverTypeTest, TheToolsLetterIsTheHostsAtTheCommand) {
    SelectDriverType(host, launcher, 20501, false);
    COrvexDriver* first = BoundDriverIO();
    ASSERT_NE(first, nullptr);
    for (char letter : {'a', 'd'}) {
        host.letter = letter;
        launcher.calls.clear();
        first->RunCommand(20302);
        ASSERT_EQ(launcher.calls.size(), 1u);
        EXPECT_EQ(launcher.calls[0].commandLine, std::string("PanelTool.exe -16cal -") + letter);
    }
}

}  // namespace
