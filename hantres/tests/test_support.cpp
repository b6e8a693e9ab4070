#include "test_support.h"

#include "shipped_path.h"

#include <vector>

std::wstring TestExeDir() {
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return L".";
        if (n < buf.size()) {
            std::wstring path(buf.data(), n);
            size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? L"." : path.substr(0, slash);
        }
        buf.resize(buf.size() * 2);
    }
}

std::wstring ShippedDllPath() {
    // Relative to the test program; set by the build from ORVEX_WIN32_DIST_DIR.
    const std::wstring relative = HANTRES_SHIPPED_DLL;
    if (relative.empty())
        return {};
    return TestExeDir() + L"\\" + relative;
}

std::wstring TestBuildDllPath() { return TestExeDir() + L"\\..\\dist\\HantRes.dll"; }

bool FileExists(const std::wstring& path) {
    DWORD attrs = GetFileAttributesW(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

UniqueModule LoadAsResourceFile(const std::wstring& path) {
    return UniqueModule(
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}
