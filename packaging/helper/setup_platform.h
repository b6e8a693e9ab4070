// The system calls the setup steps make, behind one interface: the real one (setup_platform.cpp)
// makes them and writes each with its result into the setup log; tests pass a fake that records.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace setup {

class ISetupPlatform {
public:
    virtual ~ISetupPlatform() = default;

    // Files (whole-file reads and an atomic replace in the file's own folder).
    virtual bool ReadFile(const std::wstring& path, std::string& bytes) = 0;
    virtual bool ReplaceFile(const std::wstring& path, const std::string& bytes) = 0;
    virtual bool CreateIfMissing(const std::wstring& path) = 0;  // an empty file; an existing one untouched
    virtual bool DeleteFile(const std::wstring& path) = 0;

    // Adds "allow `rights` to `sid`" to the file's own access list, keeping its entries.
    // Returns the Win32 error of the first call that failed, or ERROR_SUCCESS.
    virtual DWORD GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) = 0;

    // Runs a program of the system folder with `arguments` and waits; its exit code, or -1.
    virtual long RunSystemProgram(const wchar_t* program, const std::wstring& arguments) = 0;

    // The driver's notify window (found by its single-instance property), or null.
    virtual HWND FindDriverWindow() = 0;
    virtual DWORD WindowProcess(HWND window) = 0;
    virtual bool PostCommand(HWND window, WORD command) = 0;
    // Waits up to `ms` for the process to end: true when it ended (or is gone).
    virtual bool WaitForProcessEnd(DWORD pid, DWORD ms) = 0;
    virtual bool TerminateProcess(DWORD pid) = 0;
    // Processes whose image is `image` (full path, case-insensitive), for those without a window.
    virtual std::vector<DWORD> ProcessesOfImage(const std::wstring& image) = 0;

    // Starts `program` in `folder` with the caller's rights, without waiting. Win32 error or 0.
    virtual DWORD StartProgram(const std::wstring& program, const std::wstring& folder) = 0;
    // True when this process runs in session 0 (a service's), where no user's desktop is.
    virtual bool InServiceSession() = 0;

    virtual void Log(const std::wstring& line) = 0;
};

}  // namespace setup
