// CfgAmend.exe as it ships: the x86_64 build beside the tests and the shipped i686 one, read
// as files. A GUI program that imports system libraries only (Qt is linked in), runs with the
// caller's rights, asks for the version-6 common controls and carries a version record.
#include "testkit/pe_image.h"
#include "testkit/process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "cfgamend_builds.h"

namespace {

// The path is a function, called only in SetUp, so no folder is looked up while the static table
// of builds is being set up.
struct Build {
    const char* name;
    std::wstring (*path)();
    WORD machine;
};

class CfgAmendExe : public testing::TestWithParam<Build> {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use path_ without
    // checking it again.
    void SetUp() override {
        path_ = GetParam().path();
        ASSERT_FALSE(path_.empty()) << "the build names no shipped i686 folder (ORVEX_WIN32_DIST_DIR)";
        ASSERT_NE(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES) << "missing: " << GetParam().name;
    }
    std::wstring path_;
};

TEST_P(CfgAmendExe, IsAGuiProgramForItsMachine) {
    auto pe = ReadPeFacts(path_);
    ASSERT_TRUE(pe.has_value()) << "not a readable PE image";
    EXPECT_EQ(pe->machine, GetParam().machine);
    EXPECT_FALSE(pe->characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(pe->subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_TRUE(pe->dllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
}

// Every imported library must come from the system folder: nothing of Qt, the compiler's
// run-time or any other file that an installation folder would have to carry.
TEST_P(CfgAmendExe, ImportsOnlySystemLibraries) {
    auto pe = ReadPeFacts(path_);
    ASSERT_TRUE(pe.has_value());
    ASSERT_FALSE(pe->imports.empty());
    wchar_t sys[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(sys, MAX_PATH), 0u);
    // Each name is copied because the next step changes it to lower case: "Qt5Core.dll" becomes
    // "qt5core.dll", which the search for "qt5" then finds.
    for (std::string name : pe->imports) {
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(name.find("qt5"), std::string::npos) << "imports " << name;
        // Searching backwards from position 0 can match only at the start: "libfoo.dll" gives 0
        // and fails, while "mylib.dll" gives npos and passes.
        EXPECT_NE(name.rfind("lib", 0), 0u) << "imports " << name << " (a run-time library)";
        const std::wstring file = std::wstring(sys) + L"\\" + std::wstring(name.begin(), name.end());
        EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << name << " is not a system library";
    }
}

// unique_ptr skips its deleter for null, so a failed load never reaches FreeLibrary; a loaded
// module is released even when an assertion leaves the test early.
struct ModuleCloser {
    void operator()(HMODULE h) const { FreeLibrary(h); }
};

TEST_P(CfgAmendExe, ManifestRunsAsInvokerWithCommonControls6) {
    // Mapped as data, the file runs no code and has no imports resolved, so a program built for
    // another machine can still have its resources read.
    std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser> module(
        LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module);
    HRSRC res = FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_TRUE(res) << "no program manifest (id 1)";
    const char* data = static_cast<const char*>(LockResource(LoadResource(module.get(), res)));
    ASSERT_TRUE(data);
    // The resource carries its own length and need not end in a zero, so the size is passed
    // explicitly.
    const std::string text(data, SizeofResource(module.get(), res));
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos);
    EXPECT_NE(text.find("uiAccess=\"false\""), std::string::npos);
    // The match is literal: version must follow name after a single space, so reordered attributes
    // fail even if the manifest means the same.
    EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

TEST_P(CfgAmendExe, VersionRecord) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, &block[0]));
    auto value = [&](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT len = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        return VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &len) && text
                   ? std::wstring(text) : std::wstring(L"<none>");
    };
    EXPECT_EQ(value(L"OriginalFilename"), L"CfgAmend.exe");
    EXPECT_EQ(value(L"CompanyName"), L"Orvex");
    EXPECT_EQ(value(L"ProductName"), L"Orvex Whiteboard");
    EXPECT_EQ(value(L"FileVersion"), CFGAMEND_FILE_VERSION);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // Asserted, not just expected, because fixed stays null when the query fails and the next line
    // dereferences it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

const Build kBuilds[] = {
    {"x86_64", [] { return orvextest::DistFolder() + L"\\CfgAmend.exe"; }, IMAGE_FILE_MACHINE_AMD64},
    {"shipped_i686", [] { return orvextest::ShippedFile(L"CfgAmend.exe"); }, IMAGE_FILE_MACHINE_I386},
};

// The build's name ends each test's name, as in Builds/CfgAmendExe.VersionRecord/shipped_i686, so
// names in kBuilds must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Builds, CfgAmendExe, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
