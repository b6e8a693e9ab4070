// OrvexSetupHelper.exe: the steps both installers (the NSIS setup and the Windows Installer
// package) take around copying the installation folder, in one implementation.
//
//   OrvexSetupHelper stop-for-upgrade FOLDER  end the running drivers through their exit request;
//                                             keep the sessions they ran in and the installed
//                                             language file's selections
//   OrvexSetupHelper stop-driver FOLDER       the same without keeping anything (removal)
//   OrvexSetupHelper ask-exit FOLDER          the exit request to this desktop's drivers (started
//                                             in a user's session by the two above as LocalSystem)
//   OrvexSetupHelper prepare FOLDER [STATE]   (Windows Installer, as LocalSystem) a driver still running
//                                             ended; what an unelevated first step kept in STATE
//                                             taken into the protected folder
//   OrvexSetupHelper secure-folder FOLDER     the installation folder's access list
//   OrvexSetupHelper finish FOLDER            Quorin.ini created when missing and opened to the Users
//                                             group; the kept selections into the new language file
//   OrvexSetupHelper task-create FOLDER       the driver's logon task
//   OrvexSetupHelper task-delete
//   OrvexSetupHelper restart FOLDER           the driver started again where it ran
//
// Exit code 0 when the step did what it should, 1 when it failed (the log says what), 2 for a
// wrong command line. The log is ProgramData\Orvex\Setup\OrvexSetup.log (only administrators and
// SYSTEM may write there), or LocalAppData\Orvex\OrvexSetup.log for a step run with a filtered token.
#include "setup_platform_win.h"
#include "setup_steps.h"

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    setup::RestrictLibrarySearch();
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return 2;
    setup::WinSetupPlatform sys;
    int rc = setup::RunCommand(sys, argc, argv);
    LocalFree(argv);
    return rc;
}
