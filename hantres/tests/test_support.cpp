#include "test_support.h"

#include "shipped_path.h"

std::wstring ShippedDllPath() {
    // Relative to the test program; set by the build from ORVEX_WIN32_DIST_DIR.
    const std::wstring relative = HANTRES_SHIPPED_DLL;
    if (relative.empty())
        return {};
    return orvextest::TestExeFolder() + L"\\" + relative;
}

std::wstring TestBuildDllPath() { return orvextest::TestExeFolder() + L"\\..\\dist\\HantRes.dll"; }
