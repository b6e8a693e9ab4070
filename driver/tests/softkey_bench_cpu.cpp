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
#include <string>

#include "testkit/process.h"
#include "res/resource.h"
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::wstring what = argv[1];
    int seconds = std::max(1, _wtoi(argv[2]));
    if (argc > 3) g_stopFile = argv[3];
    if (what == L"sleeper") {
        orvextest::Process sleeper;
        wchar_t name[64];
        swprintf(name, 64, L"Local\\SoftKeyBenchStop%lu", GetCurrentProcessId());
        HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, name);
        if (!sleeper.Start(orvextest::TestExeFolder() + L"\\softkey_bench_sleeper.exe", L"", name)) return 1;
        Sleep(2000);
        Ready(seconds);
        SetEvent(stop);
        sleeper.WaitExit(std::chrono::milliseconds(5000));
        CloseHandle(stop);
        return 0;
    }
    orvextest::DriverFolder folder;
    if (!folder.ok() || !folder.AddStandin(L"KeyStrip.dll") || !folder.AddStandin(L"Orvex.dll") ||
        !orvextest::CopyInto(orvextest::DistFolder() + L"\\OrvexDriver_language.ini", folder.path())) {
        fprintf(stderr, "cannot prepare the program folder\n");
        return 1;
    }
    keystrip::Channel channel(folder.path());
    {
        keystrip::Channel::Lock lock(channel);
        channel.state()->plugged = 1;
        channel.state()->quiet = 1;  // the simulator's own record stays out of the figure
    }
    if (what == L"baseline") {
        orvextest::Process baseline;
        wchar_t name[64];
        swprintf(name, 64, L"Local\\SoftKeyBenchStop%lu", GetCurrentProcessId());
        HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, name);
        if (!baseline.Start(orvextest::TestExeFolder() + L"\\softkey_bench_baseline.exe", L"",
                            L"\"" + folder.path() + L"\" " + name))
            return 1;
        Sleep(4000);  // connected and settled, as the driver below
        std::string log = orvextest::ReadBytes(folder / L"Orvex.log");
        if (log.find("SetDeviceState 159") == std::string::npos) fprintf(stderr, "warning: frame not connected\n");
        Ready(seconds);
        SetEvent(stop);
        baseline.WaitExit(std::chrono::milliseconds(5000));
        CloseHandle(stop);
        return 0;
    }
    orvextest::Process driver;
    if (!driver.Start(folder.exe())) return 1;
    HWND notify = orvextest::WaitForDriverWindow(driver.pid(), std::chrono::milliseconds(20000));
    Sleep(4000);  // connected and settled
    std::string log = orvextest::ReadBytes(folder / L"Orvex.log");
    if (log.find("SetDeviceState 159") == std::string::npos) fprintf(stderr, "warning: frame not connected\n");
    Ready(seconds);
    if (notify) PostMessageW(notify, WM_COMMAND, ID_TRAY_EXIT, 0);
    driver.WaitExit(std::chrono::milliseconds(15000));
    return 0;
}
