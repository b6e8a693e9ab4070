// The setup steps against a recording platform: what is called, with which arguments, in
// which order, for each situation an installation meets.
#include "fake_platform.h"
#include "setup_steps.h"
#include "testkit/text.h"

#include <gtest/gtest.h>

using namespace setup_test;
using orvextest::Utf16File;
using orvextest::Utf8;

namespace {

const std::wstring kDir = L"C:\\Program Files (x86)\\Orvex Whiteboard";
const std::wstring kState = L"C:\\Temp\\OrvexSetup.state";
const std::wstring kLang = kDir + L"\\OrvexDriver_language.ini";
const std::wstring kIni = kDir + L"\\Quorin.ini";
const std::wstring kDriver = kDir + L"\\OrvexDriver.exe";
HWND const kWindow = reinterpret_cast<HWND>(0x1234);

struct StopRow {
    const char* what;
    bool window;
    bool endsOnExit;
    std::vector<DWORD> windowless;
    bool wantRunning;
    std::vector<std::wstring> wantCalls;
};

TEST(SetupSteps, StopDriverAsksThroughExitAndForcesOnlyAfterTheGrace) {
    const std::wstring grace = std::to_wstring(setup::kExitGraceMs);
    const StopRow rows[] = {
        /* 1 */ {"no driver", false, true, {}, false,
                 {L"FindDriverWindow()", L"ProcessesOfImage(" + kDriver + L")"}},
        /* 2 */ {"a driver that ends on Exit", true, true, {}, true,
                 {L"FindDriverWindow()", L"PostCommand(20162)", L"WaitForProcessEnd(7, " + grace + L")",
                  L"ProcessesOfImage(" + kDriver + L")"}},
        /* 3 */ {"a driver that does not end", true, false, {}, true,
                 {L"FindDriverWindow()", L"PostCommand(20162)", L"WaitForProcessEnd(7, " + grace + L")",
                  L"TerminateProcess(7)", L"WaitForProcessEnd(7, 2000)", L"ProcessesOfImage(" + kDriver + L")"}},
        /* 4 */ {"a driver without a window here", false, true, {9}, true,
                 {L"FindDriverWindow()", L"ProcessesOfImage(" + kDriver + L")", L"TerminateProcess(9)",
                  L"WaitForProcessEnd(9, 2000)"}},
    };
    for (const StopRow& r : rows) {
        FakePlatform sys;
        sys.driverWindow = r.window ? kWindow : nullptr;
        sys.driverPid = 7;
        sys.endsOnExitCommand = r.endsOnExit;
        sys.windowlessDrivers = r.windowless;
        EXPECT_EQ(setup::StopDriver(sys, kDir), r.wantRunning) << r.what;
        EXPECT_EQ(sys.calls, r.wantCalls) << r.what;
    }
}

TEST(SetupSteps, PrepareRecordsTheRunningDriverAndTheInstalledSelections) {
    FakePlatform sys;
    sys.driverWindow = kWindow;
    sys.driverPid = 7;
    sys.files[kLang] = Utf16File("[Language]\r\nLanguageSelect=1\r\nInterfaceSelect=2\r\n");
    ASSERT_TRUE(setup::Prepare(sys, kDir, kState));
    setup::UpgradeState s = setup::ParseState(sys.files[kState]);
    EXPECT_TRUE(s.driverWasRunning);
    EXPECT_EQ(s.selections.languageSelect, 1);
    EXPECT_EQ(s.selections.interfaceSelect, 2);
    EXPECT_FALSE(s.selections.driverSelectType);

    FakePlatform fresh;  // a first installation: nothing ran, nothing installed
    ASSERT_TRUE(setup::Prepare(fresh, kDir, kState));
    setup::UpgradeState f = setup::ParseState(fresh.files[kState]);
    EXPECT_FALSE(f.driverWasRunning);
    EXPECT_FALSE(f.selections.languageSelect);
}

TEST(SetupSteps, FinishOpensQuorinIniToUsersAndCarriesTheSelections) {
    FakePlatform sys;
    const std::string shipped = Utf16File("[Language]\r\nLanguageCount=5\r\nLanguageSelect=3\r\n");
    sys.files[kLang] = shipped;
    sys.files[kIni] = "[Quorin_Config]\r\nLanguage=1\r\n";
    sys.files[kState] = "DriverWasRunning=1\nLanguageSelect=1\n";
    ASSERT_TRUE(setup::FinishFiles(sys, kDir, kState));
    EXPECT_EQ(sys.calls, (std::vector<std::wstring>{L"CreateIfMissing(" + kIni + L")",
                                                   L"GrantOnFile(" + kIni + L", S-1-5-32-545, 1245631)",
                                                   L"ReplaceFile(" + kLang + L")"}));
    EXPECT_EQ(sys.files[kLang], Utf16File("[Language]\r\nLanguageCount=5\r\nLanguageSelect=1\r\n"));
    EXPECT_EQ(sys.files[kIni], "[Quorin_Config]\r\nLanguage=1\r\n");
}

TEST(SetupSteps, FinishLeavesTheShippedFileWhenNothingCanBeCarried) {
    struct Row {
        const char* what;
        bool hasState;
        std::string state;
        bool failWrites;
    };
    const Row rows[] = {
        {"a first installation (no state)", false, "", false},
        {"an unreadable state", true, std::string("\x00\xFF garbage", 10), false},
        {"values the new file cannot honour", true, "LanguageSelect=42\nInterfaceSelect=-5\nDriverSelectType=7\n", false},
        {"a write that fails", true, "LanguageSelect=1\n", true},
    };
    const std::string shipped = Utf16File("[Language]\r\nLanguageCount=5\r\nLanguageSelect=3\r\n");
    for (const Row& r : rows) {
        FakePlatform sys;
        sys.files[kLang] = shipped;
        if (r.hasState) sys.files[kState] = r.state;
        sys.failWrites = r.failWrites;
        setup::FinishFiles(sys, kDir, kState);
        EXPECT_EQ(sys.files[kLang], shipped) << r.what;
        EXPECT_TRUE(sys.Called(L"GrantOnFile(" + kIni)) << r.what;
    }
}

TEST(SetupSteps, LogonTaskCommandLines) {
    FakePlatform sys;
    EXPECT_TRUE(setup::CreateLogonTask(sys, kDir));
    EXPECT_TRUE(setup::DeleteLogonTask(sys));
    EXPECT_EQ(sys.calls, (std::vector<std::wstring>{
                             L"RunSystemProgram(schtasks.exe /Create /F /TN OrvexDriver /TR \"\\\"" + kDriver +
                                 L"\\\"\" /SC ONLOGON /RL HIGHEST /IT)",
                             L"RunSystemProgram(schtasks.exe /Delete /F /TN OrvexDriver)"}));
    sys.systemProgramExit = 1;
    EXPECT_FALSE(setup::CreateLogonTask(sys, kDir));
}

struct RestartRow {
    const char* what;
    std::string state;  // "" for none
    bool serviceSession;
    DWORD startError;
    std::vector<std::wstring> wantCalls;
};

TEST(SetupSteps, RestartStartsTheDriverOnlyWhenOneRan) {
    const std::wstring start = L"StartProgram(" + kDriver + L", " + kDir + L")";
    const std::wstring viaTask = L"RunSystemProgram(schtasks.exe /Run /TN OrvexDriver)";
    const std::wstring del = L"DeleteFile(" + kState + L")";
    const RestartRow rows[] = {
        /* 1 */ {"no state", "", false, 0, {}},
        /* 2 */ {"none ran", "DriverWasRunning=0\n", false, 0, {del}},
        /* 3 */ {"one ran: started here", "DriverWasRunning=1\n", false, 0, {del, start}},
        /* 4 */ {"one ran, this is a service's session: the logon task", "DriverWasRunning=1\n", true, 0, {del, viaTask}},
        /* 5 */ {"one ran, it cannot start here (elevation)", "DriverWasRunning=1\n", false, 740, {del, start, viaTask}},
    };
    for (const RestartRow& r : rows) {
        FakePlatform sys;
        if (!r.state.empty()) sys.files[kState] = r.state;
        sys.serviceSession = r.serviceSession;
        sys.startError = r.startError;
        setup::Restart(sys, kDir, kState);
        EXPECT_EQ(sys.calls, r.wantCalls) << r.what;
        EXPECT_EQ(sys.files.count(kState), 0u) << r.what;
    }
}

TEST(SetupSteps, CommandLines) {
    struct Row {
        std::vector<const wchar_t*> args;
        int wantExit;
        std::wstring wantCall;  // the first call that shows the folder was understood
    };
    const Row rows[] = {
        {{L"h"}, 2, L""},
        {{L"h", L"dance"}, 2, L""},
        {{L"h", L"prepare", L"C:\\x"}, 2, L""},
        {{L"h", L"task-create", L"C:\\Program Files\\Orvex Whiteboard\\."}, 0,
         L"RunSystemProgram(schtasks.exe /Create /F /TN OrvexDriver /TR \"\\\"C:\\Program Files\\Orvex Whiteboard\\OrvexDriver.exe\\\"\" /SC ONLOGON /RL HIGHEST /IT)"},
        {{L"h", L"stop-driver", L"C:\\Orvex\\"}, 0, L"ProcessesOfImage(C:\\Orvex\\OrvexDriver.exe)"},
        {{L"h", L"task-delete"}, 0, L"RunSystemProgram(schtasks.exe /Delete /F /TN OrvexDriver)"},
    };
    for (const Row& r : rows) {
        FakePlatform sys;
        EXPECT_EQ(setup::RunCommand(sys, static_cast<int>(r.args.size()), r.args.data()), r.wantExit) << Utf8(r.args.back());
        if (!r.wantCall.empty()) EXPECT_TRUE(sys.Called(r.wantCall)) << Utf8(r.wantCall);
        else EXPECT_TRUE(sys.calls.empty());
    }
}

}  // namespace
