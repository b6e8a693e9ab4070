// The x86_64 build loaded for real: its start-up and shut-down leave nothing
// behind, and the dialog manager builds every template with all its controls.
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>

#include "expected_resources.h"
#include "test_support.h"

namespace {

// The pointer alias makes unique_ptr hold the HANDLE itself rather than a pointer to one.
struct HandleClose {
    using pointer = HANDLE;
    void operator()(HANDLE h) const { CloseHandle(h); }
};

// A thread snapshot covers the whole system whatever process id is passed, so the owner of each
// entry is compared. A failed snapshot gives -1, which the caller's check for more than zero
// threads turns into a test failure.
int ThreadsOfThisProcess() {
    std::unique_ptr<HANDLE, HandleClose> snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snap.get() == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 te{};
    // Thread32First fails unless the size is filled in beforehand.
    te.dwSize = sizeof te;
    int count = 0;
    for (BOOL ok = Thread32First(snap.get(), &te); ok; ok = Thread32Next(snap.get(), &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    return count;
}

bool OwnedByThisProcess(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid == GetCurrentProcessId();
}

// A callback of its own, not a lambda: on i686 a lambda converts only to a cdecl pointer, and
// EnumWindows calls stdcall.
BOOL CALLBACK CountOwnWindow(HWND hwnd, LPARAM p) {
    if (OwnedByThisProcess(hwnd))
        ++*reinterpret_cast<int*>(p);
    return TRUE;
}

// Top-level and message-only windows of this process.
int WindowsOfThisProcess() {
    int count = 0;
    EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&count));
    // EnumWindows does not report message-only windows. They are walked as children of
    // HWND_MESSAGE, each search starting after the window found last.
    for (HWND h = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); h;
         h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr))
        if (OwnedByThisProcess(h))
            ++count;
    return count;
}

std::wstring Lower(std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return std::towlower(c); });
    return s;
}

TEST(HantResLoad, LoadAndFreeLeaveNoThreadOrWindowBehind) {
    const std::wstring path = TestBuildDllPath();
    ASSERT_TRUE(FileExists(path));
    // GoogleTest starts a watcher thread the first time a trace is kept; let it
    // start before the count is taken.
    SCOPED_TRACE("HantRes.dll of this build");
    const int windows = WindowsOfThisProcess();
    const int threads = ThreadsOfThisProcess();
    ASSERT_GT(threads, 0);

    // Every round is compared with the same starting counts, so a thread or window left by one
    // round also shows in the later ones.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            // The inner block ends the module's lifetime before the checks below it, which need
            // the library already unloaded.
            UniqueModule module(LoadLibraryW(path.c_str()));
            ASSERT_TRUE(module) << "the module refused to load, error " << GetLastError();
            wchar_t text[64] = {};
            // Id 101 has a text and 181 has none, so the pair shows that strings load and that a
            // gap stays a gap.
            EXPECT_GT(LoadStringW(module.get(), 101, text, 64), 0);
            EXPECT_EQ(LoadStringW(module.get(), 181, text, 64), 0);
        }
        EXPECT_EQ(GetModuleHandleW(L"HantRes.dll"), nullptr) << "still mapped after FreeLibrary";
        EXPECT_EQ(ThreadsOfThisProcess(), threads);
        EXPECT_EQ(WindowsOfThisProcess(), windows);
    }
}

// FALSE leaves each message to the dialog manager's default handling, so what the test sees comes
// from the template alone.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

struct WindowDestroy {
    using pointer = HWND;
    void operator()(HWND h) const { DestroyWindow(h); }
};

TEST(HantResLoad, EveryTemplateCreatesItsControls) {
    // A dialog normally fails to create when the class of one of its controls is unregistered, so
    // the common controls and the rich edit library must be ready before the loop.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    UniqueModule richEdit(LoadLibraryW(L"riched20.dll"));  // registers RichEdit20W
    ASSERT_TRUE(richEdit);
    UniqueModule module(LoadLibraryW(TestBuildDllPath().c_str()));
    ASSERT_TRUE(module);
    // Counted after the setup, so that a window made by the libraries above is not blamed on the
    // dialogs.
    const int windows = WindowsOfThisProcess();

    for (const auto& want : ExpectedDialogs()) {
        SCOPED_TRACE("dialog " + std::to_string(want.id));
        // The owner destroys the dialog at the end of each pass, also when an assertion leaves
        // early. The final window count relies on this.
        std::unique_ptr<HWND, WindowDestroy> dlg(
            CreateDialogParamW(module.get(), MAKEINTRESOURCEW(want.id), nullptr, QuietDialogProc, 0));
        ASSERT_TRUE(dlg) << "error " << GetLastError();
        for (const auto& c : want.controls) {
            // Several controls may share -1, so GetDlgItem could not tell them apart.
            if (c.id == -1)
                continue;
            SCOPED_TRACE("control " + std::to_string(c.id));
            HWND ctl = GetDlgItem(dlg.get(), c.id);
            ASSERT_NE(ctl, nullptr);
            wchar_t cls[64] = {};
            GetClassNameW(ctl, cls, 64);
            EXPECT_EQ(Lower(cls), Lower(c.cls));
            // Reads the control's own style bit. IsWindowVisible would also depend on whether the
            // parent dialog is shown.
            const bool visible = GetWindowLongW(ctl, GWL_STYLE) & WS_VISIBLE;
            EXPECT_EQ(visible, (c.style & WS_VISIBLE) != 0);
        }
    }
    EXPECT_EQ(WindowsOfThisProcess(), windows);
}

}  // namespace
