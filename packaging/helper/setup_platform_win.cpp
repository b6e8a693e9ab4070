#include "setup_platform_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <memory>

namespace setup {
namespace {

struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
template <class T>
using LocalPtr = std::unique_ptr<T, LocalFreer>;

Handle Own(HANDLE h) { return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

std::wstring Hex(DWORD n) {
    wchar_t buf[16];
    swprintf(buf, 16, L"0x%lX", static_cast<unsigned long>(n));
    return buf;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// The single-instance property the driver's notify window carries (driver/app.cpp).
const wchar_t kInstanceProperty[] = L"白板驱动实例信号量";

BOOL CALLBACK FindByProperty(HWND window, LPARAM found) {
    if (GetPropW(window, kInstanceProperty)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring SystemFolder() {
    wchar_t buf[MAX_PATH] = {};
    UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return std::wstring(buf, n < MAX_PATH ? n : 0);
}

std::wstring ImageOf(HANDLE process) {
    wchar_t buf[MAX_PATH * 4] = {};
    DWORD n = ARRAYSIZE(buf);
    return QueryFullProcessImageNameW(process, 0, buf, &n) ? std::wstring(buf, n) : std::wstring();
}

}  // namespace

std::wstring DefaultLogPath() {
    wchar_t buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    return std::wstring(buf, n <= MAX_PATH ? n : 0) + L"OrvexSetup.log";
}

bool WinSetupPlatform::ReadFile(const std::wstring& path, std::string& bytes) {
    Handle file = Own(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (16 << 20)) return false;  // no language file is that big
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    return bytes.empty() || (::ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                             got == bytes.size());
}

bool WinSetupPlatform::ReplaceFile(const std::wstring& path, const std::string& bytes) {
    // Written beside the file and moved over it: the file is either the old one or the new one.
    const std::wstring temp = path + L".new";
    {
        Handle file = Own(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD put = 0;
        if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) ||
            put != bytes.size() || !FlushFileBuffers(file.get())) {
            Log(L"call WriteFile(" + temp + L") failed, error " + std::to_wstring(GetLastError()));
            file.reset();
            ::DeleteFileW(temp.c_str());
            return false;
        }
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Log(L"call MoveFileExW(" + temp + L", " + path + L") failed, error " + std::to_wstring(GetLastError()));
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool WinSetupPlatform::CreateIfMissing(const std::wstring& path) {
    Handle file = Own(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD e = GetLastError();
    Log(L"call CreateFileW(" + path + L", OPEN_ALWAYS) -> " +
        (file ? (e == ERROR_ALREADY_EXISTS ? L"kept the existing file" : L"created") : L"error " + std::to_wstring(e)));
    return file != nullptr;
}

bool WinSetupPlatform::DeleteFile(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != 0; }

DWORD WinSetupPlatform::GrantOnFile(const std::wstring& path, const wchar_t* sid, DWORD rights) {
    PSID rawSid = nullptr;
    if (!ConvertStringSidToSidW(sid, &rawSid)) return GetLastError();
    LocalPtr<void> ownedSid(rawSid);

    PACL oldAcl = nullptr;  // points into the descriptor
    PSECURITY_DESCRIPTOR rawSd = nullptr;
    DWORD e = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &oldAcl, nullptr, &rawSd);
    LocalPtr<void> sd(rawSd);
    if (e != ERROR_SUCCESS) {
        Log(L"call GetNamedSecurityInfoW(" + path + L") -> " + std::to_wstring(e));
        return e;
    }
    EXPLICIT_ACCESS_W access = {};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(rawSid);
    PACL rawNewAcl = nullptr;
    e = SetEntriesInAclW(1, &access, oldAcl, &rawNewAcl);
    LocalPtr<ACL> newAcl(rawNewAcl);
    if (e != ERROR_SUCCESS) {
        Log(L"call SetEntriesInAclW -> " + std::to_wstring(e));
        return e;
    }
    e = SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, newAcl.get(), nullptr);
    Log(L"call SetNamedSecurityInfoW(" + path + L", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, +GRANT " +
        std::wstring(sid) + L" " + Hex(rights) + L" NO_INHERITANCE) -> " + std::to_wstring(e));
    return e;
}

long WinSetupPlatform::RunSystemProgram(const wchar_t* program, const std::wstring& arguments) {
    // By full path: the installer runs elevated, and a bare name would search the current folder.
    const std::wstring path = SystemFolder() + L"\\" + program;
    std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &si, &pi)) {
        DWORD e = GetLastError();
        Log(L"call CreateProcessW(" + commandLine + L") failed, error " + std::to_wstring(e));
        return -1;
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    Log(L"call CreateProcessW(" + commandLine + L") -> exit " + std::to_wstring(code));
    return static_cast<long>(code);
}

HWND WinSetupPlatform::FindDriverWindow() {
    HWND found = nullptr;
    EnumWindows(FindByProperty, reinterpret_cast<LPARAM>(&found));
    return found;
}

DWORD WinSetupPlatform::WindowProcess(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

bool WinSetupPlatform::PostCommand(HWND window, WORD command) {
    BOOL ok = PostMessageW(window, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    Log(L"call PostMessageW(driver window, WM_COMMAND, " + std::to_wstring(command) + L", 0) -> " +
        (ok ? L"posted" : L"error " + std::to_wstring(GetLastError())));
    return ok != 0;
}

bool WinSetupPlatform::WaitForProcessEnd(DWORD pid, DWORD ms) {
    Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process: it has ended
    return WaitForSingleObject(process.get(), ms) == WAIT_OBJECT_0;
}

bool WinSetupPlatform::TerminateProcess(DWORD pid) {
    Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    BOOL ok = process && ::TerminateProcess(process.get(), 1);
    Log(L"call TerminateProcess(" + std::to_wstring(pid) + L") -> " + (ok ? L"ended" : L"error " + std::to_wstring(GetLastError())));
    return ok != 0;
}

std::vector<DWORD> WinSetupPlatform::ProcessesOfImage(const std::wstring& image) {
    std::vector<DWORD> found;
    Handle snapshot = Own(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) continue;
        if (lstrcmpiW(entry.szExeFile, L"OrvexDriver.exe") != 0) continue;  // cheap test before opening it
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (process && CompareStringOrdinal(ImageOf(process.get()).c_str(), -1, image.c_str(), -1, TRUE) == CSTR_EQUAL)
            found.push_back(entry.th32ProcessID);
    }
    return found;
}

DWORD WinSetupPlatform::StartProgram(const std::wstring& program, const std::wstring& folder) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi)) {
        DWORD e = GetLastError();
        Log(L"call CreateProcessW(" + commandLine + L") failed, error " + std::to_wstring(e));
        return e;
    }
    Handle process(pi.hProcess), thread(pi.hThread);  // not waited for: the driver runs on
    Log(L"call CreateProcessW(" + commandLine + L", in " + folder + L") -> process " + std::to_wstring(pi.dwProcessId));
    return 0;
}

bool WinSetupPlatform::InServiceSession() {
    DWORD session = 0;
    return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0;
}

void WinSetupPlatform::Log(const std::wstring& line) {
    std::string bytes = Utf8(L"[" + std::to_wstring(GetCurrentProcessId()) + L"] " + line) + "\r\n";
    // Also on the standard output, which the NSIS setup copies into its own log.
    DWORD put = 0;
    if (HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE); out && out != INVALID_HANDLE_VALUE)
        WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    // Another step's helper may have the log open too: appends share it, and each line is one
    // write at the end of the file, so lines never mix.
    Handle file = Own(CreateFileW(m_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
}

}  // namespace setup
