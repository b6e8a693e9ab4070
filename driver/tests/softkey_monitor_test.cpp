// The monitor with the KeyStrip.dll simulator: connection, loss timings, the stuck-read
// watchdog, what is reported, and the stop sequence. Waits run ten times faster than in the
// product (ScaledClock); every time below is the product's.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "testkit/process.h"
#include "testkit/standin_log.h"
#include "engine.h"
#include "simstate.h"
#include "softkey_fakes.h"

namespace {

using namespace softkey_test;
using namespace std::chrono_literals;

// The real library from a folder, with each open and close added to the report record,
// so calls and reports are seen in one order.
class RecordingKeyStrip : public seams::IKeyStrip {
public:
    RecordingKeyStrip(const std::wstring& folder, FakeReport* record) : dll_(folder.c_str()), record_(record) {}
    bool Load() override { return dll_.Load(); }
    void Unload() override { dll_.Unload(); }
    void Pin() override { dll_.Pin(); }
    int Open() override {
        int r = dll_.Open();
        record_->Add(r ? "open 1" : "open 0");
        return r;
    }
    int Read(int* group, unsigned char* key) override { return dll_.Read(group, key); }
    void Close() override {
        record_->Add("close");
        dll_.Close();
    }

private:
    seams::KeyStripDll dll_;
    FakeReport* record_;
};

// The driver object's host: the reports are not looked at here.
class DriverHost : public IgnoresSoftKeyCalls<IDriverHost> {
public:
    int GetDriverSelectType() const override { return kDriverTypeSelected; }
    void SetDriverSelectType(int) override {}
    void SaveDriverSelectType() override {}
    void ReloadAdjustTools(int) override {}
    char GetToolLanguageLetter() const override { return 'a'; }
};

DWORD ThreadCount() {
    DWORD n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snap);
    return n;
}

// Handles this process holds, from the system's handle list (GetProcessHandleCount gives 0
// under Wine).
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};
typedef LONG(WINAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);

long HandleCount() {
    auto query = reinterpret_cast<QuerySystemInformationFn>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    if (!query) return -1;
    std::vector<BYTE> buffer(1 << 20);
    ULONG needed = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        LONG status = query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            auto* list = reinterpret_cast<HandleList*>(buffer.data());
            long n = 0;
            for (ULONG i = 0; i < list->count; ++i) n += list->entries[i].ownerPid == GetCurrentProcessId();
            return n;
        }
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    return -1;
}

class SoftKeyMonitor : public ::testing::Test {
protected:
    explicit SoftKeyMonitor(DWORD scale = 10) : clock_(scale) {}

    void SetUp() override {
        ASSERT_TRUE(orvextest::CopyInto(orvextest::StandinFolder() + L"\\KeyStrip.dll", folder_.path()));
        channel_ = std::make_unique<keystrip::Channel>(folder_.path());
        ASSERT_TRUE(channel_->ok());
    }
    void TearDown() override { StopMonitor(); }

    // Starts the monitor thread, and keeps a handle of its own to it, for the exit code.
    bool StartMonitor() { return service_.Start() && KeepMonitorOf(service_); }
    // Keeps a handle of the test's own to a running service's monitor thread.
    bool KeepMonitorOf(CSoftKeyService& service) {
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), service.MonitorThreadHandle(), GetCurrentProcess(), &copy,
                             SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0))
            return false;
        monitor_.Attach(copy);
        return true;
    }
    // The driver object's stop: signal, wait for the monitor, release. Returns the time it took.
    std::chrono::milliseconds StopMonitor() {
        auto begin = std::chrono::steady_clock::now();
        service_.Stop();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    bool MonitorRuns() { return monitor_ && WaitForSingleObject(monitor_, 0) == WAIT_TIMEOUT; }
    // The monitor's exit code: STILL_ACTIVE while it runs, 1 when it ended by itself.
    DWORD MonitorExitCode() {
        DWORD code = 0;
        return monitor_ && GetExitCodeThread(monitor_, &code) ? code : 0;
    }
    void Steer(std::function<void(keystrip::Channel&, keystrip::Shared*)> f) {
        keystrip::Channel::Lock lock(*channel_);
        f(*channel_, channel_->state());
    }
    void Plug(bool on) { Steer([on](keystrip::Channel&, keystrip::Shared* s) { s->plugged = on; }); }
    void Queue(keystrip::Item item) { Steer([item](keystrip::Channel& c, keystrip::Shared*) { c.Push(item); }); }

    // Waits (real time, bounded) until the record holds `count` events named `what`.
    // (A 5 ms poll: the record has no event, and one would add a handle the counts below see.)
    bool WaitFor(const std::string& what, int count, std::chrono::milliseconds timeout = 10s) {
        return orvextest::WaitUntil([&] { return Count(what) >= count; }, timeout, 5ms);
    }
    // Waits until the monitor has gone on to its next cycle after the last `what`: an open
    // after it in the record. What the monitor did in between (stopping the reader, closing
    // its handle) is then done.
    bool WaitForCycleAfterLast(const std::string& what, std::chrono::milliseconds timeout = 10s) {
        return orvextest::WaitUntil([&] {
            std::vector<FakeReport::Event> events = report_.Events();
            auto last = std::find_if(events.rbegin(), events.rend(), [&](const FakeReport::Event& e) { return e.what == what; });
            if (last == events.rend()) return false;
            return std::any_of(events.rbegin(), last, [](const FakeReport::Event& e) { return e.what.compare(0, 5, "open ") == 0; });
        }, timeout, 5ms);
    }
    // Waits until KeyStrip.log holds the text: the simulator writes its line as the read begins.
    bool WaitForLibraryLog(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        return orvextest::StandinLog(folder_ / L"KeyStrip.log").WaitFor(text, 0, timeout, 5ms);
    }
    int Count(const std::string& what) {
        int n = 0;
        for (auto& e : report_.Events()) n += e.what == what;
        return n;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (auto& e : report_.Events()) names.push_back(e.what);
        return names;
    }
    std::vector<long long> TimesOf(const std::string& what) {
        std::vector<long long> t;
        for (auto& e : report_.Events())
            if (e.what == what) t.push_back(e.at);
        return t;
    }
    // For a failed wait: the service event has a global name, so a driver started in this
    // Wine prefix by a test running at the same time ends this monitor as it exits.
    std::string MonitorEnded() {
        CHandle named(OpenEventW(SYNCHRONIZE, FALSE, L"Global\\OrvexBoard_Service"));
        if (named && WaitForSingleObject(named, 0) == WAIT_OBJECT_0)
            return "; the monitor's service event is signalled: something else ended it";
        return "";
    }
    std::wstring LibraryPath() const { return folder_.path() + L"\\KeyStrip.dll"; }

    orvextest::TempFolder folder_{L"softkey"};
    ScaledClock clock_;
    FakeReport report_{[this] { return clock_.Now(); }};
    RecordingKeyStrip library_{folder_.path(), &report_};
    FakeInput input_;
    CSoftKeyService service_{report_, library_, clock_, input_};
    std::unique_ptr<keystrip::Channel> channel_;
    CHandle monitor_;
};

const std::vector<std::string> kConnectedCycle = {"open 1", "broadcast 1", "tray 1", "device 159"};
const std::vector<std::string> kLost = {"broadcast 2", "tray 0", "device 0", "close"};

std::vector<std::string> Slice(const std::vector<std::string>& v, size_t from, size_t n) {
    if (from >= v.size()) return {};
    return std::vector<std::string>(v.begin() + from, v.begin() + std::min(v.size(), from + n));
}

TEST_F(SoftKeyMonitor, ConnectedEveryCycleThenLostAtTheSecondFailedOpen) {
    Plug(true);
    ASSERT_TRUE(StartMonitor());
    ASSERT_TRUE(WaitFor("broadcast 1", 4));
    Plug(false);
    ASSERT_TRUE(WaitFor("broadcast 2", 1));
    ASSERT_TRUE(WaitFor("close", 2)) << "the key thread closes the device as it ends";
    std::vector<std::string> names = Names();

    // Each connected cycle reports the same four things, in order.
    for (size_t i = 0; i < 16; i += 4) EXPECT_EQ(Slice(names, i, 4), kConnectedCycle) << "cycle " << i / 4;
    // Every 1.5 s while connected.
    std::vector<long long> t = TimesOf("broadcast 1");
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_GT(t[i] - t[i - 1], 1200);
        EXPECT_LT(t[i] - t[i - 1], 2200);
    }
    // After the connected cycles: two failed opens, then the loss.
    size_t firstFail = std::find(names.begin(), names.end(), "open 0") - names.begin();
    std::vector<std::string> expected = {"open 0", "open 0"};
    expected.insert(expected.end(), kLost.begin(), kLost.end());
    EXPECT_EQ(Slice(names, firstFail, expected.size()), expected);
    long long lostAfter = TimesOf("broadcast 2")[0] - t.back();
    EXPECT_GT(lostAfter, 2700) << "about 3 s after the last connected cycle";
    EXPECT_LT(lostAfter, 3900);
    EXPECT_TRUE(MonitorRuns());
}

TEST_F(SoftKeyMonitor, NeverConnectedLostAtEveryThirdFailedOpen) {
    ASSERT_TRUE(StartMonitor());
    ASSERT_TRUE(WaitFor("broadcast 2", 2));
    std::vector<std::string> names = Names();
    std::vector<std::string> expected = {"open 0", "open 0", "open 0"};
    expected.insert(expected.end(), kLost.begin(), kLost.end());
    EXPECT_EQ(Slice(names, 0, expected.size()), expected);
    EXPECT_EQ(Slice(names, expected.size(), expected.size()), expected);
    EXPECT_EQ(Count("broadcast 1"), 0);
    std::vector<long long> t = TimesOf("broadcast 2");
    EXPECT_GT(t[1] - t[0], 4000) << "every 4.5 s";
    EXPECT_LT(t[1] - t[0], 5500);
}

TEST_F(SoftKeyMonitor, StuckReadIsALossAtTheNextCycleAndTheFrameComesBack) {
    Plug(true);
    ASSERT_TRUE(StartMonitor());
    ASSERT_TRUE(WaitFor("broadcast 1", 2));
    Queue({keystrip::kBlockRead, 800, 0});  // 800 ms of real time: the reader is stuck
    ASSERT_TRUE(WaitFor("broadcast 2", 1));
    ASSERT_TRUE(WaitFor("broadcast 1", Count("broadcast 1") + 2));
    std::vector<std::string> names = Names();
    size_t lost = std::find(names.begin(), names.end(), "broadcast 2") - names.begin();
    ASSERT_GE(lost, 4u);
    EXPECT_EQ(Slice(names, lost - 4, 4), kConnectedCycle) << "the open succeeded; the read-idle wait did not";
    EXPECT_EQ(Slice(names, lost, 4), kLost);
    EXPECT_EQ(Count("open 0"), 0);
    // The failure counter stayed at 1: the next cycles are connected ones, with a new reader.
    EXPECT_EQ(Slice(names, lost + 4, 4), kConnectedCycle);
    EXPECT_EQ(Count("broadcast 2"), 1);
}

TEST_F(SoftKeyMonitor, ReadsThatReturnWithinHalfASecondAreNoLoss) {
    Plug(true);
    ASSERT_TRUE(StartMonitor());
    ASSERT_TRUE(WaitFor("broadcast 1", 2));
    Queue({keystrip::kBlockRead, 20, 0});  // 200 ms in the product's time
    int before = Count("broadcast 1");
    ASSERT_TRUE(WaitFor("broadcast 1", before + 3));
    EXPECT_EQ(Count("broadcast 2"), 0);
}

TEST_F(SoftKeyMonitor, MissingLibraryOrExportEndsTheMonitorSilently) {
    for (const wchar_t* replacement : {L"", L"Orvex.dll"}) {
        SCOPED_TRACE(replacement[0] ? "a library without the exports" : "no library");
        ASSERT_TRUE(DeleteFileW(LibraryPath().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND);
        if (replacement[0]) {
            ASSERT_TRUE(CopyFileW((orvextest::StandinFolder() + L"\\" + replacement).c_str(), LibraryPath().c_str(), FALSE));
        }
        auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(CSoftKeyService::MonitorThreadProc(&service_), 1u);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << "no cycle is run";
        EXPECT_TRUE(report_.Events().empty());
        EXPECT_EQ(GetModuleHandleW(LibraryPath().c_str()), nullptr) << "nothing stays loaded";
    }
}

// A stop while the key reader is stuck in a read, by each way the program stops the monitor: the
// service's own stop, and the driver object's destruction. Every thread ends within the bounds
// (monitor 2000 ms, key thread 200 ms), the monitor by itself, and KeyStrip.dll, inside whose
// code the reader was ended, stays loaded. A reader stuck inside the library's own lock: the
// library's unload would take that lock and never return.
struct StuckReadStop {
    const char* name;
    bool byDriverObject;     // the driver object's destruction; else the service's Stop
    keystrip::Item read;     // the read that does not return
    const char* libraryLog;  // the simulator's line as that read begins
};

class SoftKeyMonitorStuckRead : public SoftKeyMonitor, public ::testing::WithParamInterface<StuckReadStop> {};

TEST_P(SoftKeyMonitorStuckRead, StopEndsEverythingWithinTheBoundsAndKeepsTheLibrary) {
    const StuckReadStop& row = GetParam();
    Plug(true);
    DriverHost host;
    std::unique_ptr<COrvexDriver_IO> driver;
    if (row.byDriverObject) {
        driver = std::make_unique<COrvexDriver_IO>(host, &library_, clock_);
        driver->Start();  // the monitor, as the program starts it
        ASSERT_TRUE(KeepMonitorOf(driver->m_softKeys));
        ASSERT_TRUE(WaitFor("open 1", 2));
    } else {
        ASSERT_TRUE(StartMonitor());
        ASSERT_TRUE(WaitFor("broadcast 1", 2));
    }
    CSoftKeyService& service = driver ? driver->m_softKeys : service_;
    Queue(row.read);
    ASSERT_TRUE(WaitForLibraryLog(row.libraryLog)) << "the reader never reached the stuck read";
    ASSERT_TRUE(service.IsReading()) << "the reader is inside the read";
    // On a thread of its own, so a stop that hangs in the library's unload fails the test
    // instead of hanging it.
    std::atomic<long long> took{-1};
    std::thread stopper([&] {
        auto begin = std::chrono::steady_clock::now();
        if (driver)
            driver.reset();
        else
            service_.Stop();
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    });
    if (!orvextest::WaitUntil([&] { return took >= 0; }, 5s, 10ms)) {
        fprintf(stderr, "the stop hangs: KeyStrip.dll was unloaded with its lock held\n");
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    stopper.join();
    EXPECT_LT(took.load(), 2000 + 200 + 300) << "monitor bound 2000 ms, key thread 200 ms";
    EXPECT_EQ(WaitForSingleObject(monitor_, 0), WAIT_OBJECT_0) << "the monitor has ended";
    EXPECT_EQ(MonitorExitCode(), 1u) << "the monitor ended by itself";
    if (!row.byDriverObject) {
        EXPECT_TRUE(service_.StopRequested());
    }
    EXPECT_NE(GetModuleHandleW(LibraryPath().c_str()), nullptr)
        << "the reader was ended inside KeyStrip.dll, so the library stays loaded";
}

INSTANTIATE_TEST_SUITE_P(
    SoftKeyMonitor, SoftKeyMonitorStuckRead,
    ::testing::Values(StuckReadStop{"ServiceStopBlockedRead", false, {keystrip::kBlockRead, 5000, 0}, "read block 5000"},
                      StuckReadStop{"DriverObjectDestructionBlockedRead", true, {keystrip::kBlockRead, 5000, 0},
                                    "read block 5000"},
                      StuckReadStop{"ServiceStopReadHoldingTheLibrarysLock", false,
                                    {keystrip::kBlockReadLocked, 60000, 0}, "read lockblock 60000"}),
    [](const ::testing::TestParamInfo<StuckReadStop>& info) { return std::string(info.param.name); });

// An idle frame: the reader ends by itself at the stop, and KeyStrip.dll is released.
TEST_F(SoftKeyMonitor, StopWithAnIdleReaderReleasesTheLibrary) {
    Plug(true);
    ASSERT_TRUE(StartMonitor());
    ASSERT_TRUE(WaitFor("broadcast 1", 2));
    ASSERT_NE(GetModuleHandleW(LibraryPath().c_str()), nullptr);
    EXPECT_LT(StopMonitor().count(), 2000 + 200 + 300);
    EXPECT_EQ(Count("close"), 1) << "the reader closed the device as it ended";
    EXPECT_EQ(GetModuleHandleW(LibraryPath().c_str()), nullptr) << "KeyStrip.dll is released";
}

TEST_F(SoftKeyMonitor, ExitFlagEndsBothThreadsAtTheirNextPoll) {
    Plug(true);
    ASSERT_TRUE(StartMonitor());
    ASSERT_TRUE(WaitFor("broadcast 1", 2));
    service_.RequestStop();  // what the Exit command does
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForSingleObject(monitor_, 1000), WAIT_OBJECT_0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
    EXPECT_EQ(MonitorExitCode(), 1u);
    EXPECT_TRUE(WaitFor("close", 1, 1s)) << "the reader saw the flag and closed the device";
    StopMonitor();
    EXPECT_EQ(GetModuleHandleW(LibraryPath().c_str()), nullptr) << "the reader ended by itself, not terminated";
}

// Fifty times faster, so a hundred cycles take seconds.
class SoftKeyMonitorFast : public SoftKeyMonitor {
protected:
    SoftKeyMonitorFast() : SoftKeyMonitor(50) {}
};

TEST_F(SoftKeyMonitorFast, AHundredPlugCyclesLeaveHandlesAndThreadsAsTheyWere) {
    ASSERT_TRUE(StartMonitor());
    Plug(true);
    ASSERT_TRUE(WaitFor("broadcast 1", 1));
    Plug(false);
    ASSERT_TRUE(WaitFor("broadcast 2", 1));
    ASSERT_TRUE(WaitFor("close", 2));
    ASSERT_TRUE(WaitForCycleAfterLast("broadcast 2")) << "the first reader has ended" << MonitorEnded();
    long handles0 = HandleCount();
    ASSERT_GT(handles0, 0);
    DWORD threads0 = ThreadCount();
    {
        // The count does see one more handle.
        HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        long handles = HandleCount();
        CloseHandle(probe);
        ASSERT_EQ(handles, handles0 + 1);
    }
    for (int i = 2; i <= 101; ++i) {
        Plug(true);
        ASSERT_TRUE(WaitFor("broadcast 1", i)) << "cycle " << i << MonitorEnded();
        Plug(false);
        ASSERT_TRUE(WaitFor("broadcast 2", i)) << "cycle " << i << MonitorEnded();
        ASSERT_TRUE(WaitFor("close", 2 * i)) << "cycle " << i << MonitorEnded();
    }
    // The last reader has ended and its handle is closed once the monitor runs its next cycle.
    ASSERT_TRUE(WaitForCycleAfterLast("broadcast 2")) << "the last reader has ended" << MonitorEnded();
    // Both counted before either is checked: a failed check starts a gtest watcher thread,
    // which holds a handle of its own.
    long handles = HandleCount();
    DWORD threads = ThreadCount();
    EXPECT_EQ(handles, handles0);
    EXPECT_EQ(threads, threads0);
}

}  // namespace
