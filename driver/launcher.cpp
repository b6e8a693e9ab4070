/*
 * Starts other programs from the program folder without waiting for them. RunPanelTool and
 * StartBoardApp supply the command line, StartBeside adds the full path, and the launcher they are
 * given does the start; RealLauncher is the one that calls CreateProcessW.
 */
#include "launcher.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "program_folder.h"

namespace {

struct CloseHandleDeleter {
    using pointer = HANDLE;
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using HandlePtr = std::unique_ptr<HANDLE, CloseHandleDeleter>;

// CreateProcessW with the semantics of WinExec: the command line as given (in the ANSI code
// page, as WinExec reads it), the current directory inherited, no handles inherited.
class RealLauncher : public seams::IProgramLauncher {
public:
    void Start(LPCWSTR pszApplication, const char* pszCommandLine, UINT nShow) override {
        CString commandLine = CString::FromMultiByte(pszCommandLine);
        // CreateProcessW may write into the command line, so it gets its own writable copy,
        // terminator included.
        std::vector<wchar_t> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(nShow);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(pszApplication, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return;
        // Closing these handles does not end the program; it only keeps them from leaking.
        HandlePtr process(pi.hProcess), thread(pi.hThread);  // not waited for
    }
};

void StartBeside(seams::IProgramLauncher& launcher, LPCWSTR pszProgram, const char* pszCommandLine) {
    launcher.Start(GetProgramFilePath(pszProgram), pszCommandLine, SW_SHOWNORMAL);
}

}  // namespace

seams::IProgramLauncher& RealProgramLauncher() {
    static RealLauncher launcher;
    return launcher;
}

void RunPanelTool(seams::IProgramLauncher& launcher, const char* toolSwitch, char languageLetter) {
    char commandLine[260];
    // The full path goes to the launcher separately, so this text carries the plain program name
    // as its first word. A text over 259 characters is cut.
    snprintf(commandLine, sizeof(commandLine), "%s %s -%c", "PanelTool.exe", toolSwitch, languageLetter);
    StartBeside(launcher, L"PanelTool.exe", commandLine);
}

void StartBoardApp(seams::IProgramLauncher& launcher) {
    StartBeside(launcher, L"BoardApp.exe", "BoardApp.exe");
}
