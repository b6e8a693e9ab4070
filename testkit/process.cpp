/*
 * Supplies tests with folders and files, runs programs, finds and questions their windows, and
 * waits for conditions. Process owns one process handle and TempFolder one directory, and their
 * destructors end the process and delete the tree. Window searches go through WindowsOf, which
 * filters the top-level windows by process, class and property. Polling waits go through
 * WaitUntil, whose deadline Allowed stretches by a factor from the environment, so a slow machine
 * needs no change to the tests.
 */
#include "testkit/process.h"
#include <shellapi.h>
#include <tlhelp32.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "names.h"
#include "shipped_dist.h"

namespace orvextest {

const wchar_t kInstanceProp[] = ORVEX_INSTANCE_PROPERTY;

// GetModuleFileNameW returns the buffer's size when it had to cut the path, so just a smaller
// result counts as complete. Otherwise the buffer doubles, from 260 to 520 characters and so on.
// If the call fails, the current directory stands in.
std::wstring TestExeFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0)
            return L".";
        if (n < path.size()) {
            path.resize(n);
            size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? L"." : path.substr(0, slash);
        }
        path.resize(path.size() * 2);  // a longer path than MAX_PATH: try again with room for it
    }
}

// Built from the test program's own folder, so the result does not depend on the directory the
// tests are started in.
std::wstring DistFolder() { return TestExeFolder() + L"\\..\\dist"; }
std::wstring StandinFolder() { return TestExeFolder() + L"\\..\\standins"; }

// An empty ORVEX_SHIPPED_DIST gives an empty path, not one that points beside the test program.
std::wstring ShippedFile(const std::wstring& name) {
    const std::wstring dist = ORVEX_SHIPPED_DIST;
    return dist.empty() ? std::wstring() : TestExeFolder() + L"\\" + dist + L"\\" + name;
}

// Replaces an existing file. Share mode 0 keeps others from opening it until it is complete and
// closed. The length passes through a DWORD, so the content has to stay below 4 GiB.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    CloseHandle(h);
    return ok;
}

// Sharing for writing lets this open a file that another process still holds open and appends to,
// such as a log. A missing file and an empty one both give an empty string; use FileExists to tell
// them apart.
std::string ReadBytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::string();
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof(buf), &n, nullptr) && n)
        out.append(buf, n);
    CloseHandle(h);
    return out;
}

bool FileExists(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Mapped as data: no entry point runs and no imports are resolved, so the file's resources can be
// read even when its code could not be started here.
UniqueModule LoadAsResourceFile(const std::wstring& path) {
    return UniqueModule(
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

bool WriteUtf16File(const std::wstring& path, const std::wstring& text) {
    // The length is given so that the two mark bytes are taken as they are. The text follows as
    // UTF-16LE with its line ends unchanged.
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    return WriteBytes(path, bytes);
}

bool CopyInto(const std::wstring& from, const std::wstring& folder, const std::wstring& name) {
    std::wstring target = name;
    if (target.empty())
        target = from.substr(from.find_last_of(L'\\') + 1);
    // FALSE lets the copy replace a file of that name.
    return CopyFileW(from.c_str(), (folder + L"\\" + target).c_str(), FALSE) != FALSE;
}

namespace {
// Calls visit(name, isFolder) for each entry of a folder but "." and ".."; false when the
// folder cannot be read.
bool ForEachEntry(const std::wstring& dir, const std::function<void(const std::wstring&, bool)>& visit) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    do {
        const std::wstring name = fd.cFileName;
        if (name != L"." && name != L"..")
            visit(name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return true;
}

// Works from the leaves up, because RemoveDirectoryW removes just empty folders. The read-only
// attribute is cleared first since DeleteFileW refuses such files. Failures are not reported: a
// file still in use stays behind together with its parent folders.
void RemoveTree(const std::wstring& dir) {
    ForEachEntry(dir, [&dir](const std::wstring& name, bool isFolder) {
        const std::wstring full = dir + L"\\" + name;
        if (isFolder) {
            RemoveTree(full);
        } else {
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(full.c_str());
        }
    });
    RemoveDirectoryW(dir.c_str());
}
}  // namespace

bool CopyTree(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);  // may exist already
    bool ok = true;
    const bool read = ForEachEntry(from, [&](const std::wstring& name, bool isFolder) {
        const std::wstring source = from + L"\\" + name, target = to + L"\\" + name;
        // The copy stands before "&& ok" on purpose: the other way round, one failure would
        // short-circuit the copying of all later entries. So as much as possible is copied and the
        // result still tells of the failure.
        ok = (isFolder ? CopyTree(source, target) : CopyFileW(source.c_str(), target.c_str(), FALSE) != FALSE) && ok;
    });
    return read && ok;
}

// CreateDirectoryW fails on a name that exists, so success proves the folder is new and belongs to
// this object. Names look like "orvexdrv-1234-1-567890": prefix, process id, counter, tick count.
// After 100 failed attempts the path stays empty, and that is the sign of failure.
TempFolder::TempFolder(const wchar_t* prefix) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    // Shared by all instances and raised atomically, so threads that create folders at the same
    // moment get different names.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstringstream name;
        name << tmp << prefix << L"-" << GetCurrentProcessId() << L"-" << InterlockedIncrement(&counter) << L"-"
             << GetTickCount();
        if (CreateDirectoryW(name.str().c_str(), nullptr)) {
            m_path = name.str();
            break;
        }
    }
}

TempFolder::~TempFolder() {
    if (!m_path.empty())
        RemoveTree(m_path);
}

DriverFolder::DriverFolder() : TempFolder(L"orvexdrv") {
    // The path is tested first: with an empty one the copy would go to the root of the current
    // drive.
    m_ok = !path().empty() && CopyInto(DistFolder() + L"\\OrvexDriver.exe", path());
}

bool DriverFolder::AddStandin(const std::wstring& name) { return CopyInto(StandinFolder() + L"\\" + name, path()); }

Process::~Process() { Kill(); }

// One object runs one process at a time, so an earlier one is ended first. An empty workDir means
// the program's own folder.
bool Process::Start(const std::wstring& exe, const std::wstring& workDir, const std::wstring& args) {
    Kill();
    std::wstring dir = workDir.empty() ? exe.substr(0, exe.find_last_of(L'\\')) : workDir;
    // The quotes keep a path with spaces together as the first argument: "C:\a b\x.exe" -v.
    // CreateProcessW may write into the command line, which is why it gets a mutable buffer below.
    std::wstring cmd = L"\"" + exe + L"\"" + (args.empty() ? L"" : L" " + args);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    BOOL started = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
    // Wine's process creation now and then fails with ERROR_INTERNAL_ERROR before the program
    // runs at all (seen once in 400 starts on a loaded machine; the same case then passed): one
    // more try. Any other failure, or a second one, is the test's.
    if (!started && GetLastError() == ERROR_INTERNAL_ERROR)
        started = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
    if (!started)
        return false;
    // Just the process handle is kept. While it is open, Windows does not give the process id to
    // another process, so m_pid stays valid for window searches even after the program ends.
    CloseHandle(pi.hThread);
    m_hProcess = pi.hProcess;
    m_pid = pi.dwProcessId;
    return true;
}

bool Process::Running() const { return m_hProcess && WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT; }

// Gives 0xFFFFFFFF both without a process and on a time-out, so a program that exits with that
// code looks the same. A time-out leaves the process running, and the handle stays open in each
// case, so the call can be repeated.
DWORD Process::WaitExit(std::chrono::milliseconds timeout) {
    if (!m_hProcess)
        return static_cast<DWORD>(-1);
    if (WaitForSingleObject(m_hProcess, static_cast<DWORD>(Allowed(timeout).count())) != WAIT_OBJECT_0)
        return static_cast<DWORD>(-1);
    DWORD code = 0;
    GetExitCodeProcess(m_hProcess, &code);
    return code;
}

void Process::Kill() {
    if (!m_hProcess)
        return;
    if (WaitForSingleObject(m_hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_hProcess, 99);
        // TerminateProcess returns before the process is gone. Waiting up to 10 seconds lets its
        // files be released, so that a TempFolder holding the program can then be deleted.
        WaitForSingleObject(m_hProcess, 10000);
    }
    CloseHandle(m_hProcess);
    m_hProcess = nullptr;
    m_pid = 0;
}

namespace {
// Filters and result of one EnumWindows pass. A null class or property does not filter.
struct WindowQuery {
    DWORD pid;
    const wchar_t* cls;
    const wchar_t* prop;
    std::vector<HWND> found;
};

// A named callback: the i686 build needs EnumWindows' stdcall convention, which a lambda lacks.
BOOL CALLBACK CollectWindow(HWND h, LPARAM lp) {
    auto* q = reinterpret_cast<WindowQuery*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    if (q->pid && owner != q->pid)  // 0: any process
        return TRUE;
    if (q->cls) {
        wchar_t cls[256] = {};
        GetClassNameW(h, cls, 256);
        // Window class names ignore case in Windows, so the comparison does too.
        if (lstrcmpiW(cls, q->cls) != 0)
            return TRUE;
    }
    if (q->prop && !GetPropW(h, q->prop))
        return TRUE;
    q->found.push_back(h);
    return TRUE;
}
}  // namespace

// Finds hidden windows as well, but no child windows. EnumWindows calls back before it returns, so
// the query can live on the stack.
std::vector<HWND> WindowsOf(DWORD pid, const wchar_t* className, const wchar_t* propName) {
    WindowQuery query{pid, className, propName, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// The last check sets the result, so a time-out returns null. When several windows match, the
// first one enumerated is taken.
HWND WaitForWindow(DWORD pid, const wchar_t* className, const wchar_t* propName, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            std::vector<HWND> all = WindowsOf(pid, className, propName);
            found = all.empty() ? nullptr : all.front();
            return found != nullptr;
        },
        timeout);
    return found;
}

std::vector<HWND> FindVisibleWindows(DWORD pid, const wchar_t* className, const wchar_t* title) {
    std::vector<HWND> visible;
    for (HWND h : WindowsOf(pid, className)) {
        // The title must match exactly; null accepts any. It is asked for last because that sends
        // a message to the window's process and may wait for the answer.
        if (IsWindowVisible(h) && (!title || WindowText(h) == title))
            visible.push_back(h);
    }
    return visible;
}

HWND FindVisibleWindow(DWORD pid, const wchar_t* className, const wchar_t* title) {
    std::vector<HWND> visible = FindVisibleWindows(pid, className, title);
    return visible.empty() ? nullptr : visible.front();
}

HWND WaitForDriverWindow(DWORD pid, std::chrono::milliseconds timeout) {
    return WaitForWindow(pid, nullptr, kInstanceProp, timeout);
}

std::wstring WindowText(HWND hWnd) {
    wchar_t buf[1024] = {};
    // WM_GETTEXT reads another process's window too.
    SendMessageTimeoutW(hWnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buf;
}

// Lists direct children in their z-order. A child without text still adds an empty string, so
// positions in the list match the controls.
std::vector<std::wstring> ChildTexts(HWND hDlg) {
    std::vector<std::wstring> texts;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        texts.push_back(WindowText(c));
    return texts;
}

void PressOk(HWND hDlg) {
    // Posted, not sent: a handler that opens another modal dialog would otherwise hold the caller
    // until that dialog closes. A dialog without an OK control gets the command such a button
    // would produce.
    if (HWND ok = GetDlgItem(hDlg, IDOK))
        PostMessageW(ok, BM_CLICK, 0, 0);
    else
        PostMessageW(hDlg, WM_COMMAND, IDOK, 0);
}

// The factor is read once per process, so later changes of the variable have no effect. With 3, a
// wait of 8 s may last 24 s. Unset, non-numeric, zero, negative or overlong values count as 1.
std::chrono::milliseconds Allowed(std::chrono::milliseconds timeout) {
    static const long scale = [] {
        wchar_t text[16] = {};
        const DWORD n = GetEnvironmentVariableW(L"ORVEX_WAIT_SCALE", text, 16);
        const long v = (n > 0 && n < 16) ? wcstol(text, nullptr, 10) : 1;
        return v > 0 ? v : 1;
    }();
    return timeout * scale;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds poll) {
    const auto deadline = std::chrono::steady_clock::now() + Allowed(timeout);
    for (;;) {
        // Tested before the deadline, so the condition runs at least once even with a time-out of
        // 0, and once more after the last sleep. A wait may therefore overrun by about one poll
        // interval plus the time the condition takes.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The poll interval of a wait that returns as soon as the condition holds: what the
        // callers wait for (a window, a log line, a process list) has no event to wait on.
        Sleep(static_cast<DWORD>(poll.count()));
    }
}

// Finds direct children, not grandchildren. Windows keeps a process's parent id after the parent
// has ended, so this also works for a parent that is gone.
std::vector<DWORD> ChildProcessesOf(DWORD parentPid) {
    std::vector<DWORD> children;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
        if (entry.th32ParentProcessID == parentPid && entry.th32ProcessID != parentPid)
            children.push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return children;
}

bool WaitForChildrenToEnd(DWORD parentPid, std::chrono::milliseconds timeout) {
    return WaitUntil([parentPid] { return ChildProcessesOf(parentPid).empty(); }, timeout);
}

// WM_NULL asks for nothing, so a reply shows just that the window's thread is handling messages.
// The time-out is used as given, without the factor of Allowed, so it measures real
// responsiveness.
bool AnswersWithin(HWND hWnd, std::chrono::milliseconds timeout) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()), &result) != 0;
}

namespace {
// The variable's value as a number, or false when it is unset or not a number.
bool NumberFromEnvironment(const char* name, unsigned long long& value) {
    char text[32] = {};
    DWORD n = GetEnvironmentVariableA(name, text, sizeof(text));
    if (n == 0 || n >= sizeof(text))
        return false;
    char* end = nullptr;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. The whole text has to be a number, so
    // "12a" is refused by the check below.
    value = strtoull(text, &end, 0);
    return end && end != text && *end == '\0';
}
}  // namespace

// A set variable fixes the seed and makes a run repeatable; just its low 32 bits count. Otherwise
// the performance counter is folded to 32 bits and mixed with the process id, so processes started
// together are unlikely to share a seed.
uint32_t SeedFromEnvironment(const char* name) {
    unsigned long long value = 0;
    if (NumberFromEnvironment(name, value))
        return static_cast<uint32_t>(value);
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return static_cast<uint32_t>(now.QuadPart ^ (now.QuadPart >> 32) ^ GetCurrentProcessId());
}

size_t CountFromEnvironment(const char* name, size_t defaultCount) {
    unsigned long long value = 0;
    // A variable set to 0 gives 0, not the default.
    return NumberFromEnvironment(name, value) ? static_cast<size_t>(value) : defaultCount;
}

}  // namespace orvextest
