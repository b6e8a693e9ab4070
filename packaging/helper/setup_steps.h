// What each installer asks of the helper: the steps around copying the installation folder.
// Both the NSIS setup and the Windows Installer package run the same steps.
#pragma once
#include "selections.h"
#include "setup_platform.h"

namespace setup {

// Names and values the driver and the installers share.
extern const wchar_t kDriverExe[];      // OrvexDriver.exe
extern const wchar_t kLanguageFile[];   // OrvexDriver_language.ini
extern const wchar_t kToolIni[];        // Quorin.ini
extern const wchar_t kTaskName[];       // OrvexDriver
extern const wchar_t kUsersSid[];       // the local Users group, well-known in every language
// Quorin.ini for Users: read, write, append, attributes, synchronize (what the editor's read-write
// open needs); no delete, no execute.
constexpr DWORD kQuorinIniUserRights = 0x12019F;
// The installation folder as Program Files has it: Administrators and SYSTEM full, Users read and
// execute, inherited by what is created inside, nothing inherited from the parent.
extern const wchar_t kInstallFolderSddl[];
constexpr DWORD kExitGraceMs = 5000;    // how long a driver may take to end after the request
constexpr DWORD kForcedEndWaitMs = 2000;

// Files the steps keep between them: in the protected folder, or in the user's own folder when
// the step runs with a filtered token.
// OrvexSetup.state: where drivers ran before an upgrade, and the user's selections.
extern const wchar_t kStateFile[];
extern const wchar_t kTaskFile[];       // OrvexDriver.task.xml: the logon task's definition

std::wstring InFolder(const std::wstring& folder, const wchar_t* name);

// Ends every running driver of `folder` through its exit request, as far as these rights reach:
// a window on this desktop is asked directly; LocalSystem asks the drivers of other sessions
// through a helper started in each as its user. A driver that was not asked, or did not end
// within kExitGraceMs, is ended by force where the rights allow it (never with a filtered
// token). With `recordSessions` (an upgrade's first step), the sessions in which a driver ran and
// the installed language file's selections are kept for FinishFiles and Restart. True when no
// driver of the folder runs any more.
bool StopDrivers(ISetupPlatform& sys, const std::wstring& folder, bool recordSessions);

// In a user's session, started by StopDrivers as LocalSystem: the exit request to this desktop's
// drivers of `folder`. True when there was one to ask.
bool AskDriversToExit(ISetupPlatform& sys, const std::wstring& folder);

// Windows Installer's deferred step before the files are replaced (LocalSystem): a driver still
// running is ended, and what a first step run with the user's filtered token kept in
// `userState` (the user's own folder) is taken into the protected folder.
bool Prepare(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& userState);

// Before the files are copied (elevated or LocalSystem): the installation folder's access list.
bool SecureFolder(ISetupPlatform& sys, const std::wstring& folder);

// After the files are in place (elevated or LocalSystem): Quorin.ini created when missing and
// opened to the Users group; the kept selections written into the newly shipped language file.
bool FinishFiles(ISetupPlatform& sys, const std::wstring& folder);

// The logon task: the driver for every user who logs on, elevated where the user may be.
std::wstring LogonTaskXml(const std::wstring& folder);
bool CreateLogonTask(ISetupPlatform& sys, const std::wstring& folder);
bool DeleteLogonTask(ISetupPlatform& sys);

// After the installation: the driver started again in each session where one ran before, as
// that session's user (never as LocalSystem, never in session 0).
bool Restart(ISetupPlatform& sys, const std::wstring& folder);

// The command line `helper ARGS...`: a verb and its arguments. Returns the process exit code:
// 0 done, 1 failed (the log says what), 2 a wrong command line.
int RunCommand(ISetupPlatform& sys, int argc, const wchar_t* const* argv);

}  // namespace setup
