// The driver in a temporary program folder of its own, as the driver and end-to-end tests
// start it: the folder made ready (the driver alone or the whole installation folder; touch
// engine, frame simulator, language file, other stand-ins), the driver started from a working
// folder, its notify window and, with the shell fake, its first icon awaited; a driver still
// running at the end gets the Exit command.
// Tests that use this must be registered with LOCK orvexdriver (one driver per logon).
#pragma once
#include <windows.h>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testkit/process.h"
#include "testkit/shell_fake.h"

namespace orvextest {

struct DriverOptions {
    DriverOptions() = default;
    DriverOptions(std::wstring engine, bool frame, std::wstring languageFile = L"")
        : engine(std::move(engine)), frame(frame), languageFile(std::move(languageFile)) {}

    bool wholeInstallation = false;      // the build's whole installation folder (bk\, language file, ...),
                                         // not the driver alone; the stand-ins below go beside it
    std::wstring engine;                 // stand-in copied in as Orvex.dll (e.g. L"Orvex.dll"); empty: none
    bool frame = false;                  // the frame simulator KeyStrip.dll beside the driver
    std::wstring languageFile;           // OrvexDriver_language.ini's text, written UTF-16LE; empty: none
    bool shippedLanguageFile = false;    // the build's shipped language file instead
    std::vector<std::wstring> standins;  // more stand-ins copied in by name (PanelTool.exe, ...)
};

class DriverInFolder {
public:
    ~DriverInFolder();  // (not copyable: it owns a folder and a process)

    // Makes the folder ready; false, with the reason in error(), when a copy or write failed.
    bool Prepare(const DriverOptions& options);
    // Starts the driver (working folder: workDir, or the program folder when empty) and waits
    // for its notify window.
    bool Start(const std::wstring& workDir = L"", std::chrono::milliseconds timeout = 20s);
    // Waits until the shell fake has the first icon of the driver's notify window.
    bool WaitForIcon(const ShellFake& tray, std::chrono::milliseconds timeout = 20s);
    // Prepare, Start and, with a tray, WaitForIcon in one.
    bool Launch(const DriverOptions& options, const ShellFake* tray = nullptr, const std::wstring& workDir = L"");
    // Posts the Exit command, as the tray menu gives it, and waits for the end: the exit code,
    // or -1 (as DWORD) when the driver did not end in time.
    DWORD Exit(std::chrono::milliseconds timeout = 10s);
    const std::wstring& error() const { return m_error; }

    DriverFolder folder;
    Process process;
    HWND window = nullptr;

private:
    bool Fail(const std::wstring& why);
    std::wstring m_error;
};

}  // namespace orvextest
