// The real system calls of the setup steps. Every call is written to the setup log with its
// arguments and result, so an installation can be followed (and checked) afterwards.
#pragma once
#include "setup_platform.h"

namespace setup {

class WinSetupPlatform : public ISetupPlatform {
public:
    explicit WinSetupPlatform(std::wstring logPath) : m_logPath(std::move(logPath)) {}

    bool ReadFile(const std::wstring& path, std::string& bytes) override;
    bool ReplaceFile(const std::wstring& path, const std::string& bytes) override;
    bool CreateIfMissing(const std::wstring& path) override;
    bool DeleteFile(const std::wstring& path) override;
    DWORD GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) override;
    long RunSystemProgram(const wchar_t* program, const std::wstring& arguments) override;
    HWND FindDriverWindow() override;
    DWORD WindowProcess(HWND window) override;
    bool PostCommand(HWND window, WORD command) override;
    bool WaitForProcessEnd(DWORD pid, DWORD ms) override;
    bool TerminateProcess(DWORD pid) override;
    std::vector<DWORD> ProcessesOfImage(const std::wstring& image) override;
    DWORD StartProgram(const std::wstring& program, const std::wstring& folder) override;
    bool InServiceSession() override;
    void Log(const std::wstring& line) override;

private:
    std::wstring m_logPath;  // appended to, one UTF-8 line per event
};

// %TEMP%\OrvexSetup.log, the log both installers leave beside their own.
std::wstring DefaultLogPath();

}  // namespace setup
