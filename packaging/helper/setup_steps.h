// What each installer asks of the helper: the steps around copying the installation folder.
// Both the NSIS setup and the Windows Installer package run the same steps.
#pragma once
#include "selections.h"
#include "setup_platform.h"
#include "resource.h"  // the driver's command ids (driver/res)

namespace setup {

// Names and values the driver and the installers share.
extern const wchar_t kDriverExe[];      // OrvexDriver.exe
extern const wchar_t kLanguageFile[];   // OrvexDriver_language.ini
extern const wchar_t kToolIni[];        // Quorin.ini
extern const wchar_t kTaskName[];       // OrvexDriver
extern const wchar_t kUsersSid[];       // the local Users group, well-known in every language
constexpr DWORD kFileModifyRights = 0x1301BF;  // read, write, execute, delete
constexpr WORD kDriverExitCommand = ID_TRAY_EXIT;  // the tray menu's Exit
constexpr DWORD kExitGraceMs = 5000;           // how long a driver may take to end by itself

std::wstring InFolder(const std::wstring& folder, const wchar_t* name);

// Ends a running driver as its Exit command does; forces it only when it has not ended within
// kExitGraceMs, and ends any other process of the folder's OrvexDriver.exe. True when a driver
// was running.
bool StopDriver(ISetupPlatform& sys, const std::wstring& folder);

// Before the files are replaced: ends the driver and records in `state` whether one ran and
// the user's selections of the installed language file.
bool Prepare(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& state);

// After the files are in place: Quorin.ini created when missing and opened to the Users group;
// the selections recorded in `state` written into the newly shipped language file.
bool FinishFiles(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& state);

// The logon task that starts the driver elevated without a prompt.
bool CreateLogonTask(ISetupPlatform& sys, const std::wstring& folder);
bool DeleteLogonTask(ISetupPlatform& sys);

// After the installation: starts the driver again when `state` says one ran, and removes the
// state. In a service's session (no desktop of a user) the logon task starts it in the user's.
bool Restart(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& state);

// The command line `helper ARGS...`: a verb and its arguments. Returns the process exit code.
int RunCommand(ISetupPlatform& sys, int argc, const wchar_t* const* argv);

}  // namespace setup
