// The soft-key service: the monitor and key-reader threads, their events and stop sequence.
#pragma once
#include "afxwin.h"

// Body of the monitor worker thread; pParam is the COrvexDriver that started it.
UINT __cdecl MonitorThreadProc(LPVOID pParam);
// Body of the key-reader thread; pParam is the CSoftKeyActions that plays the keys.
DWORD WINAPI KeyReaderProc(LPVOID pParam);
// Signals the named service event, which ends the monitor.
void SignalServiceEvent();
