// The driver's calls that tests observe instead of making: input injection, the clock, the device
// library, program starts and the system's shut-down dialog. Each is a small interface that its
// user receives when it is made, a reference (or a pointer, null for the real one) with the real
// one as default:
//   input, clock, device library   the soft-key service and the action player (softkey_service.h,
//                                  softkey_actions.h), the driver object (engine.h)
//   program starts                 the driver object (engine.h), the application (app.h); the
//                                  launcher's functions take it as their first argument
//   shut-down dialog               the notify window (notify_dlg.h), through the application
// Message boxes are the afx layer's: AfxMessageBox shows them through the IAfxMessageBox the
// application object was given when it was made (afxwin.h). So a test builds what it tests from
// fakes, and nothing process-wide is swapped. The real ones: RealInput and RealClock here,
// KeyStripDll (keystrip_dll.h), RealProgramLauncher (launcher.h), RealShutdownDialog
// (protocol.h). Knows nothing of the rest of the driver.
#pragma once
#include <windows.h>
#include <ctime>

namespace seams {

class IInput {
public:
    virtual ~IInput() = default;
    virtual UINT Send(UINT count, INPUT* inputs, int size) = 0;  // SendInput
};

class IClock {
public:
    virtual ~IClock() = default;
    // What _time64 returns: whole seconds since 1970 (UTC), read from the system time directly
    // (the run-time's _time64 refreshes its time-zone settings first, on every call).
    virtual __time64_t Time64() = 0;
    // GetSystemTime. The press timing reads only its milliseconds, which are those of the local
    // time too (time-zone biases are whole minutes); GetLocalTime would cost a time-zone lookup
    // on every poll.
    virtual void SystemTime(SYSTEMTIME* st) = 0;
    virtual DWORD Wait(HANDLE h, DWORD ms) = 0;  // WaitForSingleObject
    virtual void Sleep(DWORD ms) = 0;
};

// KeyStrip.dll: Load binds the library and its three exports (false when any is missing),
// Unload releases it, Pin keeps it loaded until the process ends whatever Unload does later.
// Open, Read and Close are the exports themselves.
class IKeyStrip {
public:
    virtual ~IKeyStrip() = default;
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    virtual void Pin() = 0;
    virtual int Open() = 0;
    virtual int Read(int* group, unsigned char* key) = 0;
    virtual void Close() = 0;
};

// A program start: pszApplication, the full path of the program; pszCommandLine, the command line
// it is given (as WinExec would pass it); nShow, its show command. The result is not used.
class IProgramLauncher {
public:
    virtual ~IProgramLauncher() = default;
    virtual void Start(LPCWSTR pszApplication, const char* pszCommandLine, UINT nShow) = 0;
};

// The system's shut-down dialog, shell32's ordinal 60: the system's version code (protocol.h,
// GetOsVersionCode) and the dialog's two call forms. A test must never open the real dialog.
class IShutdownDialog {
public:
    virtual ~IShutdownDialog() = default;
    virtual int VersionCode() = 0;
    virtual void CallOneArg(FARPROC pfnDialog, HWND hOwner) = 0;
    virtual void CallTwoArgs(FARPROC pfnDialog, HWND hOwner, DWORD dwArg) = 0;
};

// The real input and clock: stateless, shared by every user. The real device library is
// KeyStripDll (keystrip_dll.h).
IInput& RealInput();
IClock& RealClock();

}  // namespace seams
