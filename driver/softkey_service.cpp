#include "softkey_service.h"

namespace {

constexpr DWORD kMonitorCycleMs = 1500;
constexpr DWORD kReadStuckMs = 500;
constexpr DWORD kKeyPollMs = 100;
constexpr DWORD kKeyThreadGraceMs = 200;
constexpr DWORD kMonitorEndSleepMs = 200;
constexpr DWORD kMonitorStopWaitMs = 2000;
constexpr UINT kKeyThreadStack = 1 << 20;
constexpr LPARAM kFrameConnected = 1;
constexpr LPARAM kFrameLost = 2;

HANDLE NewEvent(BOOL signalled, LPCWSTR name = nullptr) { return CreateEventW(nullptr, TRUE, signalled, name); }

}  // namespace

CSoftKeyService::CSoftKeyService(ISoftKeyHost& host, seams::IKeyStrip& library, seams::IClock& clock,
                                 seams::IInput& input)
    : m_host(host),
      m_library(library),
      m_clock(clock),
      m_actions(input),
      m_hKeyStopEvent(NewEvent(FALSE)),
      m_hReadIdleEvent(NewEvent(TRUE)) {}

CSoftKeyService::~CSoftKeyService() { Stop(); }

bool CSoftKeyService::Start() {
    if (m_pMonitorThread) return true;
    m_bStop = false;
    // Made and reset here, before the monitor runs: a stop signalled from now on is never lost.
    // Its name is global, so other processes may open and signal it too.
    m_hServiceEvent.Attach(NewEvent(FALSE, L"Global\\OrvexBoard_Service"));
    if (m_hServiceEvent) ResetEvent(m_hServiceEvent);
    m_pMonitorThread.reset(AfxBeginThread(MonitorThreadProc, this));
    return m_pMonitorThread != nullptr;
}

void CSoftKeyService::RequestStop() { m_bStop = true; }

HANDLE CSoftKeyService::MonitorThreadHandle() const {
    return m_pMonitorThread ? m_pMonitorThread->m_hThread : nullptr;
}

void CSoftKeyService::Stop() {
    m_bStop = true;
    if (m_hKeyStopEvent) SetEvent(m_hKeyStopEvent);
    if (m_hServiceEvent) SetEvent(m_hServiceEvent);
    if (m_hReadIdleEvent) SetEvent(m_hReadIdleEvent);
    if (m_pMonitorThread) {
        if (WaitForSingleObject(m_pMonitorThread->m_hThread, kMonitorStopWaitMs) == WAIT_TIMEOUT) {
            TerminateThread(m_pMonitorThread->m_hThread, 0);
            // It may have died inside KeyStrip.dll: see StopKeyThread.
            m_library.Pin();
        }
        m_pMonitorThread.reset();
    }
    // The monitor has ended, so the key thread is this thread's to stop. (The monitor takes
    // the handle out of m_pKeyThread before it touches it, so a monitor ended above never
    // leaves a closed handle behind.)
    StopKeyThread();
    m_library.Unload();
}

UINT CSoftKeyService::MonitorThreadProc(LPVOID pService) {
    static_cast<CSoftKeyService*>(pService)->RunMonitor();
    return 1;
}

UINT CSoftKeyService::KeyReaderProc(LPVOID pService) {
    static_cast<CSoftKeyService*>(pService)->RunKeyReader();
    return 1;
}

// Monitor thread.
void CSoftKeyService::RunMonitor() {
    if (!m_library.Load()) return;  // no library or an export missing: no soft keys, no reports
    if (!m_hServiceEvent) return;

    CFrameMonitor monitor;
    while (!m_bStop) {
        DWORD wait = m_clock.Wait(m_hServiceEvent, kMonitorCycleMs);
        if (wait != WAIT_TIMEOUT || m_bStop) break;
        MonitorSteps steps = monitor.OnCycle(m_library.Open() != 0, m_pKeyThread.load() != nullptr);
        if (steps.reportConnected) {
            m_host.BroadcastFrameState(kFrameConnected);
            m_host.ShowFrameOnTray(TRUE);  // sets the device state too; then once more:
            m_host.SetEngineDeviceState(kDeviceStateActive);
        }
        if (steps.startReader) {
            m_bReading = false;  // a reader ended inside a read left it set
            m_pKeyThread = AfxBeginThread(KeyReaderProc, this, THREAD_PRIORITY_NORMAL, kKeyThreadStack);
        }
        if (steps.checkReader && ReadIsStuck()) steps = monitor.OnReaderStuck();
        if (steps.reportLost) RunLostSequence(steps.stopReader);
    }
    // The key thread is left to the stop sequence, which waits for it.
    m_bStop = true;
    m_clock.Sleep(kMonitorEndSleepMs);
}

// Monitor thread: true when the key thread stays inside one read for the whole half second.
bool CSoftKeyService::ReadIsStuck() {
    // The read-idle event is armed here, once a cycle, instead of on every poll: the reader
    // signals it after a read only while m_bWatching is set. Both flags are sequentially
    // consistent, so either the reader sees m_bWatching and signals, or this thread sees
    // m_bReading already cleared.
    ResetEvent(m_hReadIdleEvent);
    m_bWatching = true;
    const bool stuck = m_bReading && !m_bStop &&
                       m_clock.Wait(m_hReadIdleEvent, kReadStuckMs) == WAIT_TIMEOUT;
    m_bWatching = false;
    return stuck;
}

// Monitor thread.
void CSoftKeyService::RunLostSequence(bool bWithThread) {
    m_host.BroadcastFrameState(kFrameLost);
    m_host.ShowFrameOnTray(FALSE);  // sets the device state too; then once more:
    m_host.SetEngineDeviceState(kDeviceStateNone);
    m_library.Close();
    if (bWithThread) StopKeyThread();
}

// The monitor thread, or the stop sequence once the monitor has ended: whoever takes the
// handle out of m_pKeyThread owns it.
void CSoftKeyService::StopKeyThread() {
    std::unique_ptr<CWinThread> thread(m_pKeyThread.exchange(nullptr));
    if (!thread) return;
    SetEvent(m_hKeyStopEvent);
    if (WaitForSingleObject(thread->m_hThread, kKeyThreadGraceMs) == WAIT_TIMEOUT) {
        DWORD code = 0;
        if (GetExitCodeThread(thread->m_hThread, &code) && code == STILL_ACTIVE) {
            // The reader is stuck inside KeyStrip.dll. Ending it there can leave the library's
            // own locks (or the heap's) held; unloading the library would then run its detach
            // code against them and hang. So it stays loaded until the process ends.
            m_library.Pin();
            TerminateThread(thread->m_hThread, 0);
        }
    }
}  // the handle is closed here

PressStamp CSoftKeyService::Now() {
    PressStamp s;
    s.seconds = m_clock.Time64();
    SYSTEMTIME st{};
    m_clock.SystemTime(&st);
    s.milliseconds = st.wMilliseconds;
    return s;
}

// Key reader thread.
void CSoftKeyService::RunKeyReader() {
    // The library is bound by the monitor before it made this thread.
    ResetEvent(m_hKeyStopEvent);
    if (m_bStop || m_clock.Wait(m_hKeyStopEvent, kKeyPollMs) != WAIT_TIMEOUT) {
        m_library.Close();
        return;
    }
    CPressDecoder decoder(Now());
    while (!m_bStop) {
        int group = 0;
        unsigned char key = 0;
        m_bReading = true;
        const int read = m_library.Read(&group, &key);
        m_bReading = false;
        if (m_bWatching) SetEvent(m_hReadIdleEvent);  // the monitor waits for this read to end
        CarryOut(decoder.OnRead(read, group, key, Now()));
        if (m_clock.Wait(m_hKeyStopEvent, kKeyPollMs) != WAIT_TIMEOUT) break;
    }
    m_library.Close();
}

// Key reader thread.
void CSoftKeyService::CarryOut(const PressOutcome& outcome) {
    int row = outcome.row;
    switch (outcome.kind) {
    case PressOutcome::Nothing:
        return;
    case PressOutcome::LongPress:
        row = m_actions.MapLongPress(row, m_host);
        break;
    case PressOutcome::Calibration:
    case PressOutcome::Play:
        break;
    }
    if (IsCalibrationRow(row))
        m_host.RunCalibration();  // 16-point calibration
    else
        m_actions.PlayAction(row);
}
