// What the setup steps ask of Windows, behind one interface: the real one (WinSetupPlatform,
// setup_platform_win.*) makes the calls and writes every one that changes something, with its
// result, into the setup log; the steps' tests pass a fake (packaging/tests/fake_platform.h) that
// records every call and answers from a scripted world.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace setup {

// Whose rights the helper runs with. An installer runs it in one of three ways: elevated from
// an administrator's desktop; impersonating the user's filtered token (Windows Installer's
// immediate actions of an installation started without elevation); or as LocalSystem in
// session 0 (deferred actions, and deployment through Group Policy, Intune or a service).
enum class Rights { Elevated, Filtered, System };

// A process running the installation folder's OrvexDriver.exe, found by its image path.
struct DriverProcess {
    DWORD pid = 0;
    DWORD session = 0;
};

// A window carrying the driver's instance property on this desktop, and its process.
struct DriverWindow {
    HWND window = nullptr;
    DWORD pid = 0;
};

class ISetupPlatform {
public:
    virtual ~ISetupPlatform() = default;

    virtual Rights RunsWith() = 0;
    virtual DWORD CurrentSession() = 0;

    // The folder only administrators and SYSTEM may write (ProgramData\Orvex\Setup), made or
    // taken back with that access list; empty when it cannot be had.
    virtual std::wstring ProtectedFolder() = 0;
    // The user's own folder for what an unelevated step keeps between its steps
    // (LocalAppData\Orvex), written with the user's own rights; empty when it cannot be had.
    virtual std::wstring UserFolder() = 0;

    // Files. Reads refuse a link, a reparse point or a file with more than one name; writes
    // make a new file (a name that exists is removed first, never written through).
    virtual bool ReadFile(const std::wstring& path, std::string& bytes) = 0;
    virtual bool WriteNewFile(const std::wstring& path, const std::string& bytes) = 0;
    // Written beside the file and moved over it: the file is either the old one or the new one.
    virtual bool ReplaceFile(const std::wstring& path, const std::string& bytes) = 0;
    virtual bool CreateIfMissing(const std::wstring& path) = 0;  // an empty file; an existing one untouched
    virtual bool DeleteFile(const std::wstring& path) = 0;

    // Adds "allow `rights` to `sid`" to the file's own access list, keeping its entries, through
    // a handle that does not follow a link; a reparse point or a file with more than one name is
    // refused. Returns the Win32 error of the first call that failed, or ERROR_SUCCESS.
    virtual DWORD GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) = 0;
    // Sets the folder's access list to `sddl` (protected: nothing inherited from its parent),
    // through a handle that does not follow a link. Win32 error or ERROR_SUCCESS.
    virtual DWORD ProtectFolder(const std::wstring& folder, const wchar_t* sddl) = 0;

    // Runs a program of the system folder with `arguments` and waits; its exit code, or -1.
    virtual long RunSystemProgram(const wchar_t* program, const std::wstring& arguments) = 0;

    // Processes of `image` (full path, case-insensitive). Each is opened once; the handle is kept
    // for the wait and a forced end, so a number reused by another process is never touched.
    virtual std::vector<DriverProcess> DriverProcesses(const std::wstring& image) = 0;
    // Windows of this desktop with the driver's instance property, whoever owns them.
    virtual std::vector<DriverWindow> DriverWindows() = 0;
    // Posts the driver's exit request (names.h) to the window.
    virtual bool PostExitRequest(HWND window) = 0;
    // Waits up to `ms` for a process of DriverProcesses to end: true when it ended.
    virtual bool WaitForEnd(DWORD pid, DWORD ms) = 0;
    // Ends a process of DriverProcesses by force; false when Windows refuses.
    virtual bool Terminate(DWORD pid) = 0;

    // Sessions with a logged-on user (LocalSystem only; empty elsewhere).
    virtual std::vector<DWORD> UserSessions() = 0;
    // Runs this helper with `arguments` in `session` as that session's user, and waits (LocalSystem
    // only). Its exit code, or -1.
    virtual long RunHelperAsSessionUser(DWORD session, const std::wstring& arguments) = 0;

    // Starts `program` in `folder` without waiting. Win32 error or 0.
    //   StartProgram: with this process's rights, on its desktop;
    //   StartProgramElevated: through the shell, which asks for consent where the program needs it;
    //   StartProgramAsSessionUser: as the user of `session`, with that user's full token when the
    //     user is an administrator (LocalSystem only).
    virtual DWORD StartProgram(const std::wstring& program, const std::wstring& folder) = 0;
    virtual DWORD StartProgramElevated(const std::wstring& program, const std::wstring& folder) = 0;
    virtual DWORD StartProgramAsSessionUser(DWORD session, const std::wstring& program, const std::wstring& folder) = 0;

    virtual void Log(const std::wstring& line) = 0;
};

}  // namespace setup
