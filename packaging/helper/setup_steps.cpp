/*
 * Turns one command line of the setup helper into one step and an exit code. RunCommand picks the
 * verb and cleans the folder, and each step reaches Windows through the ISetupPlatform it is
 * given. One command runs one step, so steps pass data on in the state file: StopDrivers writes
 * it, Prepare can copy it from the user's folder into the protected one, FinishFiles takes the
 * selections from it, and Restart takes the sessions and deletes it. FinishFiles therefore has to
 * come before Restart. The rights of the process decide where that file lies and how drivers are
 * ended or started.
 */
#include "setup_steps.h"

#include <algorithm>
#include <set>

namespace setup {

// The header's extern declarations come first and give these const arrays external linkage.
// Without them a const at namespace scope is local to this source file, and its other users would
// not link.
const wchar_t kDriverExe[] = L"OrvexDriver.exe";
const wchar_t kLanguageFile[] = L"OrvexDriver_language.ini";
const wchar_t kToolIni[] = L"Quorin.ini";
// This name goes into the schtasks command lines without quotes, so a space in it would split the
// argument.
const wchar_t kTaskName[] = L"OrvexDriver";
const wchar_t kUsersSid[] = L"S-1-5-32-545";
// The Administrators group is also made the owner, since an owner can change the access list
// whatever its entries say.
const wchar_t kInstallFolderSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
const wchar_t kStateFile[] = L"OrvexSetup.state";
const wchar_t kTaskFile[] = L"OrvexDriver.task.xml";

namespace {

// The wide signed parameter holds both a DWORD such as a process id and a negative exit code
// without changing the value.
std::wstring Number(long long n) { return std::to_wstring(n); }

// A folder given as "C:\dir\." or "C:\dir\" (how the installers can pass one in quotes) or
// "C:\dir": the folder without trailing separators or "\.".
std::wstring CleanFolder(std::wstring folder) {
    // Stripping one ending can uncover another, hence the loop: "C:\dir\\." becomes "C:\dir\" and
    // then "C:\dir".
    for (;;) {
        // The length test leaves the root "C:\" alone, because "C:" would mean the current folder
        // of that drive. It also keeps the size() - 2 below from wrapping on a very short text.
        if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        else if (folder.size() > 3 && folder.compare(folder.size() - 2, 2, L"\\.") == 0) folder.resize(folder.size() - 2);
        else return folder;
    }
}

// Where this step keeps what a later step of the same installation reads: the protected folder,
// or the user's own folder for a step that runs with the user's filtered token.
std::wstring KeepFolder(ISetupPlatform& sys) {
    // StopDrivers writes and Restart reads through this same choice, so both find the same file as
    // long as they run with the same kind of rights. When the rights change in between, Prepare
    // moves the state across.
    return sys.RunsWith() == Rights::Filtered ? sys.UserFolder() : sys.ProtectedFolder();
}

// True means the caller must give up: each one returns false at once, before it changes anything,
// and RunCommand turns that into exit code 1.
bool NeedsAdministrator(ISetupPlatform& sys, const wchar_t* step) {
    if (sys.RunsWith() != Rights::Filtered) return false;
    sys.Log(std::wstring(step) + L": needs administrator rights; this process has a filtered token");
    return true;
}

// A folder name may hold characters that XML reserves: "R&D" has to become "R&amp;D" or the task
// definition would not parse. The text is only used between tags, where an apostrophe needs no
// escape.
std::wstring XmlEscaped(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Writes the byte order mark FF FE and then each unit low byte first, so "A" (0x0041) becomes 41
// 00. Surrogate pairs need no special case, since a Windows wchar_t is already one UTF-16 unit.
// The explicit length 2 makes the string exactly the mark.
std::string Utf16File(const std::wstring& text) {
    std::string out("\xFF\xFE", 2);
    for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
}

}  // namespace

// A plain join: the folder is expected without a trailing separator, which is why RunCommand
// passes it through CleanFolder first.
std::wstring InFolder(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

bool StopDrivers(ISetupPlatform& sys, const std::wstring& folder, bool recordSessions) {
    const std::wstring image = InFolder(folder, kDriverExe);
    const Rights rights = sys.RunsWith();
    // The list is taken once and used for asking, waiting, ending and recording. A driver started
    // after this point is not in it and does not affect the result.
    const std::vector<DriverProcess> drivers = sys.DriverProcesses(image);
    std::set<DWORD> asked;

    // This desktop's windows with the instance property: only those of the folder's driver are
    // asked; another program's window carrying the same property is left alone.
    for (const DriverWindow& w : sys.DriverWindows()) {
        auto it = std::find_if(drivers.begin(), drivers.end(), [&](const DriverProcess& d) { return d.pid == w.pid; });
        if (it == drivers.end()) {
            sys.Log(L"driver: a window with the driver's property belongs to process " + Number(w.pid) +
                    L", which does not run " + image + L": left alone");
            continue;
        }
        // Only a request that was really posted counts. A process with several windows is still
        // one entry in the set.
        if (sys.PostExitRequest(w.window)) asked.insert(w.pid);
    }
    // LocalSystem reaches no user's desktop: a helper in each session with a driver asks there.
    if (rights == Rights::System) {
        std::set<DWORD> sessions;
        // Drivers already asked on this desktop are skipped, and the set gives one helper per
        // session: unasked drivers in sessions 2, 2 and 3 lead to two helpers, for 2 and 3.
        for (const DriverProcess& d : drivers)
            if (!asked.count(d.pid)) sessions.insert(d.session);
        const std::vector<DWORD> users = sys.UserSessions();
        for (DWORD s : sessions) {
            if (std::find(users.begin(), users.end(), s) == users.end()) {
                sys.Log(L"driver: session " + Number(s) + L" has no logged-on user to ask the driver through");
                continue;
            }
            // The added "\." keeps a backslash from standing right before the closing quote, where
            // argument parsing would read it as an escaped quote. CleanFolder removes it again in
            // the helper.
            long rc = sys.RunHelperAsSessionUser(s, L"ask-exit \"" + folder + L"\\.\"");
            // The helper's ask-exit also ends with 1 when it found no driver to ask. The drivers
            // of that session then stay unasked and go on to the forced end without a grace
            // period.
            if (rc != 0) {
                sys.Log(L"driver: the helper in session " + Number(s) + L" could not ask (exit code " + Number(rc) + L")");
                continue;
            }
            // Exit code 0 says that at least one driver there was asked, not which one, so every
            // driver of the session is given the grace period.
            for (const DriverProcess& d : drivers)
                if (d.session == s) asked.insert(d.pid);
        }
    }

    bool allEnded = true;
    // Drivers are handled one after another, so the waits add up: one that ignores the request can
    // take 5000 ms, then up to 2000 ms more after the forced end.
    for (const DriverProcess& d : drivers) {
        const std::wstring who = L"driver: process " + Number(d.pid) + L" in session " + Number(d.session);
        // Waiting makes sense only for a driver that was asked. The others go straight to the
        // check of the rights below.
        if (asked.count(d.pid)) {
            if (sys.WaitForEnd(d.pid, kExitGraceMs)) {
                sys.Log(who + L" ended by its Exit command");
                continue;
            }
            sys.Log(who + L" did not end within " + Number(kExitGraceMs) + L" ms of the exit request");
        } else {
            sys.Log(who + L" could not be asked from here");
        }
        if (rights == Rights::Filtered) {
            // Windows gives a filtered token no right to end an elevated process: the elevated
            // step that follows ends it.
            sys.Log(who + L" is left to the installation's elevated step");
            allEnded = false;
        } else if (sys.Terminate(d.pid) && sys.WaitForEnd(d.pid, kForcedEndWaitMs)) {
            sys.Log(who + L" ended by force");
        } else {
            sys.Log(who + L" could not be ended: its files stay in use");
            allEnded = false;
        }
    }
    if (drivers.empty()) sys.Log(L"driver: not running");

    if (recordSessions) {
        // Where drivers ran, and the selections of the installed language file while it is still
        // there (an upgrade's later steps may run after the old version is gone).
        UpgradeState kept;
        // Several drivers can share a session, and it is recorded once, in the order found.
        for (const DriverProcess& d : drivers)
            if (std::find(kept.driverSessions.begin(), kept.driverSessions.end(), d.session) == kept.driverSessions.end())
                kept.driverSessions.push_back(d.session);
        std::string old;
        if (sys.ReadFile(InFolder(folder, kLanguageFile), old)) kept.selections = ReadSelections(old);
        else sys.Log(L"selections: no installed language file");
        const std::wstring keep = KeepFolder(sys);
        // The state is written even when no driver ran, because the selections alone are worth
        // keeping. A failure here is only logged and leaves the result alone, which speaks of the
        // drivers.
        if (keep.empty() || !sys.WriteNewFile(InFolder(keep, kStateFile), FormatState(kept)))
            sys.Log(L"state: could not be kept; the driver starts at the next logon and the shipped selections stay");
        // A state an unelevated step of an earlier installation left in the user's own folder
        // must not be taken for this installation's.
        const std::wstring user = sys.RunsWith() == Rights::Filtered ? std::wstring() : sys.UserFolder();
        // With a filtered token `user` is empty, because the state just written lies in that very
        // folder and must survive.
        if (!user.empty()) sys.DeleteFile(InFolder(user, kStateFile));
    }
    return allEnded;
}

// Only posts the requests and does not wait. The result becomes the helper's exit code, from which
// StopDrivers, in the process that started it, decides whether to wait for this session's drivers.
bool AskDriversToExit(ISetupPlatform& sys, const std::wstring& folder) {
    const std::wstring image = InFolder(folder, kDriverExe);
    const std::vector<DriverProcess> drivers = sys.DriverProcesses(image);
    bool any = false;
    for (const DriverWindow& w : sys.DriverWindows()) {
        bool ours = std::any_of(drivers.begin(), drivers.end(), [&](const DriverProcess& d) { return d.pid == w.pid; });
        if (!ours) {
            sys.Log(L"driver: a window with the driver's property belongs to process " + Number(w.pid) + L": left alone");
            continue;
        }
        // The call stands before the ||, so each window is asked. With `any` first, the first
        // success would short-circuit the rest.
        any = sys.PostExitRequest(w.window) || any;
    }
    if (!any) sys.Log(L"driver: none to ask on this desktop");
    return any;
}

bool Prepare(ISetupPlatform& sys, const std::wstring& folder, const std::wstring& userState) {
    if (NeedsAdministrator(sys, L"prepare")) return false;
    // Nothing is recorded here: the first step has already done so, and by now its drivers may be
    // gone, so a new record would lose their sessions.
    const bool ended = StopDrivers(sys, folder, false);
    // The first step ran with the user's filtered token: what it kept is in the user's own
    // folder, read here without following a link and taken as numbers only.
    std::string text;
    // Without a readable user state there is nothing to take over, and whatever the protected
    // folder holds stays as it is.
    if (userState.empty() || !sys.ReadFile(userState, text)) return ended;
    const std::wstring keep = sys.ProtectedFolder();
    // The text is parsed and formatted anew instead of copied, so the protected folder receives
    // only what ParseState recognised. If that cannot be written, the step fails even when all
    // drivers ended.
    if (keep.empty() || !sys.WriteNewFile(InFolder(keep, kStateFile), FormatState(ParseState(text)))) {
        sys.Log(L"state: the selections kept by the first step could not be taken over");
        return false;
    }
    sys.Log(L"state: taken over from " + userState);
    return ended;
}

bool SecureFolder(ISetupPlatform& sys, const std::wstring& folder) {
    if (NeedsAdministrator(sys, L"secure-folder")) return false;
    DWORD e = sys.ProtectFolder(folder, kInstallFolderSddl);
    if (e != ERROR_SUCCESS) sys.Log(L"folder: its access list was not set (error " + Number(e) + L")");
    return e == ERROR_SUCCESS;
}

// Two independent jobs. Trouble with Quorin.ini is remembered in `ok` but does not keep the
// selections from being carried over.
bool FinishFiles(ISetupPlatform& sys, const std::wstring& folder) {
    if (NeedsAdministrator(sys, L"finish")) return false;
    bool ok = true;
    const std::wstring ini = InFolder(folder, kToolIni);
    // The grant is tried only once the file exists. GrantOnFile returns an error code, so any
    // value but zero takes the failing branch.
    if (!sys.CreateIfMissing(ini)) {
        sys.Log(L"Quorin.ini: could not be created");
        ok = false;
    } else if (DWORD e = sys.GrantOnFile(ini, kUsersSid, kQuorinIniUserRights)) {
        sys.Log(L"Quorin.ini: the Users group was not given the right to change it (error " + Number(e) + L")");
        ok = false;
    }

    // The protected folder is used directly, since a filtered token was turned away above. A state
    // kept in the user's folder is found only after Prepare has brought it here.
    const std::wstring keep = sys.ProtectedFolder();
    const std::wstring statePath = keep.empty() ? std::wstring() : InFolder(keep, kStateFile);
    std::string stateText;
    // A first installation has no state, so this is a normal end and not a failure. The file is
    // not deleted after reading, because Restart still needs its sessions.
    if (statePath.empty() || !sys.ReadFile(statePath, stateText)) {
        sys.Log(L"selections: none kept (a first installation)");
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
    // An empty result means the shipped file has no place to put the selections. The file stays
    // untouched and the step does not fail for it.
    if (!merged) {
        sys.Log(L"selections: the shipped language file is not UTF-16 with a [Language] section, left as shipped");
        return ok;
    }
    // Equal bytes mean there is nothing to change, which spares a rewrite of the file.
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

std::wstring LogonTaskXml(const std::wstring& folder) {
    // Every element a definition leaves out takes the schema's default, and those defaults stop a
    // resident program (no start on battery, ended when unplugged, killed after 72 hours, below
    // normal priority): each is written out.
    const std::wstring exe = XmlEscaped(InFolder(folder, kDriverExe));
    // The declaration names UTF-16, so this text has to be written through Utf16File. The command
    // and the working directory are both escaped, since both contain the folder.
    return std::wstring(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n") +
           L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
           L"  <RegistrationInfo>\r\n"
           L"    <Author>Orvex</Author>\r\n"
           L"    <Description>Starts the Orvex whiteboard driver for every user who logs on.</Description>\r\n"
           L"  </RegistrationInfo>\r\n"
           L"  <Triggers>\r\n"
           L"    <LogonTrigger>\r\n"
           L"      <Enabled>true</Enabled>\r\n"
           L"    </LogonTrigger>\r\n"
           L"  </Triggers>\r\n"
           L"  <Principals>\r\n"
           L"    <Principal id=\"Users\">\r\n"
           L"      <GroupId>" + std::wstring(kUsersSid) + L"</GroupId>\r\n"
           L"      <RunLevel>HighestAvailable</RunLevel>\r\n"
           L"    </Principal>\r\n"
           L"  </Principals>\r\n"
           L"  <Settings>\r\n"
           L"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\r\n"
           L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\r\n"
           L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\r\n"
           L"    <StartWhenAvailable>false</StartWhenAvailable>\r\n"
           L"    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>\r\n"
           L"    <IdleSettings>\r\n"
           L"      <StopOnIdleEnd>false</StopOnIdleEnd>\r\n"
           L"      <RestartOnIdle>false</RestartOnIdle>\r\n"
           L"    </IdleSettings>\r\n"
           L"    <AllowStartOnDemand>true</AllowStartOnDemand>\r\n"
           L"    <Enabled>true</Enabled>\r\n"
           L"    <Hidden>false</Hidden>\r\n"
           L"    <RunOnlyIfIdle>false</RunOnlyIfIdle>\r\n"
           L"    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>\r\n"
           L"    <Priority>5</Priority>\r\n"
           L"  </Settings>\r\n"
           L"  <Actions Context=\"Users\">\r\n"
           L"    <Exec>\r\n"
           L"      <Command>" + exe + L"</Command>\r\n"
           L"      <WorkingDirectory>" + XmlEscaped(folder) + L"</WorkingDirectory>\r\n"
           L"    </Exec>\r\n"
           L"  </Actions>\r\n"
           L"</Task>\r\n";
}

bool CreateLogonTask(ISetupPlatform& sys, const std::wstring& folder) {
    if (NeedsAdministrator(sys, L"task-create")) return false;
    const std::wstring keep = sys.ProtectedFolder();
    // An empty protected folder gives an empty path, which the next test treats like a failed
    // write. No definition is then written to a path relative to the current folder.
    const std::wstring xml = keep.empty() ? std::wstring() : InFolder(keep, kTaskFile);
    if (xml.empty() || !sys.WriteNewFile(xml, Utf16File(LogonTaskXml(folder)))) {
        sys.Log(L"task: its definition could not be written");
        return false;
    }
    // /F replaces a task of the same name without asking, so a repeated installation or an upgrade
    // works too. The path is quoted because it may contain spaces.
    long rc = sys.RunSystemProgram(L"schtasks.exe", std::wstring(L"/Create /F /TN ") + kTaskName + L" /XML \"" + xml + L"\"");
    if (rc != 0) sys.Log(L"task: not created (" + Number(rc) + L")");
    return rc == 0;
}

bool DeleteLogonTask(ISetupPlatform& sys) {
    long rc = sys.RunSystemProgram(L"schtasks.exe", std::wstring(L"/Delete /F /TN ") + kTaskName);
    if (rc != 0) sys.Log(L"task: not deleted (" + Number(rc) + L"); there may have been none");
    return true;  // an uninstall goes on whether or not there was a task
}

bool Restart(ISetupPlatform& sys, const std::wstring& folder) {
    const std::wstring keep = KeepFolder(sys);
    const std::wstring path = keep.empty() ? std::wstring() : InFolder(keep, kStateFile);
    std::string text;
    if (path.empty() || !sys.ReadFile(path, text)) {
        // Without a record there is no driver to bring back, which counts as success.
        sys.Log(L"restart: nothing recorded");
        return true;
    }
    // The record is used once. It is deleted before any start, so a second run does not start
    // drivers again even if a start fails below.
    sys.DeleteFile(path);
    const Rights rights = sys.RunsWith();
    const DWORD here = sys.CurrentSession();
    const std::wstring exe = InFolder(folder, kDriverExe);
    bool ok = true;
    // StopDrivers writes each session once, but the state may have come through the user's folder,
    // so repeats are dropped here too: 1, 1, 2 gives two starts.
    std::set<unsigned long> done;
    for (unsigned long s : ParseState(text).driverSessions) {
        if (!done.insert(s).second) continue;
        const std::wstring where = L"restart: session " + Number(s);
        if (s == 0) {
            sys.Log(where + L" is the services' session: the driver never runs there");
            continue;
        }
        // Each branch below either sets `e` or goes on to the next session. With sessions 1 and 2
        // recorded and an elevated helper in session 1, the driver is started in 1, while 2 is
        // only logged and does not count as a failure.
        DWORD e;
        if (rights == Rights::System) e = sys.StartProgramAsSessionUser(s, exe, folder);
        else if (s != here) {
            sys.Log(where + L" is another user's: the driver starts there at that user's next logon");
            continue;
        } else if (rights == Rights::Elevated) e = sys.StartProgram(exe, folder);
        else e = sys.StartProgramElevated(exe, folder);
        if (e == 0) sys.Log(where + L": driver started");
        else {
            sys.Log(where + L": the driver could not be started (error " + Number(e) + L"); it starts at the next logon");
            // One failed start is remembered, and the remaining sessions are still tried.
            ok = false;
        }
    }
    return ok;
}

int RunCommand(ISetupPlatform& sys, int argc, const wchar_t* const* argv) {
    auto usage = [&]() {
        sys.Log(L"usage: OrvexSetupHelper stop-driver|stop-for-upgrade|ask-exit|secure-folder|finish|task-create|"
                L"restart FOLDER | prepare FOLDER [USER-STATE] | task-delete");
        return 2;
    };
    if (argc < 2) return usage();
    const std::wstring verb = argv[1];
    std::wstring line = L"run:";
    for (int i = 1; i < argc; ++i) line += std::wstring(L" ") + argv[i];
    // Logged before the verb is checked, so a wrong command line shows up in the log as well.
    sys.Log(line);
    // The only verb without a folder, so it is handled before the argument count is fixed at
    // three.
    if (verb == L"task-delete") return argc == 2 ? (DeleteLogonTask(sys) ? 0 : 1) : usage();
    // USER-STATE names a file, so it is passed on unchanged and not through CleanFolder. With any
    // other number of arguments, prepare falls through to the usage text.
    if (verb == L"prepare" && (argc == 3 || argc == 4))
        return Prepare(sys, CleanFolder(argv[2]), argc == 4 ? argv[3] : std::wstring()) ? 0 : 1;
    if (argc != 3) return usage();
    const std::wstring folder = CleanFolder(argv[2]);
    // Each verb sets `ok` and an unknown one returns, so it is never read unset.
    bool ok;
    if (verb == L"stop-driver") ok = StopDrivers(sys, folder, false);
    else if (verb == L"stop-for-upgrade") ok = StopDrivers(sys, folder, true);
    else if (verb == L"ask-exit") ok = AskDriversToExit(sys, folder);
    else if (verb == L"secure-folder") ok = SecureFolder(sys, folder);
    else if (verb == L"finish") ok = FinishFiles(sys, folder);
    else if (verb == L"task-create") ok = CreateLogonTask(sys, folder);
    else if (verb == L"restart") ok = Restart(sys, folder);
    else return usage();
    return ok ? 0 : 1;
}

}  // namespace setup
