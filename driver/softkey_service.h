// The soft-key service: a monitor thread (device presence, watchdog, frame-state reports) and
// a key reader thread (presses into actions), owned by one object.
//
// Who owns what:
//   - the three events belong to the object: made by its constructor and Start, closed by its
//     destructor, after both threads have ended; the threads only wait on and signal them;
//   - the monitor thread's handle belongs to the thread that calls Start and Stop (the UI);
//   - the key thread's handle belongs to the monitor thread, which makes, stops and closes the
//     key thread; once the monitor has ended, the stop sequence takes it over;
//   - KeyStrip.dll is loaded by the monitor and released by the stop sequence.
// No lock: the threads meet through the events and the one stop flag. What a read or a cycle
// means is decided by the plain objects of softkey_decisions.h; the threads only carry it out.
#pragma once
#include "afxwin.h"

#include <atomic>
#include <memory>

#include "seams.h"
#include "softkey_actions.h"
#include "softkey_decisions.h"
#include "softkey_host.h"

class CSoftKeyService {
public:
    // UI thread. Makes the key-stop and read-idle events; no thread runs yet. The service
    // reaches the device, the clock, the input and the program only through these, which must
    // outlive it.
    CSoftKeyService(ISoftKeyHost& host, seams::IKeyStrip& library, seams::IClock& clock, seams::IInput& input);
    ~CSoftKeyService();  // Stop()
    CSoftKeyService(const CSoftKeyService&) = delete;
    CSoftKeyService& operator=(const CSoftKeyService&) = delete;

    // UI thread, once: opens the named service event and starts the monitor thread, which
    // starts and stops the key reader. False when the monitor thread could not be made.
    bool Start();
    // Any thread: both threads end at their next poll (the Exit command).
    void RequestStop();
    // UI thread: the stop sequence. Signals the key-stop, service and read-idle events, waits
    // up to 2000 ms for the monitor (then terminates it), gives the key thread 200 ms (then
    // terminates it), and releases KeyStrip.dll. Returns at once when nothing runs.
    void Stop();

    bool StopRequested() const { return m_bStop.load(); }
    // True exactly while the key thread is inside ReadKeyStripInfo.
    bool IsReading() const { return m_bReading.load(); }
    // The monitor thread, or null; for observers that wait on it. Valid until Stop returns.
    HANDLE MonitorThreadHandle() const;

    // The thread bodies; pService is this object. Each returns 1.
    static UINT __cdecl MonitorThreadProc(LPVOID pService);
    static UINT __cdecl KeyReaderProc(LPVOID pService);

private:
    void RunMonitor();
    void RunKeyReader();
    void RunLostSequence(bool bWithThread);
    void CarryOut(const PressOutcome& outcome);
    PressStamp Now();
    void StopKeyThread();
    bool ReadIsStuck();

    ISoftKeyHost& m_host;
    seams::IKeyStrip& m_library;
    seams::IClock& m_clock;
    CSoftKeyActions m_actions;

    std::atomic<bool> m_bStop{false};      // the one stop flag, read afresh on every poll
    CHandle m_hServiceEvent;               // "Global\OrvexBoard_Service": ends the monitor
    CHandle m_hKeyStopEvent;               // ends the key thread
    CHandle m_hReadIdleEvent;              // signalled by the reader after a read the monitor watches
    std::atomic<bool> m_bReading{false};   // the key thread is inside a read
    std::atomic<bool> m_bWatching{false};  // the monitor waits for that read to end

    std::unique_ptr<CWinThread> m_pMonitorThread;      // UI thread's
    std::atomic<CWinThread*> m_pKeyThread{nullptr};    // the monitor's; see above
};
