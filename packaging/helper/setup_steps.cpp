#include "setup_steps.h"

namespace setup {

const wchar_t kDriverExe[] = L"OrvexDriver.exe";
const wchar_t kLanguageFile[] = L"OrvexDriver_language.ini";
const wchar_t kToolIni[] = L"Quorin.ini";
const wchar_t kTaskName[] = L"OrvexDriver";
const wchar_t kUsersSid[] = L"S-1-5-32-545";

namespace {
constexpr DWORD kForcedEndWaitMs = 2000;

std::wstring Number(long long n) { return std::to_wstring(n); }

// A folder given as "C:\dir\." or "C:\dir\" (how the installers can pass one in quotes) or
// "C:\dir": the folder without trailing separators or "\.".
std::wstring CleanFolder(std::wstring folder) {
    for (;;) {
        if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        else if (folder.size() > 3 && folder.compare(folder.size() - 2, 2, L"\\.") == 0) folder.resize(folder.size() - 2);
        else return folder;
    }
}
}  // namespace

std::wstring InFolder(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

bool StopDriver(ISetupPlatform& sys, const std::wstring& folder) {
    bool wasRunning = false;
    if (HWND window = sys.FindDriverWindow()) {
        wasRunning = true;
        DWORD pid = sys.WindowProcess(window);
        sys.Log(L"driver: running (process " + Number(pid) + L"), asked to exit through its Exit command");
        if (!sys.PostCommand(window, kDriverExitCommand)) {
            sys.Log(L"driver: the Exit command could not be posted");
        } else if (pid && sys.WaitForProcessEnd(pid, kExitGraceMs)) {
            sys.Log(L"driver: ended by its Exit command");
            pid = 0;
        }
        if (pid) {
            sys.Log(L"driver: still running after " + Number(kExitGraceMs) + L" ms, ended by force");
            sys.TerminateProcess(pid);
            sys.WaitForProcessEnd(pid, kForcedEndWaitMs);
        }
    }
    // A driver without a reachable window (starting, showing a notice, or another logon's) holds
    // its files too.
    for (DWORD pid : sys.ProcessesOfImage(InFolder(folder, kDriverExe))) {
        wasRunning = true;
        sys.Log(L"driver: process " + Number(pid) + L" has no window here, ended by force");
        sys.TerminateProcess(pid);
        sys.WaitForProcessEnd(pid, kForcedEndWaitMs);
    }
    if (!wasRunning) sys.Log(L"driver: not running");
    return wasRunning;
}

bool Prepare(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& state) {
    UpgradeState s;
    s.driverWasRunning = StopDriver(sys, folder);
    std::string old;
    if (sys.ReadFile(InFolder(folder, kLanguageFile), old)) {
        s.selections = ReadSelections(old);
        sys.Log(L"selections: read from the installed language file");
    } else {
        sys.Log(L"selections: no installed language file");
    }
    if (!sys.ReplaceFile(state, FormatState(s))) {
        sys.Log(L"state: could not be written to " + state);
        return false;
    }
    return true;
}

bool FinishFiles(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& state) {
    bool ok = true;
    const std::wstring ini = InFolder(folder, kToolIni);
    if (!sys.CreateIfMissing(ini)) {
        sys.Log(L"Quorin.ini: could not be created");
        ok = false;
    } else if (DWORD e = sys.GrantOnFile(ini, kUsersSid, kFileModifyRights)) {
        sys.Log(L"Quorin.ini: the Users group was not given the right to change it (error " + Number(e) + L")");
        ok = false;
    }

    std::string stateText;
    if (!sys.ReadFile(state, stateText)) {
        sys.Log(L"selections: none recorded (a first installation)");
        return ok;
    }
    const UpgradeState s = ParseState(stateText);
    const std::wstring languageFile = InFolder(folder, kLanguageFile);
    std::string shipped;
    if (!sys.ReadFile(languageFile, shipped)) {
        sys.Log(L"selections: the shipped language file is missing");
        return false;
    }
    auto merged = ApplySelections(shipped, s.selections);
    if (!merged) {
        sys.Log(L"selections: the shipped language file is not UTF-16 with a [Language] section, left as shipped");
        return ok;
    }
    if (*merged == shipped) {
        sys.Log(L"selections: the shipped values stay");
        return ok;
    }
    if (!sys.ReplaceFile(languageFile, *merged)) {
        sys.Log(L"selections: the language file could not be written, left as shipped");
        return false;
    }
    sys.Log(L"selections: carried into the new language file");
    return ok;
}

bool CreateLogonTask(ISetupPlatform& sys, const std::wstring& folder) {
    // As the NSIS setup has always made it: highest rights, only while the user is logged on.
    const std::wstring args = std::wstring(L"/Create /F /TN ") + kTaskName + L" /TR \"\\\"" +
                              InFolder(folder, kDriverExe) + L"\\\"\" /SC ONLOGON /RL HIGHEST /IT";
    long rc = sys.RunSystemProgram(L"schtasks.exe", args);
    if (rc != 0) sys.Log(L"task: not created (" + Number(rc) + L")");
    return rc == 0;
}

bool DeleteLogonTask(ISetupPlatform& sys) {
    long rc = sys.RunSystemProgram(L"schtasks.exe", std::wstring(L"/Delete /F /TN ") + kTaskName);
    if (rc != 0) sys.Log(L"task: not deleted (" + Number(rc) + L"); there may have been none");
    return true;  // an uninstall goes on whether or not there was a task
}

bool Restart(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& state) {
    std::string stateText;
    if (!sys.ReadFile(state, stateText)) {
        sys.Log(L"restart: nothing recorded");
        return true;
    }
    const bool wasRunning = ParseState(stateText).driverWasRunning;
    sys.DeleteFile(state);
    if (!wasRunning) {
        sys.Log(L"restart: no driver ran before");
        return true;
    }
    // The driver asks for administrator rights: an installer's elevated process starts it as
    // the finish page does; a service's process (session 0) or an unelevated one lets the
    // logon task start it in the logged-on user's session, elevated without a prompt.
    if (!sys.InServiceSession()) {
        DWORD e = sys.StartProgram(InFolder(folder, kDriverExe), folder);
        if (e == 0) {
            sys.Log(L"restart: driver started");
            return true;
        }
        sys.Log(L"restart: the driver could not be started here (error " + Number(e) + L"), trying the logon task");
    }
    long rc = sys.RunSystemProgram(L"schtasks.exe", std::wstring(L"/Run /TN ") + kTaskName);
    sys.Log(rc == 0 ? L"restart: started through the logon task" : L"restart: the logon task did not start (" + Number(rc) + L")");
    return rc == 0;
}

int RunCommand(ISetupPlatform& sys, int argc, const wchar_t* const* argv) {
    auto usage = [&]() {
        sys.Log(L"usage: OrvexSetupHelper prepare|finish|restart FOLDER STATE | stop-driver|task-create FOLDER | task-delete");
        return 2;
    };
    if (argc < 2) return usage();
    const std::wstring verb = argv[1];
    std::wstring line = L"run:";
    for (int i = 1; i < argc; ++i) line += std::wstring(L" ") + argv[i];
    sys.Log(line);
    const std::wstring folder = argc > 2 ? CleanFolder(argv[2]) : std::wstring();
    const std::wstring state = argc > 3 ? argv[3] : std::wstring();
    bool ok;
    if (verb == L"prepare" && argc == 4) ok = Prepare(sys, folder, state);
    else if (verb == L"finish" && argc == 4) ok = FinishFiles(sys, folder, state);
    else if (verb == L"restart" && argc == 4) ok = Restart(sys, folder, state);
    else if (verb == L"stop-driver" && argc == 3) ok = (StopDriver(sys, folder), true);
    else if (verb == L"task-create" && argc == 3) ok = CreateLogonTask(sys, folder);
    else if (verb == L"task-delete" && argc == 2) ok = DeleteLogonTask(sys);
    else return usage();
    return ok ? 0 : 1;
}

}  // namespace setup
