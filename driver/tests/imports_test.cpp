// The shipped (i686) driver must start on Windows Vista, the oldest system whose tray record it
// fills, and so must the installers' helper: neither may import directly a function that Vista
// lacks. Anything newer is looked up at run time with a fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "testkit/process.h"
#include "testkit/pe_image.h"

namespace {

// Functions that came after Windows Vista and that this program, its runtime or its layer could
// pull in ("dll!name", the DLL in lower case). A direct import of any of them stops the program
// at load time on Vista.
const char* const kAfterVista[] = {
    // user32: Windows 7 and later
    "user32.dll!ChangeWindowMessageFilterEx", "user32.dll!CalculatePopupWindowPosition",
    "user32.dll!RegisterTouchWindow", "user32.dll!GetGestureInfo", "user32.dll!GetWindowDisplayAffinity",
    "user32.dll!SetDisplayConfig",
    // user32: Windows 8 and later
    "user32.dll!GetPointerInfo", "user32.dll!EnableMouseInPointer", "user32.dll!GetDpiForWindow",
    "user32.dll!SetProcessDpiAwarenessContext", "user32.dll!SetThreadDpiAwarenessContext",
    // shell32: Windows 7 and later
    "shell32.dll!Shell_NotifyIconGetRect", "shell32.dll!SetCurrentProcessExplicitAppUserModelID",
    // kernel32: Windows 7 and later (library search and thread-pool additions included)
    "kernel32.dll!SetDefaultDllDirectories", "kernel32.dll!AddDllDirectory", "kernel32.dll!RemoveDllDirectory",
    "kernel32.dll!TryAcquireSRWLockExclusive", "kernel32.dll!TryAcquireSRWLockShared",
    "kernel32.dll!QueryUnbiasedInterruptTime", "kernel32.dll!GetCurrentProcessorNumberEx",
    "kernel32.dll!GetLogicalProcessorInformationEx", "kernel32.dll!K32GetProcessMemoryInfo",
    "kernel32.dll!SetWaitableTimerEx", "kernel32.dll!CreateRemoteThreadEx", "kernel32.dll!PowerCreateRequest",
    "kernel32.dll!ResolveLocaleName", "kernel32.dll!GetThreadGroupAffinity",
    // kernel32: Windows 8 and later
    "kernel32.dll!GetSystemTimePreciseAsFileTime", "kernel32.dll!CreateFile2", "kernel32.dll!WaitOnAddress",
    "kernel32.dll!WakeByAddressSingle", "kernel32.dll!WakeByAddressAll", "kernel32.dll!LoadPackagedLibrary",
    "kernel32.dll!GetOverlappedResultEx", "kernel32.dll!SetThreadDescription",
    // ole32 / shcore
    "ole32.dll!CoGetApartmentType", "shcore.dll!SetProcessDpiAwareness", "shcore.dll!GetDpiForMonitor",
};

// The direct imports checked against Windows Vista.
const std::string kReviewed[] = {
#include "vista_imports.inc"
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "DLL!Function" with the DLL name lower-cased (the function name is case-sensitive).
std::string Key(const std::string& imported) {
    size_t bang = imported.find('!');
    return Lower(imported.substr(0, bang)) + imported.substr(bang);
}

// The helper lies beside the installation folder, in the shipped tree's setup folder.
const wchar_t kShippedHelper[] = L"..\\setup\\OrvexSetupHelper.exe";

struct Program {
    const char* name;
    const wchar_t* file;              // in the shipped installation folder
    std::vector<std::string> calls;   // imports that show the table was read
};

TEST(ShippedImports, NothingWindowsVistaLacksIsImportedDirectly) {
    const Program programs[] = {
        {"the driver", L"OrvexDriver.exe",
         {"shell32.dll!Shell_NotifyIconW", "kernel32.dll!GetProcAddress", "user32.dll!SendInput"}},
        {"the setup helper", kShippedHelper,
         {"kernel32.dll!GetProcAddress", "advapi32.dll!SetSecurityInfo", "user32.dll!PostMessageW"}},
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        const std::wstring path = orvextest::ShippedFile(program.file);
        ASSERT_FALSE(path.empty()) << "the build names no shipped i686 folder (ORVEX_WIN32_DIST_DIR)";
        auto pe = ReadPeFacts(path);
        ASSERT_TRUE(pe.has_value()) << "the shipped program cannot be read";
        ASSERT_EQ(pe->machine, IMAGE_FILE_MACHINE_I386);

        std::vector<std::string> imported;
        for (const std::string& f : pe->importedFunctions) imported.push_back(Key(f));
        for (const std::string& call : program.calls)
            EXPECT_NE(std::find(imported.begin(), imported.end(), call), imported.end()) << call;

        for (const char* late : kAfterVista) {
            std::string key = Key(late);
            EXPECT_EQ(std::find(imported.begin(), imported.end(), key), imported.end())
                << late << " is imported directly: the program would not start on Windows Vista";
        }
        // Any other import must have been checked too: a function not on the reviewed list fails
        // until someone has made sure Vista has it.
        for (const std::string& f : imported)
            EXPECT_TRUE(std::find(std::begin(kReviewed), std::end(kReviewed), f) != std::end(kReviewed))
                << f << " is a new direct import: check that Windows Vista has it and add it to vista_imports.inc, "
                   "or look it up at run time";
    }
}

TEST(ShippedImports, TheSetupHelperLoadsOnlyLibrariesWindowsTakesFromItsOwnFolder) {
    // The helper runs elevated from a temporary folder, and its imports are loaded before its
    // first line runs: only KnownDLLs (always from System32) and the C runtime; anything else
    // is bound at run time from System32 by full search flag.
    const std::string known[] = {"kernel32.dll", "advapi32.dll", "user32.dll", "shell32.dll", "msvcrt.dll",
                                 "gdi32.dll", "ole32.dll", "shlwapi.dll"};
    const std::wstring path = orvextest::ShippedFile(kShippedHelper);
    auto pe = ReadPeFacts(path);
    ASSERT_TRUE(pe.has_value()) << "the shipped helper cannot be read";
    for (const std::string& f : pe->importedFunctions) {
        std::string dll = Lower(f.substr(0, f.find('!')));
        EXPECT_TRUE(std::find(std::begin(known), std::end(known), dll) != std::end(known))
            << f << ": " << dll << " is no KnownDLL; bind it at run time from System32";
    }
}

TEST(ShippedImports, TheReviewedListHoldsNothingNewerThanVista) {
    for (const char* late : kAfterVista)
        EXPECT_TRUE(std::find(std::begin(kReviewed), std::end(kReviewed), Key(late)) == std::end(kReviewed)) << late;
}

}  // namespace
