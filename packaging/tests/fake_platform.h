// A setup platform that records every call and answers from a small scripted world: files in
// memory, at most one driver window, processes that end or do not.
#pragma once
#include "setup_platform.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace setup_test {

class FakePlatform : public setup::ISetupPlatform {
public:
    std::map<std::wstring, std::string> files;
    std::vector<std::wstring> calls;  // "name(args)" in call order
    HWND driverWindow = nullptr;
    DWORD driverPid = 0;
    bool endsOnExitCommand = true;        // the driver's process ends after the Exit command
    std::vector<DWORD> windowlessDrivers; // processes of the driver image without a window
    std::set<DWORD> ended;
    bool serviceSession = false;
    DWORD startError = 0;
    long systemProgramExit = 0;
    DWORD grantError = 0;
    bool failWrites = false;

    bool ReadFile(const std::wstring& path, std::string& bytes) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        bytes = it->second;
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
        files.emplace(path, std::string());
        return true;
    }
    bool DeleteFile(const std::wstring& path) override {
        calls.push_back(L"DeleteFile(" + path + L")");
        return files.erase(path) > 0;
    }
    DWORD GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) override {
        calls.push_back(L"GrantOnFile(" + path + L", " + sid + L", " + std::to_wstring(rights) + L")");
        return grantError;
    }
    long RunSystemProgram(const wchar_t* program, const std::wstring& arguments) override {
        calls.push_back(std::wstring(L"RunSystemProgram(") + program + L" " + arguments + L")");
        return systemProgramExit;
    }
    HWND FindDriverWindow() override {
        calls.push_back(L"FindDriverWindow()");
        return ended.count(driverPid) ? nullptr : driverWindow;
    }
    DWORD WindowProcess(HWND) override { return driverPid; }
    bool PostCommand(HWND, WORD command) override {
        calls.push_back(L"PostCommand(" + std::to_wstring(command) + L")");
        if (endsOnExitCommand) ended.insert(driverPid);
        return true;
    }
    bool WaitForProcessEnd(DWORD pid, DWORD ms) override {
        calls.push_back(L"WaitForProcessEnd(" + std::to_wstring(pid) + L", " + std::to_wstring(ms) + L")");
        return ended.count(pid) > 0;
    }
    bool TerminateProcess(DWORD pid) override {
        calls.push_back(L"TerminateProcess(" + std::to_wstring(pid) + L")");
        ended.insert(pid);
        return true;
    }
    std::vector<DWORD> ProcessesOfImage(const std::wstring& image) override {
        calls.push_back(L"ProcessesOfImage(" + image + L")");
        std::vector<DWORD> alive;
        for (DWORD pid : windowlessDrivers)
            if (!ended.count(pid)) alive.push_back(pid);
        return alive;
    }
    DWORD StartProgram(const std::wstring& program, const std::wstring& folder) override {
        calls.push_back(L"StartProgram(" + program + L", " + folder + L")");
        return startError;
    }
    bool InServiceSession() override { return serviceSession; }
    void Log(const std::wstring& line) override { log.push_back(line); }

    std::vector<std::wstring> log;
    bool Called(const std::wstring& prefix) const {
        for (const auto& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
};

}  // namespace setup_test
