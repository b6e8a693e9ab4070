// Benchmark helper: runs OrvexDriver.exe with its frame (the KeyStrip.dll simulator) connected
// and idle; or the baseline, which does only the work a connected, idle frame demands
// (softkey_bench_baseline.exe, same simulator and engine stand-in); or a program that only
// sleeps on the same 100 ms and 1500 ms timers. Prints "ready" once it has settled, keeps it
// running SECONDS more, then ends it. The CPU time is read from outside
// (scripts/bench-softkeys.sh): Wine's GetProcessTimes gives 0 for other processes.
//   softkey_bench_cpu.exe driver|baseline|sleeper SECONDS [STOP_FILE]
// With STOP_FILE it ends as soon as that file exists (at the latest after SECONDS).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>

#include "testkit/driver_in_folder.h"
#include "testkit/process.h"
#include "testkit/standin_log.h"
#include "names.h"
#include "simstate.h"

namespace {

std::wstring g_stopFile;

void Ready(int seconds) {
    printf("ready\n");
    fflush(stdout);
    for (int waited = 0; waited < seconds * 1000; waited += 100) {
        if (!g_stopFile.empty() && GetFileAttributesW(g_stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        Sleep(100);
    }
}

// The engine stand-in's record says whether the frame was seen connected.
void WarnUnlessConnected(const orvextest::DriverFolder& folder) {
    if (!orvextest::StandinLog(folder / L"Orvex.log").Has("SetDeviceState 159"))
        fprintf(stderr, "warning: frame not connected\n");
}

// Runs a helper program that works until the stop event named last on its command line is set:
// lets it settle, calls `settled`, keeps it running for the figure, then stops it.
int RunHelper(const wchar_t* exe, const std::wstring& args, DWORD settleMs, int seconds,
              const std::function<void()>& settled) {
    orvextest::Process helper;
    wchar_t name[64];
    swprintf(name, 64, L"Local\\SoftKeyBenchStop%lu", GetCurrentProcessId());
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, name);
    if (!helper.Start(orvextest::TestExeFolder() + L"\\" + exe, L"", args + name)) return 1;
    Sleep(settleMs);
    if (settled) settled();
    Ready(seconds);
    SetEvent(stop);
    helper.WaitExit(std::chrono::milliseconds(5000));
    CloseHandle(stop);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::wstring what = argv[1];
    int seconds = std::max(1, _wtoi(argv[2]));
    if (argc > 3) g_stopFile = argv[3];
    if (what == L"sleeper") return RunHelper(L"softkey_bench_sleeper.exe", L"", 2000, seconds, nullptr);
    orvextest::DriverOptions options(L"Orvex.dll", true);  // the engine stand-in and the frame
    options.shippedLanguageFile = true;
    orvextest::DriverInFolder run;
    if (!run.Prepare(options)) {
        fprintf(stderr, "cannot prepare the program folder: %ls\n", run.error().c_str());
        return 1;
    }
    const orvextest::DriverFolder& folder = run.folder;
    keystrip::Channel channel(folder.path());
    {
        keystrip::Channel::Lock lock(channel);
        channel.state()->plugged = 1;
        channel.state()->quiet = 1;  // the simulator's own record stays out of the figure
    }
    if (what == L"baseline") {  // connected and settled, as the driver below
        return RunHelper(L"softkey_bench_baseline.exe", L"\"" + folder.path() + L"\" ", 4000, seconds,
                         [&] { WarnUnlessConnected(folder); });
    }
    orvextest::Process driver;
    if (!driver.Start(folder.exe())) return 1;
    HWND notify = orvextest::WaitForDriverWindow(driver.pid(), std::chrono::milliseconds(20000));
    Sleep(4000);  // connected and settled
    WarnUnlessConnected(folder);
    Ready(seconds);
    if (notify) PostMessageW(notify, WM_COMMAND, ID_TRAY_EXIT, 0);
    driver.WaitExit(std::chrono::milliseconds(15000));
    return 0;
}
