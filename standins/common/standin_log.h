// The event record of a stand-in: "<module base name>.log" beside the module, one UTF-8 line per
// event. Each line is appended with the file opened and closed again, so it is on disk at once
// and lines of several threads or processes never interleave within a line.
#pragma once
#include <windows.h>
#include <cwchar>
#include <cwctype>
#include <string>

#include "testkit/text.h"  // the one pair of UTF-8 converters

namespace standin {

inline std::wstring ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) { path.resize(n); return path; }
        path.resize(path.size() * 2);
    }
}

inline std::wstring LogPath(HMODULE module) {
    std::wstring path = ModulePath(module);
    size_t slash = path.find_last_of(L"\\/");
    size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
    return path + L".log";
}

// The writers of one log (threads and processes of this logon) take turns through a named
// mutex instead of retrying a refused open; readers share reading and writing, so they never
// refuse the append.
inline std::wstring LogMutexName(const std::wstring& path) {
    unsigned long long hash = 1469598103934665603ull;  // FNV-1a of the path, case folded
    for (wchar_t c : path) {
        hash ^= static_cast<unsigned long long>(towlower(c));
        hash *= 1099511628211ull;
    }
    wchar_t name[64] = {};
    swprintf(name, 64, L"Local\\orvex-standin-log-%016llx", hash);
    return name;
}

struct OwnedHandle {
    HANDLE h;
    explicit OwnedHandle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~OwnedHandle() { if (h) CloseHandle(h); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
};

inline void Log(HMODULE module, const std::wstring& line) {
    std::string bytes = orvextest::Utf8(line) + "\n";
    std::wstring path = LogPath(module);
    OwnedHandle turn(CreateMutexW(nullptr, FALSE, LogMutexName(path).c_str()));
    // WAIT_ABANDONED: a writer ended inside its append; the turn is ours all the same.
    const bool held = turn.h && WaitForSingleObject(turn.h, 10000) != WAIT_TIMEOUT;
    {
        OwnedHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.h) {
            DWORD written = 0;
            WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            FlushFileBuffers(file.h);
        }
    }
    if (held) ReleaseMutex(turn.h);
}

}  // namespace standin
