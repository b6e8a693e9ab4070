// OrvexSetupHelper.exe: the steps both installers (the NSIS setup and the Windows Installer
// package) take around copying the installation folder, in one implementation.
//
//   OrvexSetupHelper prepare FOLDER STATE   end a running driver as its Exit does; record whether
//                                           one ran and the user's selections in STATE
//   OrvexSetupHelper finish FOLDER STATE    Quorin.ini created when missing and opened to the Users
//                                           group; the recorded selections into the new language file
//   OrvexSetupHelper restart FOLDER STATE   start the driver again when one ran; STATE removed
//   OrvexSetupHelper stop-driver FOLDER     end a running driver (uninstall)
//   OrvexSetupHelper task-create FOLDER     the driver's logon task
//   OrvexSetupHelper task-delete
//
// Exit code 0 when the step did what it should, 1 when part of it failed (the log says what),
// 2 for a wrong command line. The log is %TEMP%\OrvexSetup.log (ORVEX_SETUP_LOG overrides it).
#include "setup_platform_win.h"
#include "setup_steps.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    wchar_t logPath[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableW(L"ORVEX_SETUP_LOG", logPath, ARRAYSIZE(logPath));
    setup::WinSetupPlatform sys(n > 0 && n < ARRAYSIZE(logPath) ? std::wstring(logPath) : setup::DefaultLogPath());
    int rc = setup::RunCommand(sys, argc, argv);
    LocalFree(argv);
    return rc;
}
