// The helper's real file and access-list calls under Wine: what an elevated process must never
// do in a folder someone else could have prepared (write through a planted hard link, read a
// file that is another file's second name, set an access list on one) and the folders whose
// access lists it must never replace.
#include "setup_platform_win.h"
#include "testkit/process.h"

#include <gtest/gtest.h>

#include <shlobj.h>


namespace {

using orvextest::ReadBytes;
using orvextest::WriteBytes;

class WinPlatform : public ::testing::Test {
protected:
    orvextest::TempFolder temp_{L"platform"};
    const std::wstring dir_ = temp_.path();
};

TEST_F(WinPlatform, FilesAreMadeNewAndNoPlantedLinkIsFollowed) {
    setup::WinSetupPlatform sys;
    const std::wstring victim = dir_ + L"\\victim.txt";
    ASSERT_TRUE(WriteBytes(victim, "not the helper's"));
    struct Row {
        const char* what;
        std::wstring name;  // a second name of the victim, planted where the helper works
        int call;           // 0 WriteNewFile, 1 ReplaceFile (through its .new), 2 ReadFile, 3 GrantOnFile
    };
    const Row rows[] = {
        {"a state file planted as a hard link", dir_ + L"\\OrvexSetup.state", 0},
        {"the temporary file of a replace planted as a hard link", dir_ + L"\\lang.ini.new", 1},
        {"a file read that is another file's second name", dir_ + L"\\OrvexSetup.sessions", 2},
        {"an access list asked for on another file's second name", dir_ + L"\\Quorin.ini", 3},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(CreateHardLinkW(r.name.c_str(), victim.c_str(), nullptr)) << r.what << ", error " << GetLastError();
        std::string bytes;
        switch (r.call) {
        case 0: EXPECT_TRUE(sys.WriteNewFile(r.name, "new")) << r.what; break;
        case 1: EXPECT_TRUE(sys.ReplaceFile(dir_ + L"\\lang.ini", "new")) << r.what; break;
        case 2: EXPECT_FALSE(sys.ReadFile(r.name, bytes)) << r.what; break;
        case 3: EXPECT_EQ(sys.GrantOnFile(r.name, L"S-1-5-32-545", 0x12019F), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << r.what; break;
        }
        EXPECT_EQ(ReadBytes(victim), "not the helper's") << r.what;
        DeleteFileW(r.name.c_str());
    }
    EXPECT_EQ(ReadBytes(dir_ + L"\\lang.ini"), "new");
    std::string back;
    ASSERT_TRUE(sys.WriteNewFile(dir_ + L"\\plain.txt", "plain"));
    EXPECT_TRUE(sys.ReadFile(dir_ + L"\\plain.txt", back));
    EXPECT_EQ(back, "plain");
    EXPECT_EQ(sys.GrantOnFile(dir_ + L"\\plain.txt", L"S-1-5-32-545", 0x12019F), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(WinPlatform, TheInstallationFolderMayBeNoDriveAndNoFolderOfTheSystem) {
    setup::WinSetupPlatform sys;
    auto known = [](int csidl) {
        wchar_t buf[MAX_PATH] = {};
        SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf);
        return std::wstring(buf);
    };
    const std::wstring refused[] = {L"C:\\", known(CSIDL_WINDOWS), known(CSIDL_SYSTEM), known(CSIDL_PROGRAM_FILES),
                                    known(CSIDL_COMMON_APPDATA), known(CSIDL_PROGRAM_FILES) + L"\\"};
    for (const std::wstring& f : refused)
        EXPECT_EQ(sys.ProtectFolder(f, L"D:P(A;OICI;FA;;;BA)"), static_cast<DWORD>(ERROR_ACCESS_DENIED))
            << std::string(f.begin(), f.end());
    // A folder of its own, new (as a first installation with Windows Installer meets it, parents
    // and all), or existing.
    const std::wstring fresh = dir_ + L"\\Orvex Test\\Orvex Whiteboard";
    EXPECT_EQ(sys.ProtectFolder(fresh, L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(sys.ProtectFolder(fresh, L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"),
              static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(WinPlatform, ADriverIsKnownByItsImageUnderAnyNameOfItAndByNothingElse) {
    // A long-running program under the driver's name, and a copy of it elsewhere.
    const std::wstring exe = dir_ + L"\\OrvexDriver.exe";
    const std::wstring other = dir_ + L"\\other";
    ASSERT_TRUE(CopyFileW((orvextest::StandinFolder() + L"\\OrvexPeer.exe").c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(exe.c_str(), (other + L"\\OrvexDriver.exe").c_str(), FALSE));
    orvextest::Process driver;
    ASSERT_TRUE(driver.Start(exe, dir_, L"listen"));
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(exe.c_str(), shortName, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortName), exe) << "no second name to find it by";

    setup::WinSetupPlatform sys;
    EXPECT_TRUE(sys.DriverProcesses(other + L"\\OrvexDriver.exe").empty()) << "another file of the same name";
    const auto found = sys.DriverProcesses(shortName);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, driver.pid());
    // The handle kept from the search ends it and sees it end.
    EXPECT_FALSE(sys.WaitForEnd(driver.pid(), 0));
    EXPECT_TRUE(sys.Terminate(driver.pid()));
    EXPECT_TRUE(sys.WaitForEnd(driver.pid(), 5000));
    EXPECT_FALSE(driver.Running());
}

TEST_F(WinPlatform, TheProtectedFolderIsUnderProgramDataAndTakenBack) {
    setup::WinSetupPlatform sys;
    ASSERT_EQ(sys.RunsWith(), setup::Rights::Elevated) << "Wine gives its processes a full administrator's token";
    wchar_t data[MAX_PATH] = {};
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data)));
    EXPECT_EQ(sys.ProtectedFolder(), std::wstring(data) + L"\\Orvex\\Setup");
    // The environment says nothing about where the helper writes.
    SetEnvironmentVariableW(L"ProgramData", dir_.c_str());
    SetEnvironmentVariableW(L"ALLUSERSPROFILE", dir_.c_str());
    setup::WinSetupPlatform other;
    EXPECT_EQ(other.ProtectedFolder(), std::wstring(data) + L"\\Orvex\\Setup");
}

}  // namespace
