// Files, processes, windows and waits as the tests see them from outside a program: the
// folders of this build tree, temporary folders, a started program, its windows and their
// texts, and waiting for a condition. Running OrvexDriver.exe from a temporary program folder
// of the test's own: tests that do must be registered with LOCK orvexdriver (one driver per logon).
#pragma once
#include <windows.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvextest {

using namespace std::chrono_literals;

// The folder of the running program, without trailing backslash (whatever its length).
std::wstring TestExeFolder();
// <test folder>\..\dist and <test folder>\..\standins of this build tree.
std::wstring DistFolder();
std::wstring StandinFolder();
// A file of the shipped i686 build's installation folder (the one ORVEX_WIN32_DIST_DIR names),
// by its path in that folder (L"HantRes.dll", L"..\\setup\\OrvexSetupHelper.exe"); empty when
// this build names no shipped build.
std::wstring ShippedFile(const std::wstring& name);

// Writes text to a file as UTF-16LE with a byte-order mark (how the language file ships).
bool WriteUtf16File(const std::wstring& path, const std::wstring& text);
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name = L"");
// Copies a folder with everything inside it into `to` (made when missing); false when a copy failed.
bool CopyTree(const std::wstring& from, const std::wstring& to);
std::string ReadBytes(const std::wstring& path);
// True when a file (not a folder) of that name exists.
bool FileExists(const std::wstring& path);

struct ModuleFree {
    using pointer = HMODULE;
    void operator()(HMODULE h) const { FreeLibrary(h); }
};
using UniqueModule = std::unique_ptr<HMODULE, ModuleFree>;
// Maps the file for its resources only: no code of it runs (a 32-bit file can be read too).
UniqueModule LoadAsResourceFile(const std::wstring& path);

// A fresh folder under %TEMP%, removed with its contents on destruction.
class TempFolder {
public:
    explicit TempFolder(const wchar_t* prefix = L"orvex");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

// A program folder holding a copy of OrvexDriver.exe from the build's dist folder.
class DriverFolder : public TempFolder {
public:
    DriverFolder();
    bool ok() const { return m_ok; }
    std::wstring exe() const { return path() + L"\\OrvexDriver.exe"; }
    std::wstring languageFile() const { return path() + L"\\OrvexDriver_language.ini"; }
    // Copies a stand-in (e.g. L"Orvex.dll") from the build's stand-in folder beside the driver.
    bool AddStandin(const std::wstring& name);
    bool WriteLanguageFile(const std::wstring& text) { return WriteUtf16File(languageFile(), text); }

private:
    bool m_ok = false;
};

// One started process; terminated on destruction if it still runs.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts exe with the given working directory (the program folder when empty).
    bool Start(const std::wstring& exe, const std::wstring& workDir = L"", const std::wstring& args = L"");
    DWORD pid() const { return m_pid; }
    HANDLE handle() const { return m_hProcess; }
    bool Running() const;
    // The exit code, or -1 (as DWORD) on time-out.
    DWORD WaitExit(std::chrono::milliseconds timeout = 20s);
    void Kill();

private:
    HANDLE m_hProcess = nullptr;
    DWORD m_pid = 0;
};

// Top-level windows of a process (any, when pid is 0), by class (null = any) and with a window
// property (null = any).
std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* className = nullptr, const wchar_t* propName = nullptr);
// Visible top-level windows of a process (any, when pid is 0) with that class and title (null = any).
std::vector<HWND> FindVisibleWindows(DWORD pid, const wchar_t* className, const wchar_t* title);
// The first of them, or null.
HWND FindVisibleWindow(DWORD pid, const wchar_t* className, const wchar_t* title);
// Waits until a window of WindowsOf exists; null on time-out.
HWND WaitForWindow(DWORD pid, const wchar_t* className, const wchar_t* propName = nullptr,
                   std::chrono::milliseconds timeout = 20s);
// The driver's notify window: the window carrying the single-instance property.
HWND WaitForDriverWindow(DWORD pid, std::chrono::milliseconds timeout = 20s);
// The property that marks the running driver's notify window.
extern const wchar_t kInstanceProp[];

// A window's text, read with WM_GETTEXT so that another process's controls answer too.
std::wstring WindowText(HWND hWnd);
// The texts of a dialog's child controls, in z-order.
std::vector<std::wstring> ChildTexts(HWND hDlg);
// Presses the dialog's OK button (BM_CLICK on control IDOK, else WM_COMMAND IDOK).
void PressOk(HWND hDlg);

// A wait's time limit as this machine allows it: multiplied by ORVEX_WAIT_SCALE where the
// environment sets it (the emulated 32-bit guest runs programs many times slower). Every wait of
// the kit goes through it; a wait still ends as soon as what it waits for happens.
std::chrono::milliseconds Allowed(std::chrono::milliseconds timeout);

// Polls the condition (every 50 ms unless told) until it holds (true) or the time is up (false).
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s,
               std::chrono::milliseconds poll = 50ms);

// The running processes that the given one started.
std::vector<DWORD> ChildProcessesOf(DWORD parentPid);
// Waits until every process the given one started has ended: what a program the driver started
// before this call does (its log lines) is then done. False on time-out.
bool WaitForChildrenToEnd(DWORD parentPid, std::chrono::milliseconds timeout = 20s);

// True when the window's thread answers a sent WM_NULL within the time-out.
bool AnswersWithin(HWND hWnd, std::chrono::milliseconds timeout = 1s);

// Seeds and sizes of generated tests: the environment variable's value when it is set (so a
// failing run can be repeated), else a fresh seed, or the default count.
uint32_t SeedFromEnvironment(const char* name);
size_t CountFromEnvironment(const char* name, size_t defaultCount);

}  // namespace orvextest
