/*
 * Readies a program folder, starts the driver in it and waits for its window and tray icon. Each
 * step reports failure through Fail, which keeps the reason, so Launch can chain the steps and
 * stop at the first that fails. Prepare comes before Start so that the files are in place when the
 * driver runs, and Start sets the window that WaitForIcon and Exit use.
 */
#include "testkit/driver_in_folder.h"

#include <algorithm>

#include "names.h"

namespace orvextest {

DriverInFolder::~DriverInFolder() {
    // Exit gives -1 when the driver did not end in time. Members are destroyed in reverse order,
    // so process goes before folder removes the files it runs from.
    if (process.Running() && Exit() == static_cast<DWORD>(-1))
        process.Kill();
}

bool DriverInFolder::Fail(const std::wstring& why) {
    m_error = why;
    return false;
}

bool DriverInFolder::Prepare(const DriverOptions& options) {
    if (!folder.ok())
        return Fail(L"no program folder with the driver (is the driver built?)");
    if (options.wholeInstallation && !CopyTree(DistFolder(), folder.path()))
        return Fail(L"cannot copy the installation folder " + DistFolder());
    if (!options.engine.empty() && !CopyInto(StandinFolder() + L"\\" + options.engine, folder.path(), L"Orvex.dll"))
        return Fail(L"cannot copy " + options.engine + L" as Orvex.dll");
    if (options.frame && !folder.AddStandin(L"KeyStrip.dll"))
        return Fail(L"cannot copy KeyStrip.dll");
    for (const std::wstring& name : options.standins)
        if (!folder.AddStandin(name))
            return Fail(L"cannot copy " + name);
    if (options.shippedLanguageFile && !CopyInto(DistFolder() + L"\\OrvexDriver_language.ini", folder.path()))
        return Fail(L"cannot copy the shipped language file");
    if (!options.languageFile.empty() && !folder.WriteLanguageFile(options.languageFile))
        return Fail(L"cannot write the language file");
    return true;
}

bool DriverInFolder::Start(const std::wstring& workDir, std::chrono::milliseconds timeout) {
    if (!process.Start(folder.exe(), workDir))
        return Fail(L"the driver did not start");
    window = WaitForDriverWindow(process.pid(), timeout);
    return window ? true : Fail(L"no notify window");
}

bool DriverInFolder::WaitForIcon(const ShellFake& tray, std::chrono::milliseconds timeout) {
    // With no window this fails at once instead of waiting; icons of other windows do not count.
    const HWND mine = window;
    bool added = mine && tray.WaitFor(
                             [mine](const std::vector<TrayCall>& calls) {
                                 return std::any_of(calls.begin(), calls.end(), [mine](const TrayCall& c) {
                                     return c.hWnd == mine && c.kind == TrayCall::Add;
                                 });
                             },
                             timeout);
    return added ? true : Fail(L"no tray icon");
}

bool DriverInFolder::Launch(const DriverOptions& options, const ShellFake* tray, const std::wstring& workDir) {
    return Prepare(options) && Start(workDir) && (!tray || WaitForIcon(*tray));
}

DWORD DriverInFolder::Exit(std::chrono::milliseconds timeout) {
    // Without a window nothing is posted, and the call only waits for the process to end.
    if (window)
        PostMessageW(window, WM_COMMAND, ID_TRAY_EXIT, 0);
    return process.WaitExit(timeout);
}

}  // namespace orvextest
