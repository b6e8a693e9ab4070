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
#include "testkit/process.h"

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

// RunCommand id -> the command line it starts (empty: starts nothing), language index 0.
struct CommandRow {
    int id;
    const char* commandLine;
};
const CommandRow kCommandRows[] = {
    /* 0 */ {20301, "PanelTool.exe -4cal -a"},
    /* 1 */ {20302, "PanelTool.exe -16cal -a"},
    /* 2 */ {20303, "PanelTool.exe -key -a"},
    /* 3 */ {20304, "PanelTool.exe -ir -a"},
    /* 4 */ {20305, "PanelTool.exe -adj -a"},
    /* 5 */ {20306, "PanelTool.exe -update -a"},
    /* 6 */ {20300, ""},
    /* 7 */ {20307, ""},
    /* 8 */ {20600, ""},  // a peer's "active": ignored by this kind of driver
    /* 9 */ {20601, ""},  // a peer's "idle"
    /* 10 */ {0, ""},
};

TEST_F(LauncherTest, RunCommandStartsThePanelToolFromTheProgramFolder) {
    COrvexDriver_IO driver(host, nullptr, seams::RealClock(), launcher);
    host.letter = 'a';
    for (size_t i = 0; i < std::size(kCommandRows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        launcher.calls.clear();
        driver.RunCommand(kCommandRows[i].id);
        if (*kCommandRows[i].commandLine == '\0') {
            EXPECT_TRUE(launcher.calls.empty());
            continue;
        }
        ASSERT_EQ(launcher.calls.size(), 1u);
        EXPECT_EQ(launcher.calls[0].commandLine, kCommandRows[i].commandLine);
        EXPECT_EQ(launcher.calls[0].application, orvextest::TestExeFolder() + L"\\PanelTool.exe");
        EXPECT_EQ(launcher.calls[0].show, static_cast<UINT>(SW_SHOWNORMAL));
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

TEST_F(SelectDriverTypeTest, StartUpCreatesTheDriverAndStores20502WhateverWasStored) {
    for (int stored : {20501, 0, -7, 20502, 99999}) {
        SCOPED_TRACE(stored);
        ReleaseDriver();
        host.type = stored;
        host.calls.clear();
        SelectDriverType(host, launcher, 20777, false);
        COrvexDriver* driver = BoundDriverIO();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetDriverKind(), 4446);
        EXPECT_EQ(host.type, 20502);
        EXPECT_EQ(host.calls.back(), "save 20502");
        EXPECT_FALSE(driver->m_softKeys.StopRequested());
        EXPECT_NE(driver->m_softKeys.MonitorThreadHandle(), nullptr);
    }
    EXPECT_TRUE(launcher.calls.empty());  // starting the driver starts no program
}

TEST_F(SelectDriverTypeTest, FromTheMenuChangesNothingOnceTheTypeIs20502) {
    host.type = 20501;
    SelectDriverType(host, launcher, 20501, false);
    COrvexDriver* first = BoundDriverIO();
    ASSERT_NE(first, nullptr);
    host.calls.clear();
    SelectDriverType(host, launcher, 20503, true);
    EXPECT_EQ(BoundDriverIO(), first);
    EXPECT_EQ(host.calls, std::vector<std::string>{"get"}) << "nothing set, nothing saved";

    // Another stored type (only reachable from outside) replaces the object.
    host.type = 20510;
    SelectDriverType(host, launcher, 20510, true);
    ASSERT_NE(BoundDriverIO(), nullptr);
    EXPECT_NE(BoundDriverIO(), first);
    EXPECT_EQ(host.type, 20502);
    EXPECT_EQ(host.calls.back(), "save 20502");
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

TEST_F(SelectDriverTypeTest, TheHostSeesTheTypeSetBeforeTheStartAndSavedAfterIt) {
    host.type = 20501;
    SelectDriverType(host, launcher, 20501, false);
    ASSERT_NE(BoundDriverIO(), nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"get", "set 20502", "reload for kind 4446", "save 20502"}));

    host.calls.clear();
    COrvexDriver* first = BoundDriverIO();
    SelectDriverType(host, launcher, 20503, true);  // from the menu, with 20502 stored: nothing happens
    EXPECT_EQ(BoundDriverIO(), first);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"get"}));

    // The tool's language letter is the host's at the moment of the command.
    for (char letter : {'a', 'd'}) {
        host.letter = letter;
        launcher.calls.clear();
        first->RunCommand(20302);
        ASSERT_EQ(launcher.calls.size(), 1u);
        EXPECT_EQ(launcher.calls[0].commandLine, std::string("PanelTool.exe -16cal -") + letter);
    }
}

}  // namespace
