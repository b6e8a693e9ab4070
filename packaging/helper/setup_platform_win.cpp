/*
 * Carries out the setup steps on Windows: file and folder changes, access lists, finding and
 * ending the driver, and starting programs in the right session with the right token. The rights
 * read once in the constructor decide which folder takes the log and whether other users' sessions
 * can be reached. Files and folders whose access list changes are opened through OpenPlain and
 * changed by that handle, so the object checked is the object changed. DriverProcesses must run
 * before WaitForEnd or Terminate, which work on the process handles it keeps. Most steps report
 * through Log, which finds its own folder on first use.
 */
#include "setup_platform_win.h"

#include "names.h"

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <userenv.h>
#include <wtsapi32.h>

#include <utility>

namespace setup {
namespace {

// For memory the security calls hand out and expect back through LocalFree: descriptors, SIDs and
// access lists.
struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
template <class T>
using LocalPtr = std::unique_ptr<T, LocalFreer>;

// CreateFileW and CreateToolhelp32Snapshot report failure as INVALID_HANDLE_VALUE, which is not
// null. Turning it into null lets callers test the Handle with a plain `!h`.
Handle Own(HANDLE h) { return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

// Access masks are logged this way: 255 gives "0xFF". The longest result, "0x" and eight digits,
// needs 11 characters with its end mark, so 16 are enough.
std::wstring Hex(DWORD n) {
    wchar_t buf[16];
    swprintf(buf, 16, L"0x%lX", static_cast<unsigned long>(n));
    return buf;
}
std::wstring Num(unsigned long long n) { return std::to_wstring(n); }

// The first call only measures, the second converts. The length is passed instead of -1, so no end
// mark is counted or written into the result. Empty text returns early because the conversion
// fails on a length of 0.
std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// When the buffer is too small the call returns the size it needs, so n >= MAX_PATH means no path
// was written. That case, like a failure (n is 0), gives an empty string.
std::wstring SystemFolder() {
    wchar_t buf[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return std::wstring(buf, n < MAX_PATH ? n : 0);
}

// Empty when the folder is not known; callers must test for that before they append a name, or the
// path would start at the root.
std::wstring KnownFolder(int csidl) {
    wchar_t buf[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf)) ? std::wstring(buf) : std::wstring();
}

// A value of the machine's 64-bit registry view (the shipped helper is 32-bit: under WOW64 its
// plain reads of HKLM\SOFTWARE would go to Wow6432Node), not expanded; empty when absent.
std::wstring MachineValue(const wchar_t* key, const wchar_t* name) {
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &raw) != ERROR_SUCCESS) return std::wstring();
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value);
    // A value longer than the buffer makes the call fail, and is then treated like an absent one.
    // The call also makes sure the text ends with a null, which a raw registry value need not
    // have.
    const LSTATUS e = RegGetValueW(raw, nullptr, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size);
    RegCloseKey(raw);
    return e == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

// ProgramData as the machine's profile list names it, with the system drive taken from the
// Windows folder (kernel data), not from the environment: whoever starts the helper cannot move
// where it writes. Anything but %SystemDrive% in the value gives the default place.
std::wstring MachineDataFolder() {
    wchar_t windows[MAX_PATH] = {};
    UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    // At least "C:\" with a letter drive is needed, since the first two characters become the
    // drive. Otherwise the result is empty, and ProtectedFolder gives up.
    if (n < 3 || n >= MAX_PATH || windows[1] != L':') return std::wstring();
    const std::wstring drive(windows, 2);
    std::wstring folder = drive + L"\\ProgramData";
    std::wstring v = MachineValue(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", L"ProgramData");
    const std::wstring var = L"%SystemDrive%";
    // With Windows on C:, "%SystemDrive%\ProgramData" loses its first 13 characters and becomes
    // "C:\ProgramData". Case is ignored, as in environment names.
    if (v.size() > var.size() && CompareStringOrdinal(v.substr(0, var.size()).c_str(), -1, var.c_str(), -1, TRUE) == CSTR_EQUAL)
        v = drive + v.substr(var.size());
    // A value with another variable left in it, or without a drive letter, is dropped and the
    // default built above stays.
    if (v.find(L'%') == std::wstring::npos && v.size() > 3 && v[1] == L':') folder = v;
    return folder;
}

// Needs a handle with PROCESS_QUERY_LIMITED_INFORMATION. n goes in as the buffer size and comes
// back as the length without the end mark. Empty on failure, which SameImage takes as no match.
std::wstring ImageOf(HANDLE process) {
    wchar_t buf[MAX_PATH * 4] = {};
    DWORD n = ARRAYSIZE(buf);
    return QueryFullProcessImageNameW(process, 0, buf, &n) ? std::wstring(buf, n) : std::wstring();
}

// A library of the system folder, bound at run time (wtsapi32 and userenv are no KnownDLLs: a
// static import could be found beside the program).
FARPROC SystemFunction(const wchar_t* dll, const char* name) {
    HMODULE m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m && GetLastError() == ERROR_INVALID_PARAMETER)  // a Vista without the search flags
        m = LoadLibraryW((SystemFolder() + L"\\" + dll).c_str());
    // The module is never released, so the pointers callers keep in static variables stay valid
    // until the process ends. Null when the library or the function is missing; callers test for
    // it.
    return m ? GetProcAddress(m, name) : nullptr;
}
template <class Fn>
Fn Bind(const wchar_t* dll, const char* name) {
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types. Nothing checks that Fn fits the function: the caller's signature must be right.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(SystemFunction(dll, name)));
}

// Opens `path` without following a link: a reparse point, or a file with more than one name (a
// hard link planted to another file), is refused with ERROR_ACCESS_DENIED.
Handle OpenPlain(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags, DWORD* error) {
    // FILE_READ_ATTRIBUTES is added because the check below reads the file's information from this
    // handle. Delete sharing is left out, so the object cannot be renamed or deleted while the
    // handle is open.
    Handle h = Own(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                               flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    *error = h ? ERROR_SUCCESS : GetLastError();
    if (!h) return h;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(h.get(), &info)) {
        *error = GetLastError();
        return Handle();
    }
    // The count of names is tested for files only. A file with a second hard link has
    // nNumberOfLinks 2 and is refused; one just made by OPEN_ALWAYS has 1 and passes.
    const bool isFolder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || (!isFolder && info.nNumberOfLinks > 1)) {
        *error = ERROR_ACCESS_DENIED;
        return Handle();
    }
    return h;
}

// A folder with the access list `sddl`: made with it, or an existing one (not a link) taken
// back: owner and list replaced, so whoever made it before keeps no say over it.
bool EnsureFolder(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw, nullptr)) return false;
    // Frees the descriptor on every return. The owner and list read from it below point into it,
    // so it must live until SetSecurityInfo is done.
    LocalPtr<void> sd(raw);
    SECURITY_ATTRIBUTES sa = {sizeof(sa), raw, FALSE};
    // Making the folder with its list in one call leaves no moment in which it exists with
    // inherited access.
    if (CreateDirectoryW(path.c_str(), &sa)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    DWORD e = 0;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. WRITE_OWNER and WRITE_DAC
    // are what replacing the owner and the list need.
    Handle dir = OpenPlain(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &e);
    if (!dir) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(raw, &owner, &defaulted);
    GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted);
    // PROTECTED_DACL cuts inheritance, so entries of the parent folder do not come back into the
    // list.
    return SetSecurityInfo(dir.get(), SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           owner, nullptr, dacl, nullptr) == ERROR_SUCCESS;
}

bool IsLocalSystem(HANDLE token) {
    // TOKEN_USER holds a pointer to a SID that the call stores behind it in the same buffer, hence
    // room for both.
    BYTE buf[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)] = {};
    DWORD n = 0;
    if (!GetTokenInformation(token, TokenUser, buf, sizeof(buf), &n)) return false;
    return IsWellKnownSid(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, WinLocalSystemSid) != FALSE;
}

// Failures fall to Filtered, the least rights, so nothing is tried that the token may not carry.
// LocalSystem is tested first because its token counts as elevated too and would otherwise come
// out as Elevated.
Rights RightsOfThisProcess() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return Rights::Filtered;
    Handle token(raw);
    if (IsLocalSystem(token.get())) return Rights::System;
    TOKEN_ELEVATION elevation = {};
    DWORD n = 0;
    if (GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof(elevation), &n) && elevation.TokenIsElevated)
        return Rights::Elevated;
    return Rights::Filtered;
}

// The session user's token for starting a program: the full (linked) token of an administrator,
// the user's own token otherwise. LocalSystem only.
Handle SessionUserToken(DWORD session, bool full, std::wstring& why) {
    using QueryFn = BOOL(WINAPI*)(ULONG, PHANDLE);
    static const auto query = Bind<QueryFn>(L"wtsapi32.dll", "WTSQueryUserToken");
    HANDLE raw = nullptr;
    if (!query || !query(session, &raw)) {
        // A missing function sets no last error of its own here, so a fixed code stands for it.
        why = L"WTSQueryUserToken: error " + Num(query ? GetLastError() : ERROR_PROC_NOT_FOUND);
        return Handle();
    }
    Handle token(raw);
    if (!full) return token;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD n = 0;
    // Limited means that User Account Control split an administrator's logon into two tokens and
    // this is the lesser one; its linked token is the full one. Other types have no better token
    // to fetch. If the link cannot be read, the user's own token is returned and the program
    // starts with fewer rights.
    if (GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &n) && type == TokenElevationTypeLimited) {
        TOKEN_LINKED_TOKEN linked = {};
        if (GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof(linked), &n)) return Handle(linked.LinkedToken);
    }
    return token;
}

// CreateProcessAsUserW on the session's interactive desktop, with the user's environment.
DWORD StartAsUser(HANDLE token, const std::wstring& program, std::wstring commandLine, const wchar_t* folder,
                  PROCESS_INFORMATION& pi) {
    using CreateEnvFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
    using DestroyEnvFn = BOOL(WINAPI*)(LPVOID);
    // Looked up once and kept for later calls.
    static const auto createEnv = Bind<CreateEnvFn>(L"userenv.dll", "CreateEnvironmentBlock");
    static const auto destroyEnv = Bind<DestroyEnvFn>(L"userenv.dll", "DestroyEnvironmentBlock");
    void* env = nullptr;
    // No environment block is not fatal: with a null block the new process gets a copy of the
    // helper's environment instead.
    if (createEnv && !createEnv(&env, token, FALSE)) env = nullptr;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // An array and not a literal, because lpDesktop is a pointer to writable text. A process
    // started from session 0 needs the desktop named to show its windows to the user.
    wchar_t desktop[] = L"winsta0\\default";
    si.lpDesktop = desktop;
    // The W form may write into the command line, which is why it is taken by value. On success
    // the caller owns both handles in pi and must close them.
    BOOL ok = CreateProcessAsUserW(token, program.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                                   CREATE_UNICODE_ENVIRONMENT, env, folder, &si, &pi);
    // Kept before destroyEnv runs, which could overwrite the last error.
    DWORD e = ok ? 0 : GetLastError();
    if (env && destroyEnv) destroyEnv(env);
    return e;
}

// The file behind a path: its volume and index, so two names of one file (another drive letter,
// a short name, another case) are known as one. False when it cannot be opened.
bool FileIdentity(const std::wstring& path, std::pair<DWORD, ULONGLONG>& id) {
    // Asking for attributes alone, with all sharing allowed, also works on the image of a running
    // program. Links are followed here, unlike in OpenPlain, because the file reached is what
    // counts.
    Handle file = Own(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file || !GetFileInformationByHandle(file.get(), &info)) return false;
    // The index comes in two halves: high 1 and low 2 give 0x100000002. It tells files apart only
    // within one volume, so the serial number goes with it.
    id = {info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

// The text is compared first, which settles the usual case without opening a file; only differing
// paths are looked up by identity. An empty running path, an image that could not be read, never
// matches.
bool SameImage(const std::wstring& running, const std::wstring& image) {
    if (running.empty()) return false;
    if (CompareStringOrdinal(running.c_str(), -1, image.c_str(), -1, TRUE) == CSTR_EQUAL) return true;
    std::pair<DWORD, ULONGLONG> a, b;
    return FileIdentity(running, a) && FileIdentity(image, b) && a == b;
}

// Called by EnumWindows once for each top-level window; `found` is the vector of DriverWindows. A
// window counts as the driver's when it carries the instance property, whatever its class or
// title.
BOOL CALLBACK CollectDriverWindow(HWND window, LPARAM found) {
    if (GetPropW(window, ORVEX_INSTANCE_PROPERTY)) {
        DriverWindow w;
        w.window = window;
        GetWindowThreadProcessId(window, &w.pid);
        reinterpret_cast<std::vector<DriverWindow>*>(found)->push_back(w);
    }
    // FALSE would stop the enumeration at this window.
    return TRUE;
}

// "C:\Users\Public" gives "C:\Users". Without a slash the result is empty.
std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Trailing slashes and case do not count: "C:\Windows\" equals "c:\windows". The limit of 3 leaves
// "C:\" whole, since "C:" means the current folder of that drive. An empty `a` matches nothing, so
// a folder Windows could not name is passed over in ProtectFolder.
bool SameFolder(const std::wstring& a, const std::wstring& b) {
    auto clean = [](std::wstring s) {
        while (s.size() > 3 && (s.back() == L'\\' || s.back() == L'/')) s.pop_back();
        return s;
    };
    return !a.empty() && CompareStringOrdinal(clean(a).c_str(), -1, clean(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

void RestrictLibrarySearch() {
    using SetDefaultFn = BOOL(WINAPI*)(DWORD);
    // Looked up at run time because a system without the function would refuse to start a program
    // that imports it.
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    auto setDefault = kernel32 ? reinterpret_cast<SetDefaultFn>(
                                     reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")))
                               : nullptr;
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // A Vista or 7 without the search update: at least not the current folder.
    SetDllDirectoryW(L"");
}

// Read once: the rights of a running process's token decide every later choice between the
// protected and the user's folder.
WinSetupPlatform::WinSetupPlatform() : m_rights(RightsOfThisProcess()) {}

// Stays 0 when the call fails.
DWORD WinSetupPlatform::CurrentSession() {
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return session;
}

// Worked out once and then remembered, failure included: the flag is set before the first attempt,
// so later calls return the same folder or the same empty string. Callers must take empty as "no
// such place". A filtered token gets empty without trying.
std::wstring WinSetupPlatform::ProtectedFolder() {
    if (m_protectedTried) return m_protected;
    m_protectedTried = true;
    if (m_rights == Rights::Filtered) return m_protected;
    const std::wstring base = MachineDataFolder();
    if (base.empty()) return m_protected;
    // Users may make folders in ProgramData: both levels are taken over, or a user who made
    // "Orvex" first could swap "Setup" for a link between this check and its use.
    const wchar_t sddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    // The list makes Administrators the owner and gives full access to SYSTEM and Administrators
    // alone, passed on to files and folders inside. The parent is secured first, so that nobody
    // else can change what is in it when "Setup" is made or taken over.
    const std::wstring vendor = base + L"\\Orvex", folder = vendor + L"\\Setup";
    if (EnsureFolder(vendor, sddl) && EnsureFolder(folder, sddl)) m_protected = folder;
    return m_protected;
}

// The unprotected counterpart of ProtectedFolder, remembered the same way. The folder takes its
// access list from the user's profile.
std::wstring WinSetupPlatform::UserFolder() {
    if (m_userTried) return m_user;
    m_userTried = true;
    const std::wstring base = KnownFolder(CSIDL_LOCAL_APPDATA);
    if (base.empty()) return m_user;
    const std::wstring folder = base + L"\\Orvex";
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) m_user = folder;
    return m_user;
}

// False also for a file over the limit or one that could not be read whole; `bytes` may already
// have been changed by then, so use it only on true.
bool WinSetupPlatform::ReadFile(const std::wstring& path, std::string& bytes) {
    DWORD e = 0;
    Handle file = OpenPlain(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &e);
    if (!file) {
        if (e == ERROR_ACCESS_DENIED) Log(L"call CreateFileW(" + path + L") refused: a link or a file with more than one name");
        return false;
    }
    LARGE_INTEGER size = {};
    // The limit is 16777216 bytes; a file of just that size is still read. It also keeps the casts
    // to size_t and DWORD below from losing anything.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (16 << 20)) return false;  // no language file is that big
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file is a success without a read. The :: is needed because the member of the same
    // name hides the Windows function.
    return bytes.empty() || (::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                             got == bytes.size());
}

bool WinSetupPlatform::WriteNewFile(const std::wstring& path, const std::string& bytes) {
    // Whatever has the name goes first (a link is removed, not followed); the file is made new.
    if (!::DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        Log(L"call DeleteFileW(" + path + L") failed, error " + Num(GetLastError()));
        return false;
    }
    // CREATE_NEW fails if the name was taken again since the deletion, so the bytes never land in
    // a file someone else made. Sharing 0 keeps others out while it is written.
    Handle file = Own(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD put = 0;
    // A short write counts as a failure. The flush puts the data on the disk before success is
    // reported, which ReplaceFile relies on before it moves the file into place.
    if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
        put != bytes.size() || !FlushFileBuffers(file.get())) {
        Log(L"call CreateFileW(" + path + L", CREATE_NEW) and write failed, error " + Num(GetLastError()));
        // The handle shares nothing, so the deletion would fail while it is open.
        file.reset();
        ::DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

// The new content is written in full to a file beside the target ("a.txt.new" for "a.txt") and
// then moved over it. Until the move the old file is untouched, so a failure on the way leaves it
// as it was.
bool WinSetupPlatform::ReplaceFile(const std::wstring& path, const std::string& bytes) {
    const std::wstring temp = path + L".new";
    if (!WriteNewFile(temp, bytes)) return false;
    // The same folder means the same volume, so this is a rename and not a copy. WRITE_THROUGH
    // returns only once the move is on the disk.
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Log(L"call MoveFileExW(" + temp + L", " + path + L") failed, error " + Num(GetLastError()));
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool WinSetupPlatform::CreateIfMissing(const std::wstring& path) {
    DWORD e = 0;
    Handle file = OpenPlain(path, GENERIC_READ, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, &e);
    // Must be read before anything else can change it. OPEN_ALWAYS succeeds in both cases and e is
    // then ERROR_SUCCESS; only the last error tells an existing file from a new one.
    const DWORD last = GetLastError();
    Log(L"call CreateFileW(" + path + L", OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT) -> " +
        (file ? (last == ERROR_ALREADY_EXISTS ? L"kept the existing file" : L"created") : L"error " + Num(e)));
    return file != nullptr;
}

// windows.h can turn the name DeleteFile into DeleteFileW, in this definition too. The :: makes
// sure that the Windows function is called and not this member again.
bool WinSetupPlatform::DeleteFile(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != 0; }

// Adds one entry to the file's list and keeps the others. Reading the old list, merging and
// writing back all go through one handle, so the path is resolved only once. Returns 0 or the
// Windows error of the step that failed.
DWORD WinSetupPlatform::GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) {
    PSID rawSid = nullptr;
    if (!ConvertStringSidToSidW(sid, &rawSid)) return GetLastError();
    LocalPtr<void> ownedSid(rawSid);
    DWORD e = 0;
    Handle file = OpenPlain(path, READ_CONTROL | WRITE_DAC, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &e);
    if (!file) {
        Log(L"call CreateFileW(" + path + L", READ_CONTROL | WRITE_DAC, FILE_FLAG_OPEN_REPARSE_POINT) -> error " + Num(e) +
            (e == ERROR_ACCESS_DENIED ? L" (a link or a file with more than one name is refused)" : L""));
        return e;
    }
    PACL oldAcl = nullptr;  // points into the descriptor
    PSECURITY_DESCRIPTOR rawSd = nullptr;
    e = GetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldAcl, nullptr, &rawSd);
    // Must stay until SetEntriesInAclW has read oldAcl.
    LocalPtr<void> sd(rawSd);
    if (e != ERROR_SUCCESS) {
        Log(L"call GetSecurityInfo(" + path + L") -> " + Num(e));
        return e;
    }
    EXPLICIT_ACCESS_W access = {};
    access.grfAccessPermissions = rights;
    // GRANT_ACCESS joins the rights to those the same SID already has, where SET_ACCESS would
    // replace them. Running the step twice therefore does no harm.
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    // With TRUSTEE_IS_SID this field holds the SID's address, not a name, in spite of its type.
    access.Trustee.ptstrName = static_cast<LPWSTR>(rawSid);
    PACL rawNewAcl = nullptr;
    e = SetEntriesInAclW(1, &access, oldAcl, &rawNewAcl);
    LocalPtr<ACL> newAcl(rawNewAcl);
    if (e != ERROR_SUCCESS) {
        Log(L"call SetEntriesInAclW -> " + Num(e));
        return e;
    }
    e = SetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, newAcl.get(), nullptr);
    Log(L"call SetSecurityInfo(" + path + L" opened with FILE_FLAG_OPEN_REPARSE_POINT, one name, DACL_SECURITY_INFORMATION, +GRANT " +
        std::wstring(sid) + L" " + Hex(rights) + L" NO_INHERITANCE) -> " + Num(e));
    return e;
}

// Replaces owner and list of a folder, and makes the folder first when it is missing. Unlike
// GrantOnFile it keeps nothing of the old list. Returns 0 or a Windows error, ERROR_ACCESS_DENIED
// for a refused folder.
DWORD WinSetupPlatform::ProtectFolder(const std::wstring& folder, const wchar_t* sddl) {
    // Never the access list of a drive or of a folder of the system: only a folder of its own.
    const std::wstring system[] = {KnownFolder(CSIDL_WINDOWS), KnownFolder(CSIDL_SYSTEM), KnownFolder(CSIDL_PROGRAM_FILES),
                                   KnownFolder(CSIDL_PROGRAM_FILESX86), KnownFolder(CSIDL_COMMON_APPDATA),
                                   KnownFolder(CSIDL_PROFILE), FolderOf(KnownFolder(CSIDL_PROFILE)),
                                   // the 64-bit Program Files, which a 32-bit process's CSIDLs do not name
                                   MachineValue(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir")};
    // Up to three characters is a bare drive such as "C:\", or nothing at all.
    bool refused = folder.size() <= 3;
    // Only the folders themselves are refused, not what lies in them: "C:\Program Files" is,
    // "C:\Program Files\Orvex" is not.
    for (const std::wstring& s : system) refused = refused || SameFolder(s, folder);
    if (refused) {
        Log(L"folder: " + folder + L" is a drive or a folder of the system; its access list is not changed");
        return ERROR_ACCESS_DENIED;
    }
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw, nullptr)) return GetLastError();
    LocalPtr<void> sd(raw);
    // A first installation into a new folder (Windows Installer makes it only with its files):
    // the missing parents as usual, the folder itself with its list from the start.
    if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The search starts behind "C:\". For "C:\A\B\C" it makes "C:\A" and then "C:\A\B", and
        // leaves the last part to the call below. Results are ignored, since parents that exist
        // fail here as a matter of course; a real failure shows when the folder itself is made.
        for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
            CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
        SECURITY_ATTRIBUTES sa = {sizeof(sa), raw, FALSE};
        BOOL made = CreateDirectoryW(folder.c_str(), &sa);
        Log(L"call CreateDirectoryW(" + folder + L", " + sddl + L") -> " + (made ? std::wstring(L"created") : L"error " + Num(GetLastError())));
    }
    DWORD e = 0;
    // Done for a new folder as well: if it was made by someone else in the meantime, or is a link,
    // this open and the change below deal with it. A failed creation ends here too, with the error
    // of the open.
    Handle dir = OpenPlain(folder, READ_CONTROL | WRITE_DAC | WRITE_OWNER, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &e);
    if (!dir) {
        Log(L"call CreateFileW(" + folder + L", FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT) -> error " + Num(e));
        return e;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(raw, &owner, &defaulted);
    GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted);
    e = SetSecurityInfo(dir.get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        owner, nullptr, dacl, nullptr);
    Log(L"call SetSecurityInfo(" + folder + L" opened with FILE_FLAG_OPEN_REPARSE_POINT, OWNER | DACL | PROTECTED_DACL, " +
        sddl + L") -> " + Num(e));
    return e;
}

// Waits without a time limit and returns the program's exit code, or -1 when it could not be
// started.
long WinSetupPlatform::RunSystemProgram(const wchar_t* program, const std::wstring& arguments) {
    // By full path: the helper runs elevated, and a bare name would search the current folder.
    const std::wstring path = SystemFolder() + L"\\" + program;
    // The quotes keep a path with spaces together as the program's first argument.
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi)) {
        DWORD e = GetLastError();
        Log(L"call CreateProcessW(" + commandLine + L") failed, error " + Num(e));
        return -1;
    }
    // CreateProcessW hands over two handles; both are closed on leaving, though only the process
    // is waited for.
    Handle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    Log(L"call CreateProcessW(" + commandLine + L") -> exit " + Num(code));
    return static_cast<long>(code);
}

// Lists the running processes whose file is `image`. Each match's handle goes into m_processes,
// where WaitForEnd and Terminate look it up. An open handle keeps Windows from giving the id to
// another process, so an id already in the map needs no second check.
std::vector<DriverProcess> WinSetupPlatform::DriverProcesses(const std::wstring& image) {
    std::vector<DriverProcess> found;
    Handle snapshot = Own(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is filled in.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        const DWORD pid = entry.th32ProcessID;
        // The name is a cheap first filter; the full path is compared only after the process has
        // been opened.
        if (pid == GetCurrentProcessId() || lstrcmpiW(entry.szExeFile, L"OrvexDriver.exe") != 0) continue;
        auto kept = m_processes.find(pid);
        if (kept == m_processes.end()) {
            // The widest access these rights get: a filtered token may not end an elevated
            // process, and may not even wait on it.
            HANDLE h = nullptr;
            // From the widest to the narrowest. All three can query, which ImageOf needs; without
            // SYNCHRONIZE, WaitForEnd has to poll, and without PROCESS_TERMINATE, Terminate fails.
            const DWORD tries[] = {SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                   SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, PROCESS_QUERY_LIMITED_INFORMATION};
            for (DWORD access : tries)
                if ((h = OpenProcess(access, FALSE, pid)) != nullptr) break;
            if (!h) {
                Log(L"driver: process " + Num(pid) + L" (OrvexDriver.exe) cannot be opened with these rights, error " +
                    Num(GetLastError()));
                continue;
            }
            Handle process(h);
            // A program of the same name from another folder is passed over, and its handle
            // closed.
            if (!SameImage(ImageOf(process.get()), image)) continue;
            kept = m_processes.emplace(pid, std::move(process)).first;
        }
        DriverProcess d;
        d.pid = pid;
        ProcessIdToSessionId(pid, &d.session);
        found.push_back(d);
    }
    return found;
}

std::vector<DriverWindow> WinSetupPlatform::DriverWindows() {
    std::vector<DriverWindow> found;
    // EnumWindows returns only after the last callback, so a pointer to the local vector is good.
    // It sees the windows of the caller's own desktop, not those of other sessions.
    EnumWindows(CollectDriverWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool WinSetupPlatform::PostExitRequest(HWND window) {
    // Windows gives every program that registers the same text the same message number, so the
    // driver and the helper need share only the string.
    static const UINT exitRequest = RegisterWindowMessageW(ORVEX_EXIT_REQUEST_MESSAGE);
    BOOL ok = exitRequest && PostMessageW(window, exitRequest, 0, 0);
    Log(L"call PostMessageW(driver window, \"" ORVEX_EXIT_REQUEST_MESSAGE L"\", 0, 0) -> " +
        (ok ? std::wstring(L"posted") : L"error " + Num(GetLastError())));
    // True means that the request is in the queue, not that the driver has ended; WaitForEnd tells
    // that.
    return ok != 0;
}

// True once the process has ended, false when the time is up or when DriverProcesses never kept a
// handle for this id.
bool WinSetupPlatform::WaitForEnd(DWORD pid, DWORD ms) {
    auto it = m_processes.find(pid);
    if (it == m_processes.end()) return false;
    HANDLE h = it->second.get();
    DWORD r = WaitForSingleObject(h, ms);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_TIMEOUT) return false;
    // A handle without SYNCHRONIZE (an elevated driver seen with a filtered token): its exit code.
    for (DWORD waited = 0;; waited += 50) {
        DWORD code = 0;
        if (GetExitCodeProcess(h, &code) && code != STILL_ACTIVE) return true;
        // Tested after the exit code, so even ms = 0 looks once. With ms = 120 it looks at 0, 50,
        // 100 and 150: the wait is rounded up to a whole step of 50.
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// Works only on a process DriverProcesses has kept, so an arbitrary id is never ended. The process
// gets exit code 1. The call does not wait for the end; WaitForEnd can do that with the same
// handle.
bool WinSetupPlatform::Terminate(DWORD pid) {
    auto it = m_processes.find(pid);
    BOOL ok = it != m_processes.end() && ::TerminateProcess(it->second.get(), 1);
    Log(L"call TerminateProcess(process " + Num(pid) + L") -> " + (ok ? std::wstring(L"ended") : L"error " + Num(GetLastError())));
    return ok != 0;
}

std::vector<DWORD> WinSetupPlatform::UserSessions() {
    using EnumFn = BOOL(WINAPI*)(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW*, DWORD*);
    using FreeFn = void(WINAPI*)(PVOID);
    static const auto enumerate = Bind<EnumFn>(L"wtsapi32.dll", "WTSEnumerateSessionsW");
    static const auto release = Bind<FreeFn>(L"wtsapi32.dll", "WTSFreeMemory");
    std::vector<DWORD> sessions;
    // Other users' tokens are open to LocalSystem only. Without WTSFreeMemory the list could not
    // be given back, so it is not asked for either.
    if (m_rights != Rights::System || !enumerate || !release) return sessions;
    PWTS_SESSION_INFOW info = nullptr;
    DWORD count = 0;
    if (!enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &info, &count)) return sessions;
    for (DWORD i = 0; i < count; ++i) {
        std::wstring why;
        // Session 0 belongs to the services. For the others the token is fetched only to see
        // whether a user is logged on, and closed again at once.
        if (info[i].SessionId != 0 && SessionUserToken(info[i].SessionId, false, why)) sessions.push_back(info[i].SessionId);
    }
    release(info);
    return sessions;
}

// Starts this same program in the user's session with the user's own token, not the full one, and
// waits for its exit code. -1 when it could not be started or did not finish in time.
long WinSetupPlatform::RunHelperAsSessionUser(DWORD session, const std::wstring& arguments) {
    std::wstring why;
    Handle token = SessionUserToken(session, false, why);
    if (!token) {
        Log(L"session " + Num(session) + L": " + why);
        return -1;
    }
    wchar_t self[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, self, ARRAYSIZE(self));
    // A result as long as the buffer means that the path was cut off.
    if (!n || n >= ARRAYSIZE(self)) return -1;
    PROCESS_INFORMATION pi = {};
    DWORD e = StartAsUser(token.get(), self, L"\"" + std::wstring(self) + L"\" " + arguments, nullptr, pi);
    if (e) {
        Log(L"call CreateProcessAsUserW(session " + Num(session) + L", " + arguments + L") failed, error " + Num(e));
        return -1;
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    // Stays when the 30 seconds run out: logged as 4294967295 and returned as -1. The started
    // helper is not ended then.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.get(), 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.get(), &code);
    Log(L"call CreateProcessAsUserW(session " + Num(session) + L", " + arguments + L") -> exit " + Num(code));
    return static_cast<long>(code);
}

// The program gets the helper's own token and rights. Returns 0 once it is started, or the Windows
// error.
DWORD WinSetupPlatform::StartProgram(const std::wstring& program, const std::wstring& folder) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        DWORD e = GetLastError();
        Log(L"call CreateProcessW(" + commandLine + L") failed, error " + Num(e));
        return e;
    }
    Handle process(pi.hProcess), thread(pi.hThread);  // not waited for: the driver runs on
    Log(L"call CreateProcessW(" + commandLine + L", in " + folder + L") -> process " + Num(pi.dwProcessId));
    return 0;
}

DWORD WinSetupPlatform::StartProgramElevated(const std::wstring& program, const std::wstring& folder) {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // The helper may exit soon after this call; the flag makes the shell finish the start before
    // it returns.
    info.fMask = SEE_MASK_NOASYNC;
    info.lpVerb = L"open";  // the program's manifest asks for administrator rights: the shell asks the user
    info.lpFile = program.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    BOOL ok = ShellExecuteExW(&info);
    // A user who declines the prompt also ends up here, with ERROR_CANCELLED.
    DWORD e = ok ? 0 : GetLastError();
    Log(L"call ShellExecuteExW(open, " + program + L") -> " + (ok ? std::wstring(L"started") : L"error " + Num(e)));
    return e;
}

// For a helper running as LocalSystem. It asks for the full token, unlike RunHelperAsSessionUser,
// so an administrator's program starts elevated without a prompt. It does not wait for the
// program.
DWORD WinSetupPlatform::StartProgramAsSessionUser(DWORD session, const std::wstring& program, const std::wstring& folder) {
    std::wstring why;
    Handle token = SessionUserToken(session, true, why);
    if (!token) {
        Log(L"session " + Num(session) + L": " + why);
        // One fixed code for the caller; the real reason is only in the log line above.
        return ERROR_NO_TOKEN;
    }
    PROCESS_INFORMATION pi = {};
    DWORD e = StartAsUser(token.get(), program, L"\"" + program + L"\"", folder.c_str(), pi);
    if (e) {
        Log(L"call CreateProcessAsUserW(session " + Num(session) + L", " + program + L") failed, error " + Num(e));
        return e;
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    Log(L"call CreateProcessAsUserW(session " + Num(session) + L", " + program + L") -> process " + Num(pi.dwProcessId));
    return 0;
}

// Writes the line to the standard output first and then to the log file, so it is still seen when
// no folder can be had. Failures are dropped silently, since there is nowhere left to report them.
void WinSetupPlatform::Log(const std::wstring& line) {
    // The process id in front tells the lines of several helpers apart, as in "[1234] session 2:
    // ...".
    std::string bytes = Utf8(L"[" + Num(GetCurrentProcessId()) + L"] " + line) + "\r\n";
    // Also on the standard output, which the NSIS setup copies into its own log.
    DWORD put = 0;
    if (HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    // Looking up the folder may lead back into Log. Such an inner call stops here, after the
    // standard output, instead of looking for the folder again without end.
    if (m_logging) return;
    m_logging = true;
    // An elevated helper uses only the protected folder and does not fall back to the user's: if
    // that folder failed, the line goes to the standard output alone.
    const std::wstring folder = m_rights == Rights::Filtered ? UserFolder() : ProtectedFolder();
    m_logging = false;
    if (folder.empty()) return;
    // Another step's helper may have the log open too: appends share it, and each line is one
    // write at the end of the file, so lines never mix. A link in its place is not written through.
    DWORD e = 0;
    Handle file = OpenPlain(folder + L"\\OrvexSetup.log", FILE_APPEND_DATA, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, &e);
    if (file) WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

}  // namespace setup
