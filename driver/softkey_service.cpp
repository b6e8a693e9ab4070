// The soft-key service: the monitor thread (device presence, watchdog, frame-state reports)
// and the key reader thread (presses into actions). No lock: the threads meet through three
// manual-reset events and the stop flag.
#include "softkey_service.h"

#include <atomic>

#include "engine.h"
#include "seams.h"
#include "softkey_actions.h"

namespace {

constexpr unsigned char ACTION_NONE = 100;
constexpr DWORD kMonitorCycleMs = 1500;
constexpr DWORD kReadStuckMs = 500;
constexpr DWORD kKeyPollMs = 100;
constexpr DWORD kKeyThreadGraceMs = 200;
constexpr LPARAM kFrameConnected = 1;
constexpr LPARAM kFrameLost = 2;

// Set by the stop sequence and cleared once it is over: a stop that arrives before the
// monitor has reset its named event, or before a new key thread has reset its stop event,
// is not lost.
std::atomic<bool> s_bStopRequested{false};

int s_nFailureCount = 0;  // consecutive failed opens; monitor thread only

seams::IFrameReport& Report() { return seams::FrameReport(); }

// A whole-second calendar time plus the millisecond field of the local time.
struct PressStamp {
    __time64_t seconds = 0;
    WORD milliseconds = 0;
};

PressStamp Now() {
    PressStamp s;
    s.seconds = seams::Clock().Time64();
    SYSTEMTIME st{};
    seams::Clock().LocalTime(&st);
    s.milliseconds = st.wMilliseconds;
    return s;
}

// Stops the key thread, giving it the grace period first. The monitor thread calls it, or
// the stop sequence once the monitor has ended.
void StopKeyThread() {
    if (!g_hKeyThread) return;
    SetEvent(g_hKeyStopEvent);
    if (WaitForSingleObject(g_hKeyThread, kKeyThreadGraceMs) == WAIT_TIMEOUT) {
        DWORD code = 0;
        if (GetExitCodeThread(g_hKeyThread, &code) && code == STILL_ACTIVE)
            TerminateThread(g_hKeyThread, 0);  // stuck inside the device library
    }
    CloseHandle(g_hKeyThread);
    g_hKeyThread = nullptr;
}

void RunLostSequence(bool withThread) {
    Report().Broadcast(kFrameLost);
    Report().SetTray(FALSE);
    Report().SetDeviceState(0);
    seams::KeyStrip().Close();
    if (withThread) StopKeyThread();
}

HANDLE NewEvent(BOOL signalled) { return CreateEventW(nullptr, TRUE, signalled, nullptr); }

}  // namespace

HANDLE g_hServiceEvent = nullptr;
HANDLE g_hReadIdleEvent = nullptr;
HANDLE g_hKeyStopEvent = nullptr;
HANDLE g_hKeyThread = nullptr;

namespace {
// Creates the key-stop event before the application object exists and closes it at
// process exit if no driver object did.
struct KeyStopEventOwner {
    KeyStopEventOwner() { g_hKeyStopEvent = NewEvent(FALSE); }
    ~KeyStopEventOwner() {
        if (g_hKeyStopEvent) CloseHandle(g_hKeyStopEvent);
        g_hKeyStopEvent = nullptr;
    }
} s_keyStopEventOwner __attribute__((init_priority(1000)));
}  // namespace

void CreateReadIdleEvent() {
    if (!g_hReadIdleEvent) g_hReadIdleEvent = NewEvent(TRUE);
}

UINT MonitorThreadProc(LPVOID param) {
    seams::IKeyStrip& lib = seams::KeyStrip();
    if (!lib.Load()) return 1;  // no library or an export missing: no soft keys, no reports
    // A replaced driver object closed the events of its service: make this one's own.
    CreateReadIdleEvent();
    if (!g_hKeyStopEvent) g_hKeyStopEvent = NewEvent(FALSE);
    if (!g_hServiceEvent) g_hServiceEvent = CreateEventW(nullptr, TRUE, FALSE, L"Global\\OrvexBoard_Service");
    if (!g_hServiceEvent || !g_hReadIdleEvent || !g_hKeyStopEvent) return 1;
    ResetEvent(g_hServiceEvent);

    for (;;) {
        DWORD wait = seams::Clock().Wait(g_hServiceEvent, kMonitorCycleMs);
        if (wait != WAIT_TIMEOUT || g_bServiceStop || s_bStopRequested) break;
        if (lib.Open()) {
            Report().Broadcast(kFrameConnected);
            s_nFailureCount = 1;
            Report().SetTray(TRUE);
            Report().SetDeviceState(159);
            if (!g_hKeyThread) {
                g_hKeyThread = CreateThread(nullptr, 1 << 20, KeyReaderProc, &g_softKeyPlayer,
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
            } else if (seams::Clock().Wait(g_hReadIdleEvent, kReadStuckMs) == WAIT_TIMEOUT) {
                RunLostSequence(true);  // the reader is stuck inside a read
            }
        } else {
            ++s_nFailureCount;
        }
        if (s_nFailureCount > 2) {
            s_nFailureCount = 0;
            RunLostSequence(g_hKeyThread != nullptr);
        }
    }
    // The key thread is left to the stop sequence, which waits for it.
    g_bServiceStop = 1;
    seams::Clock().Sleep(200);
    return 1;
}

DWORD WINAPI KeyReaderProc(LPVOID context) {
    CSoftKeyActions* actions = static_cast<CSoftKeyActions*>(context);
    seams::IKeyStrip& lib = seams::KeyStrip();
    seams::IClock& clock = seams::Clock();
    ResetEvent(g_hKeyStopEvent);
    if (s_bStopRequested || clock.Wait(g_hKeyStopEvent, kKeyPollMs) != WAIT_TIMEOUT) {
        lib.Close();
        return 1;
    }
    unsigned char pending = ACTION_NONE;
    // A key already down at the first read is timed from the thread's start.
    PressStamp pressStart = Now();
    PressStamp lastPoll = pressStart;
    auto restartPressClock = [&] { pressStart = lastPoll = Now(); };

    while (!g_bServiceStop && !s_bStopRequested) {
        int group = 0;
        unsigned char key = 0;
        ResetEvent(g_hReadIdleEvent);
        int read = lib.Read(&group, &key);
        SetEvent(g_hReadIdleEvent);

        if (!read) {
            pending = ACTION_NONE;  // the press in progress is dropped
            restartPressClock();
        } else if (key == 0) {
            if (pending == ACTION_NONE) {
                restartPressClock();
            } else {
                PressStamp release = Now();
                long long ms = (release.seconds - pressStart.seconds) * 1000LL +
                               (static_cast<int>(release.milliseconds) - pressStart.milliseconds);
                int action = pending;
                if (ms >= 1000) action = actions->MapLongPress(action);
                if (action == 14 || action == 30) {
                    if (g_pDriver) g_pDriver->RunCommand(20302);  // 16-point calibration
                } else {
                    actions->PlayAction(action);
                }
                pending = ACTION_NONE;
            }
        } else if (group == 1 || group == 2) {
            unsigned char index = group == 1 ? static_cast<unsigned char>(key - 1)
                                             : static_cast<unsigned char>(key + 15);
            if (index == pending)
                lastPoll = Now();
            else
                pending = index;
        } else if (group == 3 || group == 4) {
            pending = key;  // a direct action number
        } else {
            pending = 0;
            restartPressClock();
        }
        if (clock.Wait(g_hKeyStopEvent, kKeyPollMs) != WAIT_TIMEOUT) break;
    }
    lib.Close();
    return 1;
}

void SignalServiceEvent() {
    if (g_hServiceEvent) SetEvent(g_hServiceEvent);
}

void SignalSoftKeyStop() {
    s_bStopRequested = true;
    if (g_hKeyStopEvent) SetEvent(g_hKeyStopEvent);
    if (g_hServiceEvent) SetEvent(g_hServiceEvent);
    if (g_hReadIdleEvent) SetEvent(g_hReadIdleEvent);
}

void ReleaseSoftKeyService() {
    StopKeyThread();
    if (g_hReadIdleEvent) CloseHandle(g_hReadIdleEvent);
    g_hReadIdleEvent = nullptr;
    if (g_hKeyStopEvent) CloseHandle(g_hKeyStopEvent);
    g_hKeyStopEvent = nullptr;
    // Closed here rather than by the monitor as it ends: others still signal it until now.
    if (g_hServiceEvent) CloseHandle(g_hServiceEvent);
    g_hServiceEvent = nullptr;
    seams::KeyStrip().Unload();
    s_bStopRequested = false;
}
