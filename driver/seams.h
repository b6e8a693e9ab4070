// The soft-key service's calls that tests observe: input injection, the clock and the device
// library (program starts go through launcher.h, the frame reports through softkey_host.h).
// Each is a small interface; the service and the action player receive theirs through their
// constructors, so a test builds them from fakes and nothing process-wide is swapped. Knows
// nothing of the rest of the driver.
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

// The real input and clock: stateless, shared by every user. The real device library is
// KeyStripDll (keystrip_dll.h).
IInput& RealInput();
IClock& RealClock();

}  // namespace seams
