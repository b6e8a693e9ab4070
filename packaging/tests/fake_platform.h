// A setup platform that records every call and answers from a small scripted world: files in
// memory, driver processes in sessions with or without a window on this desktop, processes that
// end when asked or not, and the rights the helper runs with.
#pragma once
#include "setup_platform.h"

#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace setup_test {

const std::wstring kProtected = L"C:\\ProgramData\\Orvex\\Setup";
const std::wstring kUserOwn = L"C:\\Users\\teacher\\AppData\\Local\\Orvex";

// `ended` ties the calls together: Ask and Terminate add process ids to it, while DriverProcesses,
// DriverWindows and WaitForEnd answer from it. `drivers` and `windows` keep their scripted entries
// throughout.
class FakePlatform : public setup::ISetupPlatform {
public:
    setup::Rights rights = setup::Rights::Elevated;
    DWORD session = 1;                              // this process's session
    // Keyed by the path exactly as given. Unlike on Windows, a difference in case makes it another
    // file.
    std::map<std::wstring, std::string> files;
    std::vector<std::wstring> calls;                // "name(args)" in call order
    std::vector<setup::DriverProcess> drivers;      // processes of the folder's driver
    std::vector<setup::DriverWindow> windows;       // this desktop's windows with the property
    std::set<DWORD> ignoresExit;                    // drivers that stay after the request
    std::set<DWORD> ended;
    std::vector<DWORD> userSessions;                // sessions with a logged-on user
    bool terminateFails = false;
    long systemProgramExit = 0;
    DWORD startError = 0;
    // Returned by both GrantOnFile and ProtectFolder.
    DWORD grantError = 0;
    // Makes WriteNewFile and ReplaceFile fail. CreateIfMissing and DeleteFile do not look at it.
    bool failWrites = false;
    std::vector<std::wstring> log;

    // The world of one row: whose rights, which session, the drivers and this desktop's windows.
    void Script(setup::Rights r, DWORD s, std::vector<setup::DriverProcess> d, std::vector<setup::DriverWindow> w,
                std::set<DWORD> ignoring, std::vector<DWORD> users) {
        // Only these six fields are set. Files, calls, log and `ended` keep what earlier use left
        // there, so a process id that has ended would stay ended in a later row on the same
        // object.
        rights = r;
        session = s;
        drivers = std::move(d);
        windows = std::move(w);
        ignoresExit = std::move(ignoring);
        userSessions = std::move(users);
    }

    setup::Rights RunsWith() override { return rights; }
    DWORD CurrentSession() override { return session; }
    // Empty for a filtered token, so a step that skips KeepFolder and asks for this folder
    // directly meets its own failure path.
    std::wstring ProtectedFolder() override { return rights == setup::Rights::Filtered ? std::wstring() : kProtected; }
    std::wstring UserFolder() override { return kUserOwn; }

    // Reads are not recorded in `calls`, and `bytes` is left untouched when the file is missing.
    bool ReadFile(const std::wstring& path, std::string& bytes) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        bytes = it->second;
        return true;
    }
    bool WriteNewFile(const std::wstring& path, const std::string& bytes) override {
        // Recorded before the scripted failure, so a test can see the attempt as well.
        calls.push_back(L"WriteNewFile(" + path + L")");
        if (failWrites) return false;
        files[path] = bytes;
        return true;
    }
    bool ReplaceFile(const std::wstring& path, const std::string& bytes) override {
        calls.push_back(L"ReplaceFile(" + path + L")");
        if (failWrites) return false;
        files[path] = bytes;
        return true;
    }
    bool CreateIfMissing(const std::wstring& path) override {
        calls.push_back(L"CreateIfMissing(" + path + L")");
        // emplace leaves an existing entry alone, so a file that is already there keeps its
        // content.
        files.emplace(path, std::string());
        return true;
    }
    bool DeleteFile(const std::wstring& path) override {
        calls.push_back(L"DeleteFile(" + path + L")");
        return files.erase(path) > 0;
    }
    DWORD GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD mask) override {
        // The mask is recorded in decimal: 0x12019F appears as 1180063.
        calls.push_back(L"GrantOnFile(" + path + L", " + sid + L", " + std::to_wstring(mask) + L")");
        return grantError;
    }
    DWORD ProtectFolder(const std::wstring& folder, const wchar_t* sddl) override {
        calls.push_back(L"ProtectFolder(" + folder + L", " + sddl + L")");
        return grantError;
    }
    long RunSystemProgram(const wchar_t* program, const std::wstring& arguments) override {
        calls.push_back(std::wstring(L"RunSystemProgram(") + program + L" " + arguments + L")");
        return systemProgramExit;
    }
    std::vector<setup::DriverProcess> DriverProcesses(const std::wstring& image) override {
        // The image is recorded but does not filter: the scripted drivers are returned for any
        // path.
        calls.push_back(L"DriverProcesses(" + image + L")");
        std::vector<setup::DriverProcess> alive;
        for (const auto& d : drivers)
            if (!ended.count(d.pid)) alive.push_back(d);
        return alive;
    }
    std::vector<setup::DriverWindow> DriverWindows() override {
        calls.push_back(L"DriverWindows()");
        std::vector<setup::DriverWindow> shown;
        for (const auto& w : windows)
            if (!ended.count(w.pid)) shown.push_back(w);
        return shown;
    }
    // Succeeds even for a handle that no scripted window has. In that case nothing is recorded and
    // nobody is asked.
    bool PostExitRequest(HWND window) override {
        for (const auto& w : windows)
            if (w.window == window) {
                calls.push_back(L"PostExitRequest(window of " + std::to_wstring(w.pid) + L")");
                Ask(w.pid);
            }
        return true;
    }
    bool WaitForEnd(DWORD pid, DWORD ms) override {
        calls.push_back(L"WaitForEnd(" + std::to_wstring(pid) + L", " + std::to_wstring(ms) + L")");
        // No time passes here. A process has ended by the time of the call or it has not, and `ms`
        // only shows up in the record.
        return ended.count(pid) > 0;
    }
    bool Terminate(DWORD pid) override {
        calls.push_back(L"Terminate(" + std::to_wstring(pid) + L")");
        if (terminateFails) return false;
        ended.insert(pid);
        return true;
    }
    std::vector<DWORD> UserSessions() override {
        // Session users exist only for LocalSystem, whatever the script says for other rights.
        return rights == setup::Rights::System ? userSessions : std::vector<DWORD>();
    }
    long RunHelperAsSessionUser(DWORD s, const std::wstring& arguments) override {
        calls.push_back(L"RunHelperAsSessionUser(" + std::to_wstring(s) + L", " + arguments + L")");
        // The helper there asks the drivers with a window on that session's desktop.
        for (const auto& d : drivers)
            if (d.session == s) Ask(d.pid);
        return 0;
    }
    DWORD StartProgram(const std::wstring& program, const std::wstring& folder) override {
        calls.push_back(L"StartProgram(" + program + L", " + folder + L")");
        // `startError` is shared by the three ways of starting a program. The recorded name tells
        // which one was used.
        return startError;
    }
    DWORD StartProgramElevated(const std::wstring& program, const std::wstring& folder) override {
        calls.push_back(L"StartProgramElevated(" + program + L", " + folder + L")");
        return startError;
    }
    DWORD StartProgramAsSessionUser(DWORD s, const std::wstring& program, const std::wstring& folder) override {
        calls.push_back(L"StartProgramAsSessionUser(" + std::to_wstring(s) + L", " + program + L", " + folder + L")");
        return startError;
    }
    void Log(const std::wstring& line) override { log.push_back(line); }

    // Matches the start of a record, so "Terminate(" finds any forced end. "Terminate(12" would
    // also match process 123, so close the bracket for an exact id.
    bool Called(const std::wstring& prefix) const {
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    bool Logged(const std::wstring& part) const {
        for (const auto& l : log)
            if (l.find(part) != std::wstring::npos) return true;
        return false;
    }

private:
    // An asked driver ends at once unless it is listed in `ignoresExit`. Such a driver leaves only
    // through Terminate.
    void Ask(DWORD pid) {
        if (!ignoresExit.count(pid)) ended.insert(pid);
    }
};

}  // namespace setup_test
