// The soft-key service's calls that tests observe: input injection, the clock, the device
// library and the frame-state reports (program starts go through launcher.h). Each is a small interface whose default is the real
// call; a test installs its own with the matching Set* function and restores the default
// with nullptr. Install fakes only while no service thread runs.
#pragma once
#include <windows.h>
#include <ctime>
#include <memory>
#include <type_traits>

namespace seams {

class IInput {
public:
    virtual ~IInput() = default;
    virtual UINT Send(UINT count, INPUT* inputs, int size) = 0;  // SendInput
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual __time64_t Time64() = 0;             // _time64
    virtual void LocalTime(SYSTEMTIME* st) = 0;  // GetLocalTime
    virtual DWORD Wait(HANDLE h, DWORD ms) = 0;  // WaitForSingleObject
    virtual void Sleep(DWORD ms) = 0;
};

// KeyStrip.dll: Load binds the library and its three exports (false when any is missing),
// Unload releases it. Open, Read and Close are the exports themselves.
class IKeyStrip {
public:
    virtual ~IKeyStrip() = default;
    virtual bool Load() = 0;
    virtual void Unload() = 0;
    virtual int Open() = 0;
    virtual int Read(int* group, unsigned char* key) = 0;
    virtual void Close() = 0;
};

// What the soft-key monitor tells the rest of the system about the frame.
class IFrameReport {
public:
    virtual ~IFrameReport() = default;
    virtual void Broadcast(LPARAM state) = 0;    // "UWM_ZUNABOARD" (0, state) to all top-level windows
    virtual void SetTray(BOOL online) = 0;       // the notify window's SetTrayState
    virtual void SetDeviceState(int state) = 0;  // the engine's device state
};

IInput& Input();
IClock& Clock();
IKeyStrip& KeyStrip();
IFrameReport& FrameReport();

void SetInput(IInput* fake);
void SetClock(IClock* fake);
void SetKeyStrip(IKeyStrip* fake);
void SetFrameReport(IFrameReport* fake);

// The real library, loaded by full path from a folder (the program folder unless given).
class KeyStripDll : public IKeyStrip {
public:
    explicit KeyStripDll(const wchar_t* folder = nullptr);
    ~KeyStripDll() override;
    bool Load() override;
    void Unload() override;
    int Open() override;
    int Read(int* group, unsigned char* key) override;
    void Close() override;

private:
    typedef int(WINAPI* OpenFn)();
    typedef int(WINAPI* ReadFn)(int*, unsigned char*);
    typedef int(WINAPI* CloseFn)();
    struct FreeModule {
        void operator()(HMODULE h) const { FreeLibrary(h); }
    };
    wchar_t m_szFolder[MAX_PATH];
    std::unique_ptr<std::remove_pointer<HMODULE>::type, FreeModule> m_module;
    OpenFn m_pfnOpen = nullptr;
    ReadFn m_pfnRead = nullptr;
    CloseFn m_pfnClose = nullptr;
};

}  // namespace seams
