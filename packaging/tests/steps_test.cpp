// The setup steps against a recording platform: what is called, with which arguments, in
// which order, for each way an installer runs the helper (elevated, with the user's filtered
// token, as LocalSystem in session 0) and each situation it meets.
#include "fake_platform.h"
#include "setup_steps.h"
#include "testkit/text.h"

#include <gtest/gtest.h>

#include <sddl.h>

using namespace setup_test;
using orvextest::Utf16File;
using orvextest::Utf8;
using setup::Rights;

namespace {

// The folder contains blanks and parentheses, so command lines built from it need their quotes.
const std::wstring kDir = L"C:\\Program Files (x86)\\Orvex Whiteboard";
const std::wstring kLang = kDir + L"\\OrvexDriver_language.ini";
const std::wstring kIni = kDir + L"\\Quorin.ini";
const std::wstring kDriver = kDir + L"\\OrvexDriver.exe";
// Where the elevated and LocalSystem steps keep their state; a step with a filtered token uses
// kUserState instead. Both files have the same name and form.
const std::wstring kState = kProtected + L"\\OrvexSetup.state";
const std::wstring kUserState = kUserOwn + L"\\OrvexSetup.state";
// A made-up handle, so that Window(7) is 0x1007. The rows give each window the number of its
// process to make the pairs easy to follow.
HWND Window(int n) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + n)); }

// Joins the calls into one text, one per line, so a single comparison checks their number, order
// and arguments together.
std::wstring Calls(const std::vector<std::wstring>& calls) {
    std::wstring all;
    for (const auto& c : calls) all += c + L"\n";
    return all;
}

// One situation for StopDrivers: who runs the helper, which drivers and windows it finds, and what
// it must do about them.
struct StopRow {
    const char* what;
    Rights rights;
    DWORD session;                              // the helper's own
    std::vector<setup::DriverProcess> drivers;  // {pid, session}
    std::vector<setup::DriverWindow> windows;   // on the helper's desktop
    // Process ids of drivers that are still running after the request to exit.
    std::set<DWORD> ignoresExit;
    // Sessions with a logged-on user, the ones where LocalSystem can start a helper.
    std::vector<DWORD> userSessions;
    // The return value of StopDrivers: false when a driver is still running and left to a later
    // step.
    bool wantAllEnded;
    std::vector<std::wstring> wantCalls;        // after DriverProcesses and DriverWindows
    std::string wantState;                      // what is kept for the later steps
};

// The stages are: ask the driver's window, wait for the grace period, end by force, wait again.
// Which stages apply depends on the rights and the session. A window request reaches only the
// helper's own desktop, LocalSystem asks through a helper in the user's session, and a filtered
// token does not use force.
TEST(SetupSteps, StopEndsDriversThroughExitInEveryWayAnInstallerRuns) {
    const std::wstring grace = std::to_wstring(setup::kExitGraceMs);
    const std::wstring forced = std::to_wstring(setup::kForcedEndWaitMs);
    // The folder is passed with "\." at its end because a backslash directly before the closing
    // quote would be parsed as an escaped quote. RunCommand has to undo this suffix, as the rows
    // of CommandLines show.
    const std::wstring ask = L"ask-exit \"" + kDir + L"\\.\"";
    // In row 10 both helpers start before the first wait, so the two drivers close side by side.
    // In row 12 the driver runs in session 4 but only session 1 has a user, so there is nobody to
    // ask and force follows at once. The state lists a driver's session however it ended, and also
    // when it is still running, because Restart works from that list.
    const StopRow rows[] = {
        /* 1 */ {"no driver", Rights::Elevated, 1, {}, {}, {}, {}, true, {}, "DriverSessions=\n"},
        /* 2 */ {"elevated: the driver on this desktop ends on the request", Rights::Elevated, 1, {{7, 1}},
                 {{Window(7), 7}}, {}, {}, true, {L"PostExitRequest(window of 7)", L"WaitForEnd(7, " + grace + L")"},
                 "DriverSessions=1\n"},
        /* 3 */ {"elevated: a driver that ignores Exit is ended by force after the grace", Rights::Elevated, 1, {{7, 1}},
                 {{Window(7), 7}}, {7}, {}, true,
                 {L"PostExitRequest(window of 7)", L"WaitForEnd(7, " + grace + L")", L"Terminate(7)", L"WaitForEnd(7, " + forced + L")"},
                 "DriverSessions=1\n"},
        /* 4 */ {"elevated: another session's driver cannot be asked, only ended", Rights::Elevated, 1, {{8, 2}}, {}, {}, {},
                 true, {L"Terminate(8)", L"WaitForEnd(8, " + forced + L")"}, "DriverSessions=2\n"},
        /* 5 */ {"filtered token: the request passes the driver's filter", Rights::Filtered, 1, {{7, 1}}, {{Window(7), 7}}, {},
                 {}, true, {L"PostExitRequest(window of 7)", L"WaitForEnd(7, " + grace + L")"}, "DriverSessions=1\n"},
        /* 6 */ {"filtered token: a driver that ignores Exit is left to the elevated step", Rights::Filtered, 1, {{7, 1}},
                 {{Window(7), 7}}, {7}, {}, false, {L"PostExitRequest(window of 7)", L"WaitForEnd(7, " + grace + L")"},
                 "DriverSessions=1\n"},
        /* 7 */ {"filtered token: another session's driver is left to the elevated step", Rights::Filtered, 1, {{8, 2}}, {},
                 {}, {}, false, {}, "DriverSessions=2\n"},
        /* 8 */ {"LocalSystem, nobody logged on", Rights::System, 0, {}, {}, {}, {}, true, {}, "DriverSessions=\n"},
        /* 9 */ {"LocalSystem, one user: a helper in the session asks", Rights::System, 0, {{7, 1}}, {}, {}, {1}, true,
                 {L"RunHelperAsSessionUser(1, " + ask + L")", L"WaitForEnd(7, " + grace + L")"}, "DriverSessions=1\n"},
        /* 10 */ {"LocalSystem, two users: one helper in each session", Rights::System, 0, {{7, 1}, {9, 3}}, {}, {}, {1, 3},
                  true,
                  {L"RunHelperAsSessionUser(1, " + ask + L")", L"RunHelperAsSessionUser(3, " + ask + L")",
                   L"WaitForEnd(7, " + grace + L")", L"WaitForEnd(9, " + grace + L")"},
                  "DriverSessions=1,3\n"},
        /* 11 */ {"LocalSystem, a driver that ignores Exit", Rights::System, 0, {{7, 1}}, {}, {7}, {1}, true,
                  {L"RunHelperAsSessionUser(1, " + ask + L")", L"WaitForEnd(7, " + grace + L")", L"Terminate(7)",
                   L"WaitForEnd(7, " + forced + L")"},
                  "DriverSessions=1\n"},
        /* 12 */ {"LocalSystem, a driver in a session without a user (no helper can start there)", Rights::System, 0,
                  {{7, 4}}, {}, {}, {1}, true, {L"Terminate(7)", L"WaitForEnd(7, " + forced + L")"}, "DriverSessions=4\n"},
        /* 13 */ {"a decoy window of another program is never asked", Rights::Elevated, 1, {{7, 1}},
                  {{Window(99), 99}, {Window(7), 7}}, {}, {}, true,
                  {L"PostExitRequest(window of 7)", L"WaitForEnd(7, " + grace + L")"}, "DriverSessions=1\n"},
    };
    for (const StopRow& r : rows) {
        FakePlatform sys;
        sys.Script(r.rights, r.session, r.drivers, r.windows, r.ignoresExit, r.userSessions);
        // The last argument true asks for the state to be kept for the later steps; a removal
        // passes false.
        EXPECT_EQ(setup::StopDrivers(sys, kDir, true), r.wantAllEnded) << r.what;
        // Both queries come first in every row, even when no driver runs. A window counts only if
        // its process is among the drivers found, which is how the decoy of process 99 drops out
        // in row 13.
        std::vector<std::wstring> want = {L"DriverProcesses(" + kDriver + L")", L"DriverWindows()"};
        want.insert(want.end(), r.wantCalls.begin(), r.wantCalls.end());
        const std::wstring kept = r.rights == Rights::Filtered ? kUserState : kState;
        // The state is written after the stop calls, and also when a driver was left running.
        want.push_back(L"WriteNewFile(" + kept + L")");
        // Expected in every row with more than a filtered token, although none of the rows puts
        // such a file there.
        if (r.rights != Rights::Filtered) want.push_back(L"DeleteFile(" + kUserState + L")");  // an earlier one's
        EXPECT_EQ(Calls(sys.calls), Calls(want)) << r.what;
        EXPECT_EQ(sys.files[kept], r.wantState) << r.what;
        // Force only where Windows gives no other way, and never unlogged.
        const bool forced = sys.Called(L"Terminate(");
        // Holds in both directions: force without a log entry fails, and so does a log entry
        // without force.
        EXPECT_EQ(forced, sys.Logged(L"ended by force")) << r.what;
    }
}

// For a removal there is no later step to read a state, so none may be written. The driver here
// withstands both the request and the forced end, and StopDrivers has to return false and log it.
TEST(SetupSteps, StopForRemovalKeepsNothingAndReportsADriverThatStays) {
    FakePlatform sys;
    sys.drivers = {{7, 1}};
    sys.windows = {{Window(7), 7}};
    sys.ignoresExit = {7};
    sys.terminateFails = true;
    EXPECT_FALSE(setup::StopDrivers(sys, kDir, false));
    EXPECT_TRUE(sys.Logged(L"could not be ended"));
    EXPECT_FALSE(sys.Called(L"WriteNewFile("));
    const wchar_t* argv[] = {L"h", L"stop-driver", kDir.c_str()};
    // A second platform with the same situation, so the command line is tried without the calls
    // and log entries of the direct call above.
    FakePlatform again;
    again.drivers = sys.drivers;
    again.windows = sys.windows;
    again.ignoresExit = {7};
    again.terminateFails = true;
    // Exit code 1 means the step was understood but failed; 2 is kept for a command line that was
    // not understood.
    EXPECT_EQ(setup::RunCommand(again, 3, argv), 1) << "a driver left running is not a success";
}

// This is the command that LocalSystem starts in a user's session. It posts the request and
// returns without waiting: the expected calls hold no WaitForEnd, as the wait belongs to the step
// that started it.
TEST(SetupSteps, AskExitInAUsersSessionAsksOnlyTheFoldersDriver) {
    FakePlatform sys;
    sys.rights = Rights::Filtered;
    sys.drivers = {{7, 1}};
    sys.windows = {{Window(99), 99}, {Window(7), 7}};
    EXPECT_TRUE(setup::AskDriversToExit(sys, kDir));
    EXPECT_EQ(Calls(sys.calls), Calls({L"DriverProcesses(" + kDriver + L")", L"DriverWindows()", L"PostExitRequest(window of 7)"}));
    // With a window but no driver process there is nobody to ask, and the result is false. The
    // ask-exit command turns that into exit code 1.
    FakePlatform none;
    none.windows = {{Window(99), 99}};
    EXPECT_FALSE(setup::AskDriversToExit(none, kDir));
}

// The selections have to be read in the first step because the shipped file later takes the place
// of the installed one, and the user's values would be gone by then.
TEST(SetupSteps, TheFirstStepKeepsTheInstalledSelectionsWhileTheFileIsStillThere) {
    const std::string installed = Utf16File("[Language]\r\nLanguageSelect=1\r\nInterfaceSelect=2\r\n");
    for (Rights rights : {Rights::Elevated, Rights::Filtered, Rights::System}) {
        FakePlatform sys;
        sys.rights = rights;
        sys.files[kLang] = installed;
        // Its values differ from the installed file's, so any mixing of old and new shows up: a
        // language of 3 or a session 4 in the result would come from here.
        sys.files[kUserState] = "DriverSessions=4\nLanguageSelect=3\n";  // left by an earlier installation
        ASSERT_TRUE(setup::StopDrivers(sys, kDir, true));
        const std::wstring kept = rights == Rights::Filtered ? kUserState : kState;
        setup::UpgradeState s = setup::ParseState(sys.files[kept]);
        EXPECT_EQ(s.selections.languageSelect, 1);
        EXPECT_EQ(s.selections.interfaceSelect, 2);
        // The installed file has no such key, so the value stays missing instead of being filled
        // with a default.
        EXPECT_FALSE(s.selections.driverSelectType);
        // No driver runs in this test, so the list must be empty; the old state's session 4 may
        // not be carried on.
        EXPECT_TRUE(s.driverSessions.empty());
        if (rights != Rights::Filtered) {
            EXPECT_EQ(sys.files.count(kUserState), 0u) << "an old state of the user's stays";
        }
    }
}

// Prepare is the bridge between a first step that could write only to the user's folder and later
// steps that read only the protected one. Finding no state in either place is normal and counts as
// success.
TEST(SetupSteps, PrepareTakesWhatAFilteredFirstStepKeptIntoTheProtectedFolder) {
    struct Row {
        const char* what;
        Rights rights;
        bool userState;      // the filtered first step kept its state in the user's folder
        bool protectedState; // an elevated first step kept it in the protected folder
        bool wantOk;
        std::string wantProtected;  // "" for none
    };
    // The two states differ in LanguageSelect, 2 against 4, so the result tells which of them it
    // came from.
    const std::string fromUser = "DriverSessions=1\nLanguageSelect=2\n";
    const std::string fromElevated = "DriverSessions=1\nLanguageSelect=4\n";
    const Row rows[] = {
        {"a filtered first step: its state taken over", Rights::System, true, false, true, fromUser},
        {"an elevated first step: its own state stays", Rights::System, false, true, true, fromElevated},
        {"nothing kept (a first installation)", Rights::System, false, false, true, ""},
        {"a filtered token cannot do this step", Rights::Filtered, true, false, false, ""},
    };
    for (const Row& r : rows) {
        FakePlatform sys;
        sys.rights = r.rights;
        if (r.userState) sys.files[kUserState] = fromUser;
        if (r.protectedState) sys.files[kState] = fromElevated;
        // The path of the user's state is handed in as an argument.
        EXPECT_EQ(setup::Prepare(sys, kDir, kUserState), r.wantOk) << r.what;
        // Asks count first, because indexing the map for a missing file would add an empty entry
        // and blur the difference between no file and an empty one.
        EXPECT_EQ(sys.files.count(kState) ? sys.files[kState] : std::string(), r.wantProtected) << r.what;
        if (r.rights == Rights::Filtered) {
            // The refusal comes before the first recorded call, so a filtered token changes
            // nothing.
            EXPECT_TRUE(sys.calls.empty()) << r.what;
            EXPECT_TRUE(sys.Logged(L"needs administrator rights")) << r.what;
        }
    }
}

// The last step reads the state from the protected folder and carries it into the new language
// file, here turning the shipped 3 into 1.
TEST(SetupSteps, FinishOpensQuorinIniToUsersAndCarriesTheSelections) {
    FakePlatform sys;
    const std::string shipped = Utf16File("[Language]\r\nLanguageCount=5\r\nLanguageSelect=3\r\n");
    sys.files[kLang] = shipped;
    sys.files[kIni] = "[Quorin_Config]\r\nLanguage=1\r\n";
    sys.files[kState] = "LanguageSelect=1\n";
    ASSERT_TRUE(setup::FinishFiles(sys, kDir));
    // The order matters: Quorin.ini has to exist before rights can be granted on it. S-1-5-32-545
    // is the Users group, and 0x12019F is FILE_GENERIC_READ (0x120089) combined with
    // FILE_GENERIC_WRITE (0x120116).
    EXPECT_EQ(Calls(sys.calls), Calls({L"CreateIfMissing(" + kIni + L")",
                                       L"GrantOnFile(" + kIni + L", S-1-5-32-545, " + std::to_wstring(0x12019F) + L")",
                                       L"ReplaceFile(" + kLang + L")"}));
    EXPECT_EQ(sys.files[kLang], Utf16File("[Language]\r\nLanguageCount=5\r\nLanguageSelect=1\r\n"));
    // CreateIfMissing must leave an existing Quorin.ini with its content, since it holds the
    // user's settings.
    EXPECT_EQ(sys.files[kIni], "[Quorin_Config]\r\nLanguage=1\r\n");
    // What the editor's read-write open needs, and nothing more: no DELETE, no execute.
    EXPECT_EQ(setup::kQuorinIniUserRights & (DELETE | FILE_EXECUTE | WRITE_DAC | WRITE_OWNER), 0u);
    // Compares with the full combined mask and not with zero, because a non-zero result would also
    // pass with just some of the bits present.
    EXPECT_EQ(setup::kQuorinIniUserRights & (FILE_GENERIC_READ | FILE_GENERIC_WRITE),
              static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_WRITE));
}

// Having nothing to carry is a success, because the shipped file works as it is. Only a write or a
// grant that fails makes the step fail.
TEST(SetupSteps, FinishLeavesTheShippedFileWhenNothingCanBeCarried) {
    struct Row {
        const char* what;
        // Tells a missing state file from an empty one, which the text alone could not.
        bool hasState;
        std::string state;
        bool failWrites;
        bool wantOk;
    };
    // In the third row each value is out of range for its own reason: 42 is beyond the five
    // languages, -5 is negative and 7 is no driver type. The last row keeps a valid language, so a
    // write really is attempted.
    const Row rows[] = {
        {"a first installation (no state)", false, "", false, true},
        {"an unreadable state", true, std::string("\x00\xFF garbage", 10), false, true},
        {"values the new file cannot honour", true, "LanguageSelect=42\nInterfaceSelect=-5\nDriverSelectType=7\n", false, true},
        {"a write that fails", true, "LanguageSelect=1\n", true, false},
    };
    const std::string shipped = Utf16File("[Language]\r\nLanguageCount=5\r\nLanguageSelect=3\r\n");
    for (const Row& r : rows) {
        FakePlatform sys;
        sys.files[kLang] = shipped;
        if (r.hasState) sys.files[kState] = r.state;
        sys.failWrites = r.failWrites;
        EXPECT_EQ(setup::FinishFiles(sys, kDir), r.wantOk) << r.what;
        // Holds for the failed write too: the shipped file must not be left half written.
        EXPECT_EQ(sys.files[kLang], shipped) << r.what;
        // The grant on Quorin.ini does not depend on the selections, so it is expected in every
        // row, including the one whose write fails.
        EXPECT_TRUE(sys.Called(L"GrantOnFile(" + kIni)) << r.what;
    }
    FakePlatform denied;  // the promise "Users may change Quorin.ini" broken: the step fails
    denied.grantError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(setup::FinishFiles(denied, kDir));
}

// The text of <Name>...</Name> inside the first <Parent> element, or "(none)".
std::wstring Element(const std::wstring& xml, const std::wstring& parent, const std::wstring& name) {
    // A plain text search, enough for the small XML made here. The tag is left open because the
    // parent may carry attributes, as in <Principal id="Users">. It also matches an enclosing
    // <Principals>, which does no harm: the range still ends at the first </Principal>.
    size_t p = xml.find(L"<" + parent);
    if (p == std::wstring::npos) return L"(none)";
    size_t end = xml.find(L"</" + parent + L">", p);
    size_t a = xml.find(L"<" + name + L">", p);
    // A child found behind the parent's end belongs to a later element and counts as missing.
    // UserId, for instance, must not be picked up from another part of the task.
    if (a == std::wstring::npos || a > end) return L"(none)";
    // Skips the opening tag, which is the name plus "<" and ">": 9 characters for Enabled.
    a += name.size() + 2;
    size_t b = xml.find(L"</" + name + L">", a);
    return b == std::wstring::npos ? L"(none)" : xml.substr(a, b - a);
}

// The folder name holds &, < and >, which have to be escaped in the XML; unescaped, they would
// break the document or change the command.
TEST(SetupSteps, LogonTaskDefinitionRunsForEveryUserWithoutTheSchemasStoppingDefaults) {
    const std::wstring dir = L"C:\\Tools & <Boards>";
    FakePlatform sys;
    ASSERT_TRUE(setup::CreateLogonTask(sys, dir));
    const std::wstring file = kProtected + L"\\OrvexDriver.task.xml";
    // The file must be written before schtasks is started to read it. /F lets the call replace a
    // task of the same name, so a repeated installation does not fail on it.
    EXPECT_EQ(Calls(sys.calls), Calls({L"WriteNewFile(" + file + L")",
                                       L"RunSystemProgram(schtasks.exe /Create /F /TN OrvexDriver /XML \"" + file + L"\")"}));
    // The file as schtasks reads it: UTF-16LE with its byte-order mark.
    const std::string bytes = sys.files[file];
    // Ends the test on a shorter file, so the checks and the loop below can rely on two bytes
    // being there.
    ASSERT_GE(bytes.size(), 2u);
    ASSERT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    std::wstring xml;
    // Puts each character together from two bytes, low byte first, so 0x3C 0x00 becomes "<". The
    // casts to unsigned char keep bytes from 0x80 up from being sign-extended into the high half.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        xml += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    // The declaration inside the text has to agree with the bytes just decoded.
    EXPECT_NE(xml.find(L"encoding=\"UTF-16\""), std::wstring::npos);

    struct Want {
        const wchar_t* parent;
        const wchar_t* name;
        std::wstring value;
    };
    // A value of "(none)" demands that the element is absent. The settings are written out even
    // where they look obvious, because leaving out the battery or time limit elements would bring
    // in defaults that stop the driver.
    const Want wants[] = {
        {L"Principal", L"GroupId", L"S-1-5-32-545"},  // the local Users group: whoever logs on
        {L"Principal", L"RunLevel", L"HighestAvailable"},
        {L"Principal", L"UserId", L"(none)"},          // no account, no stored password
        {L"Principal", L"LogonType", L"(none)"},
        {L"LogonTrigger", L"UserId", L"(none)"},       // any user's logon
        {L"LogonTrigger", L"Enabled", L"true"},
        {L"Settings", L"DisallowStartIfOnBatteries", L"false"},
        {L"Settings", L"StopIfGoingOnBatteries", L"false"},
        {L"Settings", L"ExecutionTimeLimit", L"PT0S"},  // no time limit
        {L"Settings", L"MultipleInstancesPolicy", L"IgnoreNew"},
        {L"Settings", L"Enabled", L"true"},
        {L"Exec", L"Command", L"C:\\Tools &amp; &lt;Boards&gt;\\OrvexDriver.exe"},
        {L"Exec", L"WorkingDirectory", L"C:\\Tools &amp; &lt;Boards&gt;"},
        {L"Exec", L"Arguments", L"(none)"},
    };
    for (const Want& w : wants)
        EXPECT_EQ(Element(xml, w.parent, w.name), w.value) << Utf8(w.parent) << "/" << Utf8(w.name);
    // Normal priority: 4 to 6 (the schema's default, 7, is below normal).
    const std::wstring priority = Element(xml, L"Settings", L"Priority");
    // Compared as text, so a missing Priority element, read as "(none)", fails as well.
    EXPECT_TRUE(priority == L"4" || priority == L"5" || priority == L"6") << Utf8(priority);
    // The action's Context refers to the principal's id, so the two must carry the same name, here
    // "Users".
    EXPECT_NE(xml.find(L"<Actions Context=\"Users\">"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<Principal id=\"Users\">"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<LogonTrigger>"), std::wstring::npos);

    // Writing the file is not enough: an exit code other than 0 from schtasks has to make the step
    // fail.
    sys.systemProgramExit = 1;
    EXPECT_FALSE(setup::CreateLogonTask(sys, dir));
    FakePlatform filtered;
    filtered.rights = Rights::Filtered;
    EXPECT_FALSE(setup::CreateLogonTask(filtered, dir));
    // The rights are checked before anything is written, so no task file is left behind by a
    // refused call.
    EXPECT_TRUE(filtered.calls.empty());
    // A fresh platform, so that the deletion is the only call in its list.
    FakePlatform removal;
    EXPECT_TRUE(setup::DeleteLogonTask(removal));
    EXPECT_EQ(Calls(removal.calls), Calls({L"RunSystemProgram(schtasks.exe /Delete /F /TN OrvexDriver)"}));
}

// Checks first that the step passes on the right access list, then lets Windows parse that list
// and inspects the result entry by entry.
TEST(SetupSteps, TheInstallationFolderGetsProgramFilesRights) {
    FakePlatform sys;
    ASSERT_TRUE(setup::SecureFolder(sys, kDir));
    // Must stop the test if there is no call, since the next line reads the first element.
    ASSERT_EQ(sys.calls.size(), 1u);
    EXPECT_EQ(sys.calls[0], L"ProtectFolder(" + kDir + L", " + setup::kInstallFolderSddl + L")");

    // The list as Windows reads it: protected, owned by Administrators, three entries inherited
    // by everything inside; Users may read and run, not write.
    PSECURITY_DESCRIPTOR sd = nullptr;
    // From here on real Windows functions work on the constant itself; the fake platform plays no
    // part.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(setup::kInstallFolderSddl, SDDL_REVISION_1, &sd, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    // A protected list takes no entries from the parent folder, so a wider right granted further
    // up does not reach the installation folder.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    PSID owner = nullptr;
    BOOL defaulted = FALSE, present = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &owner, &defaulted));
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    // Ends the test on any other number, because the loop below reads exactly three entries.
    ASSERT_EQ(dacl->AceCount, 3);
    struct Want {
        WELL_KNOWN_SID_TYPE who;
        DWORD mask;
    };
    // In the order of the entries in the list, which the loop compares by position.
    const Want wants[] = {{WinLocalSystemSid, FILE_ALL_ACCESS}, {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
                          {WinBuiltinUsersSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE}};
    for (DWORD i = 0; i < 3; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << i;
        // An exact comparison, so the entries apply to the folder itself as well as to the files
        // and folders in it: an added INHERIT_ONLY_ACE flag would fail here.
        EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) << i;
        // The SID is stored inside the entry and begins at SidStart, so the address of that field
        // serves as the pointer to it.
        EXPECT_TRUE(IsWellKnownSid(&ace->SidStart, wants[i].who)) << i;
        // Equality and not a bit test: a single extra right for Users, such as writing, has to
        // fail.
        EXPECT_EQ(ace->Mask, wants[i].mask) << i;
    }
    // Frees the one block that Windows allocated. The owner and the access list point into it, so
    // they may not be used after this.
    LocalFree(sd);

    // Two ways to fail: a filtered token, and a platform that refuses to set the rights.
    FakePlatform filtered;
    filtered.rights = Rights::Filtered;
    EXPECT_FALSE(setup::SecureFolder(filtered, kDir));
    FakePlatform refused;
    refused.grantError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(setup::SecureFolder(refused, kDir));
}

struct RestartRow {
    const char* what;
    Rights rights;
    DWORD session;
    std::string kept;  // the sessions file; "" for none
    // The error that every start reports in this row; 0 lets the starts succeed.
    DWORD startError;
    bool wantOk;
    // Only the calls that start a program, in order; other calls are filtered out before the
    // comparison.
    std::vector<std::wstring> wantStarts;
};

// How the driver is started depends on who runs the helper. An elevated helper starts it directly
// and only in its own session, a filtered one asks the shell for elevation, and LocalSystem starts
// it in each kept session as that session's user.
TEST(SetupSteps, RestartStartsTheDriverWhereItRanAsThatSessionsUser) {
    const std::wstring here = L"StartProgram(" + kDriver + L", " + kDir + L")";
    const std::wstring consent = L"StartProgramElevated(" + kDriver + L", " + kDir + L")";
    auto as = [](int s) { return L"StartProgramAsSessionUser(" + std::to_wstring(s) + L", " + kDriver + L", " + kDir + L")"; };
    // Row 6 drops session 0 and the repeated 1, so "0,1,3,1" leads to two starts, in 1 and 3.
    // Leaving another user's session alone, as in row 4, is not a failure.
    const RestartRow rows[] = {
        /* 1 */ {"nothing kept", Rights::Elevated, 1, "", 0, true, {}},
        /* 2 */ {"none ran", Rights::Elevated, 1, "DriverSessions=\n", 0, true, {}},
        /* 3 */ {"elevated, it ran here", Rights::Elevated, 1, "DriverSessions=1\n", 0, true, {here}},
        /* 4 */ {"elevated, it ran in another user's session: that logon starts it", Rights::Elevated, 1,
                 "DriverSessions=2\n", 0, true, {}},
        /* 5 */ {"filtered token, it ran here: through the shell, which asks for consent", Rights::Filtered, 1,
                 "DriverSessions=1\n", 0, true, {consent}},
        /* 6 */ {"LocalSystem: in each session as its user, never in session 0", Rights::System, 0,
                 "DriverSessions=0,1,3,1\n", 0, true, {as(1), as(3)}},
        /* 7 */ {"LocalSystem: a start that fails is reported", Rights::System, 0, "DriverSessions=2\n", 1314, false, {as(2)}},
    };
    for (const RestartRow& r : rows) {
        FakePlatform sys;
        sys.rights = r.rights;
        sys.session = r.session;
        sys.startError = r.startError;
        // Restart looks where StopDrivers with the same rights left its state.
        const std::wstring kept = r.rights == Rights::Filtered ? kUserState : kState;
        if (!r.kept.empty()) sys.files[kept] = r.kept;
        EXPECT_EQ(setup::Restart(sys, kDir), r.wantOk) << r.what;
        std::vector<std::wstring> starts;
        for (const auto& c : sys.calls)
            if (c.compare(0, 5, L"Start") == 0) starts.push_back(c);
        EXPECT_EQ(Calls(starts), Calls(r.wantStarts)) << r.what;
        // The state is used up by the restart, even when a start fails as in row 7, so a later run
        // cannot start drivers from an outdated list.
        EXPECT_EQ(sys.files.count(kept), 0u) << r.what;
        if (r.rights == Rights::System) {
            // The opening parenthesis belongs to the search: without it StartProgramAsSessionUser,
            // the call LocalSystem should make, would match too.
            EXPECT_FALSE(sys.Called(L"StartProgram(")) << "never as LocalSystem: " << r.what;
        }
    }
}

// RunCommand returns 0 for a step that was done, 1 for one that failed and 2 for a command line it
// does not understand, whether through an unknown command or a wrong number of arguments.
TEST(SetupSteps, CommandLines) {
    struct Row {
        std::vector<const wchar_t*> args;
        int wantExit;
        std::wstring wantCall;  // the first call that shows the folder was understood
    };
    const Row rows[] = {
        {{L"h"}, 2, L""},
        {{L"h", L"dance", L"C:\\x"}, 2, L""},
        {{L"h", L"prepare"}, 2, L""},
        {{L"h", L"prepare", L"C:\\x", L"C:\\u\\OrvexSetup.state"}, 0, L"DriverProcesses(C:\\x\\OrvexDriver.exe)"},
        {{L"h", L"prepare", L"C:\\x", L"C:\\u", L"more"}, 2, L""},
        {{L"h", L"finish", L"C:\\x", L"C:\\state"}, 2, L""},  // the old form: the helper chooses where it keeps things
        {{L"h", L"task-delete", L"C:\\x"}, 2, L""},
        {{L"h", L"secure-folder", L"C:\\Program Files\\Orvex Whiteboard\\."}, 0,
         L"ProtectFolder(C:\\Program Files\\Orvex Whiteboard, "},
        {{L"h", L"stop-driver", L"C:\\Orvex\\"}, 0, L"DriverProcesses(C:\\Orvex\\OrvexDriver.exe)"},
        {{L"h", L"stop-for-upgrade", L"C:\\Orvex"}, 0, L"WriteNewFile(" + kState + L")"},
        {{L"h", L"ask-exit", L"C:\\Orvex"}, 1, L"DriverWindows()"},  // nothing to ask
        {{L"h", L"task-delete"}, 0, L"RunSystemProgram(schtasks.exe /Delete /F /TN OrvexDriver)"},
    };
    for (const Row& r : rows) {
        FakePlatform sys;
        // The count includes the program's own name, the "h" in front, as in a real argument list.
        EXPECT_EQ(setup::RunCommand(sys, static_cast<int>(r.args.size()), r.args.data()), r.wantExit) << Utf8(r.args.back());
        // Rows without an expected call are those with exit code 2, and there the platform must
        // not have been touched at all.
        if (!r.wantCall.empty()) EXPECT_TRUE(sys.Called(r.wantCall)) << Utf8(r.wantCall) << "\n" << Utf8(Calls(sys.calls));
        else EXPECT_TRUE(sys.calls.empty());
    }
}

}  // namespace
