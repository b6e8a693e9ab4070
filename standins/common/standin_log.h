// The event record of a stand-in: "<module base name>.log" beside the module, one UTF-8 line per
// event. Each line is appended with the file opened and closed again, so it is on disk at once
// and lines of several threads or processes never interleave within a line.
#pragma once
#include <windows.h>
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

inline void Log(HMODULE module, const std::wstring& line) {
    std::string bytes = orvextest::Utf8(line) + "\n";
    std::wstring path = LogPath(module);
    for (int attempt = 0; attempt < 50; ++attempt) {  // another writer may hold the file for a moment
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            FlushFileBuffers(file);
            CloseHandle(file);
            return;
        }
        Sleep(10);
    }
}

}  // namespace standin
