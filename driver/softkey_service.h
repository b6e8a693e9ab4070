// The soft-key service: the monitor and key-reader threads, their events and stop sequence.
#pragma once
#include "afxwin.h"

// Events through which the service threads and the driver object meet (all manual reset).
extern HANDLE g_hServiceEvent;   // "Global\OrvexBoard_Service": ends the monitor; made by the monitor
extern HANDLE g_hReadIdleEvent;  // unsignalled exactly while the key thread is inside a read
extern HANDLE g_hKeyStopEvent;   // ends the key thread; made before the application object
extern HANDLE g_hKeyThread;      // the key thread, or null; the monitor's until the stop sequence

// Body of the monitor worker thread; pParam is the COrvexDriver that started it. Returns 1.
UINT __cdecl MonitorThreadProc(LPVOID pParam);
// Body of the key-reader thread; pParam is the CSoftKeyActions that plays the keys. Returns 1.
DWORD WINAPI KeyReaderProc(LPVOID pParam);

// UI thread, driver object's constructor: creates the read-idle event (signalled).
void CreateReadIdleEvent();
// Signals the named service event, which ends the monitor. Any thread.
void SignalServiceEvent();
// The driver object's destructor, in this order:
//   SignalSoftKeyStop();                  signal the key-stop, service and read-idle events
//   wait up to 2000 ms for the monitor    (terminate it if it has not ended)
//   ReleaseSoftKeyService();              stop the key thread (200 ms, then terminate), close
//                                         the events and release KeyStrip.dll
void SignalSoftKeyStop();
void ReleaseSoftKeyService();
