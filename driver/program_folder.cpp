#include "program_folder.h"

#include <vector>

CString GetProgramFolder() { return GetModuleFolder(nullptr); }

CString GetModuleFolder(HMODULE hModule) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(hModule, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return CString();
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            size_t slash = path.find_last_of(L'\\');
            return CString(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
        }
        buffer.resize(buffer.size() * 2);  // a long path: again with room for it
    }
}

CString GetProgramFilePath(LPCWSTR pszFileName) {
    return GetProgramFolder() + L"\\" + pszFileName;
}

HMODULE LoadLibraryBeside(const std::wstring& path) {
    // The program runs elevated, and the current folder and PATH are not ours.
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

HMODULE LoadProgramLibrary(LPCWSTR pszFileName) {
    return LoadLibraryBeside(GetProgramFilePath(pszFileName).GetString());
}
