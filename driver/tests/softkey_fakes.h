// Fakes for the soft-key tests: recorded input, a virtual clock, a scripted device library,
// a host that records frame reports and requests, and recorded program starts. Each is given to
// what uses it when that is made (seams.h).
#pragma once
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "seams.h"
#include "softkey_actions.h"
#include "softkey_host.h"
#include "softkey_service.h"

namespace softkey_test {

class FakeInput : public seams::IInput {
public:
    struct Call {
        UINT count;
        int size;
        std::vector<INPUT> inputs;
    };
    UINT Send(UINT count, INPUT* inputs, int size) override {
        std::lock_guard<std::mutex> lock(m_);
        calls_.push_back({count, size, std::vector<INPUT>(inputs, inputs + count)});
        return count;
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_);
        return calls_;
    }
    // The table row each call played (the lowest index whose events match), or -1.
    std::vector<int> PlayedRows() {
        std::vector<int> rows;
        for (const Call& c : Calls()) rows.push_back(MatchRow(c));
        return rows;
    }
    static int MatchRow(const Call& c) {
        for (int i = 0; i < kSoftKeyActionCount; ++i) {
            const SoftKeyAction& row = g_softKeyActions[i];
            if (row.count != static_cast<int>(c.count)) continue;
            if (memcmp(row.inputs, c.inputs.data(), sizeof(INPUT) * c.count) == 0) return i;
        }
        return -1;
    }

private:
    std::mutex m_;
    std::vector<Call> calls_;
};

// Virtual time: waits that time out advance it at once, so the reader runs at full speed.
class FakeClock : public seams::IClock {
public:
    // Starts at 1,700,000,000 s plus startMs.
    explicit FakeClock(long long startMs = 650) : ms_(startMs) {}
    __time64_t Time64() override { return 1700000000 + ms_ / 1000; }
    void SystemTime(SYSTEMTIME* st) override {
        *st = SYSTEMTIME{};
        st->wYear = 2023;
        st->wMonth = 11;
        st->wDay = 14;
        st->wSecond = static_cast<WORD>((ms_ / 1000) % 60);
        st->wMilliseconds = static_cast<WORD>(ms_ % 1000);
    }
    DWORD Wait(HANDLE h, DWORD ms) override {
        DWORD r = WaitForSingleObject(h, 0);
        if (r == WAIT_TIMEOUT) ms_ += ms;
        return r;
    }
    void Sleep(DWORD ms) override { ms_ += ms; }
    void Advance(long long ms) { ms_ += ms; }
    long long Now() const { return ms_; }

private:
    std::atomic<long long> ms_;
};

// Real waits shortened by a factor, for the monitor with the simulator: cycles keep their
// proportions, tests take a tenth of the time.
class ScaledClock : public seams::IClock {
public:
    explicit ScaledClock(DWORD factor) : factor_(factor) {
        QueryPerformanceFrequency(&freq_);
        QueryPerformanceCounter(&start_);
    }
    // Virtual milliseconds since construction.
    long long Now() const {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return (c.QuadPart - start_.QuadPart) * 1000 * factor_ / freq_.QuadPart;
    }
    __time64_t Time64() override { return 1700000000 + Now() / 1000; }
    void SystemTime(SYSTEMTIME* st) override {
        *st = SYSTEMTIME{};
        st->wMilliseconds = static_cast<WORD>(Now() % 1000);
    }
    DWORD Wait(HANDLE h, DWORD ms) override { return WaitForSingleObject(h, ms / factor_); }
    void Sleep(DWORD ms) override { ::Sleep(ms / factor_); }

private:
    DWORD factor_;
    LARGE_INTEGER freq_, start_;
};

// One read of the scripted library: its result, the report, and virtual time it takes.
struct Step {
    int result;
    int group;
    int key;
    long long takesMs;
};
inline Step Idle() { return {1, 1, 0, 0}; }
inline Step Down(int group, int key) { return {1, group, key, 0}; }
inline Step Up(int group, long long takesMs = 0) { return {1, group, 0, takesMs}; }
inline Step Fail() { return {0, 0, 0, 0}; }

// The device library with a script of reads; when the script runs out it asks the service
// it reads for to stop.
class FakeKeyStrip : public seams::IKeyStrip {
public:
    FakeKeyStrip(FakeClock* clock, std::vector<Step> script)
        : clock_(clock), script_(script.begin(), script.end()) {}
    bool Load() override { return loadable; }
    void Unload() override {}
    void Pin() override {}
    int Open() override { return 1; }
    int Read(int* group, unsigned char* key) override {
        ++reads;
        if (service && !service->IsReading()) ++readsWhileIdle;
        if (script_.empty()) {
            if (service) service->RequestStop();
            return 0;
        }
        softkey_test::Step r = script_.front();
        script_.pop_front();
        if (clock_) clock_->Advance(r.takesMs);
        *group = r.group;
        *key = static_cast<unsigned char>(r.key);
        return r.result;
    }
    void Close() override { ++closes; }
    CSoftKeyService* service = nullptr;  // the service whose reader reads here
    bool loadable = true;
    int reads = 0;
    int readsWhileIdle = 0;  // reads during which the service did not count itself reading
    int closes = 0;

private:
    FakeClock* clock_;
    std::deque<softkey_test::Step> script_;
};

// A host that ignores the service's reports and requests, over either host interface (the
// service's own, or the driver object's, which has them all but the calibration).
template <class Host>
class IgnoresSoftKeyCalls : public Host {
public:
    void BroadcastFrameState(LPARAM) override {}
    void ShowFrameOnTray(BOOL) override {}
    void SetEngineDeviceState(int) override {}
    void StartWhiteboardApp() override {}
    void AskShutdownDialog() override {}
};
// The service's own interface also asks for the calibration.
class IgnoresAllSoftKeyCalls : public IgnoresSoftKeyCalls<ISoftKeyHost> {
public:
    void RunCalibration() override {}
};

// The service's host: frame reports and requests, in order, with the clock's time. Guarded by
// a slim lock, which holds no kernel object: a std::mutex makes its wait event the first time
// the monitor and a polling test meet at the lock, and the handle counts of the monitor tests
// would see it.
class FakeReport : public ISoftKeyHost {
public:
    struct Event {
        std::string what;  // "broadcast 1", "tray 0", "device 159", "calibration", ...
        long long at;
    };
    explicit FakeReport(std::function<long long()> now) : now_(std::move(now)) {}
    void BroadcastFrameState(LPARAM state) override { Add("broadcast " + std::to_string(state)); }
    void ShowFrameOnTray(BOOL online) override { Add(std::string("tray ") + (online ? "1" : "0")); }
    void SetEngineDeviceState(int state) override { Add("device " + std::to_string(state)); }
    void RunCalibration() override { Add("calibration"); }
    void StartWhiteboardApp() override { Add("whiteboard app"); }
    void AskShutdownDialog() override { Add("shutdown dialog"); }
    void Add(const std::string& what) {
        Hold hold(&lock_);
        events_.push_back({what, now_()});
    }
    std::vector<Event> Events() {
        Hold hold(&lock_);
        return events_;
    }

private:
    class Hold {
    public:
        explicit Hold(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
        ~Hold() { ReleaseSRWLockExclusive(lock_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        SRWLOCK* lock_;
    };
    std::function<long long()> now_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    std::vector<Event> events_;
};

// Program starts (seams.h), by command line.
class FakePrograms : public seams::IProgramLauncher {
public:
    void Start(LPCWSTR, const char* commandLine, UINT) override {
        std::lock_guard<std::mutex> lock(m_);
        started_.push_back(commandLine);
    }
    std::vector<std::string> Started() {
        std::lock_guard<std::mutex> lock(m_);
        return started_;
    }

private:
    std::mutex m_;
    std::vector<std::string> started_;
};

}  // namespace softkey_test
