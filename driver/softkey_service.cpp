#include "softkey_service.h"

// Placeholder bodies: the soft-key room replaces them.
UINT __cdecl MonitorThreadProc(LPVOID) { return 1; }
DWORD WINAPI KeyReaderProc(LPVOID) { return 1; }
void SignalServiceEvent() {}
