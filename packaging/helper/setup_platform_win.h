// The real system calls of the setup steps. Every call that changes something is written to the
// setup log with its arguments and result, so an installation can be followed (and checked)
// afterwards. The log is OrvexSetup.log in the protected folder, or in the user's own folder when
// the helper runs with a filtered token; its lines also go to the standard output, which the
// NSIS setup copies into its own log.
#pragma once
#include "setup_platform.h"

#include <map>
#include <memory>

namespace setup {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

class WinSetupPlatform : public ISetupPlatform {
public:
    WinSetupPlatform();

    Rights RunsWith() override { return m_rights; }
    DWORD CurrentSession() override;
    std::wstring ProtectedFolder() override;
    std::wstring UserFolder() override;
    bool ReadFile(const std::wstring& path, std::string& bytes) override;
    bool WriteNewFile(const std::wstring& path, const std::string& bytes) override;
    bool ReplaceFile(const std::wstring& path, const std::string& bytes) override;
    bool CreateIfMissing(const std::wstring& path) override;
    bool DeleteFile(const std::wstring& path) override;
    DWORD GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) override;
    DWORD ProtectFolder(const std::wstring& folder, const wchar_t* sddl) override;
    long RunSystemProgram(const wchar_t* program, const std::wstring& arguments) override;
    std::vector<DriverProcess> DriverProcesses(const std::wstring& image) override;
    std::vector<DriverWindow> DriverWindows() override;
    bool PostExitRequest(HWND window) override;
    bool WaitForEnd(DWORD pid, DWORD ms) override;
    bool Terminate(DWORD pid) override;
    std::vector<DWORD> UserSessions() override;
    long RunHelperAsSessionUser(DWORD session, const std::wstring& arguments) override;
    DWORD StartProgram(const std::wstring& program, const std::wstring& folder) override;
    DWORD StartProgramElevated(const std::wstring& program, const std::wstring& folder) override;
    DWORD StartProgramAsSessionUser(DWORD session, const std::wstring& program, const std::wstring& folder) override;
    void Log(const std::wstring& line) override;

private:
    Rights m_rights;
    bool m_protectedTried = false;
    std::wstring m_protected;
    bool m_userTried = false;
    std::wstring m_user;
    // One handle per driver process found, kept for its wait and a forced end.
    std::map<DWORD, Handle> m_processes;
    bool m_logging = false;  // a log line is being written (the log's folder is made on the way)
};

// Before anything else in the process: libraries come from the system folder only, never from
// the program's own (temporary) folder or the current one.
void RestrictLibrarySearch();

}  // namespace setup
