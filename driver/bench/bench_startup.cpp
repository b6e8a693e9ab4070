// Measures, under the fake tray, the time from process start to the tray icon's NIM_ADD and
// the private memory after start-up, for OrvexDriver and for the minimal tray program.
// Usage: bench_startup.exe [runs] [pictures, 3 by default] [driver exe] [minimal exe]   (run with NULL_DRIVER's prefix; see the bench script)
#include <windows.h>
#include <psapi.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "testkit/process.h"
#include "testkit/icons.h"
#include "testkit/shell_fake.h"
#include "names.h"

using namespace orvextest;

namespace {
struct Sample {
    double ms;
    double privateMiB;
};

double Now() {
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

bool RunOnce(ShellFake& tray, const std::wstring& exe, bool driver, Sample& out) {
    tray.Clear();
    Process p;
    double start = Now();
    if (!p.Start(exe))
        return false;
    bool added = tray.WaitFor(
        [&](const std::vector<TrayCall>& calls) {
            for (const TrayCall& c : calls)
                if (c.kind == TrayCall::Add)
                    return true;
            return false;
        },
        std::chrono::seconds(30));
    double addedAt = Now();
    if (!added)
        return false;
    HWND hWnd = tray.Calls().front().hWnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let start-up settle
    PROCESS_MEMORY_COUNTERS_EX pmc = {};
    pmc.cb = sizeof(pmc);
    GetProcessMemoryInfo(p.handle(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof(pmc));
    // Private bytes: Wine fills PagefileUsage (the private commit) and leaves PrivateUsage 0.
    SIZE_T priv = pmc.PrivateUsage ? pmc.PrivateUsage : pmc.PagefileUsage;
    out = {addedAt - start, static_cast<double>(priv) / (1024.0 * 1024.0)};
    PostMessageW(hWnd, driver ? WM_COMMAND : WM_CLOSE, driver ? ID_TRAY_EXIT : 0, 0);
    return p.WaitExit(std::chrono::seconds(20)) != static_cast<DWORD>(-1);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double Min(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

struct Figures {
    std::vector<double> ms, mib;
};

// Runs the two programs in turn, so that drift of the machine's load touches both alike.
bool Measure(ShellFake& tray, const std::wstring& driverExe, const std::wstring& minimalExe, int runs, Figures& d,
             Figures& m) {
    Sample warm;
    RunOnce(tray, driverExe, true, warm);  // first starts fill the file cache
    RunOnce(tray, minimalExe, false, warm);
    for (int i = 0; i < runs; ++i) {
        Sample s;
        if (!RunOnce(tray, driverExe, true, s))
            return false;
        d.ms.push_back(s.ms);
        d.mib.push_back(s.privateMiB);
        if (!RunOnce(tray, minimalExe, false, s))
            return false;
        m.ms.push_back(s.ms);
        m.mib.push_back(s.privateMiB);
    }
    return true;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    int runs = argc > 1 ? _wtoi(argv[1]) : 5;
    int wantPictures = argc > 2 ? _wtoi(argv[2]) : 3;
    if (runs < 1)
        runs = 1;
    ShellFake tray;
    if (!tray.ok()) {
        std::printf("bench: no fake tray (run in the null-driver prefix)\n");
        return 2;
    }
    // The driver as shipped: language file and three background pictures beside it.
    // The programs as shipped: the script passes stripped copies (argv 3 and 4) when it has them.
    std::wstring driverSource = argc > 3 ? argv[3] : DistFolder() + L"\\OrvexDriver.exe";
    std::wstring minimalSource = argc > 4 ? argv[4] : TestExeFolder() + L"\\min_tray.exe";
    DriverFolder driver;
    CopyFileW(driverSource.c_str(), driver.exe().c_str(), FALSE);
    CreateDirectoryW((driver.path() + L"\\bk").c_str(), nullptr);
    CopyInto(DistFolder() + L"\\OrvexDriver_language.ini", driver.path());
    int pictures = 0;
    for (int n = 1; n <= wantPictures; ++n)
        pictures += CopyInto(DistFolder() + L"\\bk\\bk" + std::to_wstring(n) + L".png", driver.path() + L"\\bk");
    TempFolder minimal(L"orvexmin");
    CopyInto(minimalSource, minimal.path(), L"min_tray.exe");

    Figures d, m;
    if (!driver.ok() || pictures != wantPictures ||
        !Measure(tray, driver.exe(), minimal.path() + L"\\min_tray.exe", runs, d, m)) {
        std::printf("bench: a program did not start or add its icon\n");
        return 1;
    }
    double dMs = Median(d.ms), mMs = Median(m.ms), dMiB = Median(d.mib), mMiB = Median(m.mib);
    std::printf("runs per program, alternating   : %d (background pictures: %d)\n", runs, pictures);
    std::printf("start to tray icon, OrvexDriver : median %7.1f ms, best %7.1f ms\n", dMs, Min(d.ms));
    std::printf("start to tray icon, minimal     : median %7.1f ms, best %7.1f ms\n", mMs, Min(m.ms));
    std::printf("ratio of medians (target <= 1.3): %7.2f (of best: %.2f)\n", mMs > 0 ? dMs / mMs : 0.0,
                Min(m.ms) > 0 ? Min(d.ms) / Min(m.ms) : 0.0);
    std::printf("private memory, OrvexDriver     : %7.2f MiB\n", dMiB);
    std::printf("private memory, minimal         : %7.2f MiB\n", mMiB);
    std::printf("difference (target <= 4 MiB)    : %7.2f MiB\n", dMiB - mMiB);
    return 0;
}
