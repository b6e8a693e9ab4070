// Default (real) implementations of the seams.
#include "seams.h"

#include <cwchar>

#include "app.h"
#include "engine.h"
#include "protocol.h"
#include "softkey_actions.h"

namespace seams {
namespace {

class RealInput : public IInput {
public:
    UINT Send(UINT count, INPUT* inputs, int size) override { return SendInput(count, inputs, size); }
};

class RealClock : public IClock {
public:
    __time64_t Time64() override { return _time64(nullptr); }
    void LocalTime(SYSTEMTIME* st) override { GetLocalTime(st); }
    DWORD Wait(HANDLE h, DWORD ms) override { return WaitForSingleObject(h, ms); }
    void Sleep(DWORD ms) override { ::Sleep(ms); }
};

class RealFrameReport : public IFrameReport {
public:
    void Broadcast(LPARAM state) override {
        PostMessageW(HWND_BROADCAST, g_uZunaBoardMessage, 0, state);
    }
    void SetTray(BOOL online) override {
        HICON icon = LoadIconW(AfxGetResourceHandle(),
                               MAKEINTRESOURCEW(online ? IDI_TRAY_ONLINE : IDI_TRAY_OFFLINE));
        theApp.m_dlgNotify.SetTrayState(icon, online);
    }
    void SetDeviceState(int state) override { ::SetDeviceState(state); }
};

RealInput g_realInput;
RealFrameReport g_realFrameReport;
RealClock g_realClock;

IInput* g_pInput = nullptr;
IClock* g_pClock = nullptr;
IKeyStrip* g_pKeyStrip = nullptr;
IFrameReport* g_pFrameReport = nullptr;

// Built on first use, from the monitor thread; the program folder is known by then.
IKeyStrip& RealKeyStrip() {
    static KeyStripDll dll;
    return dll;
}

}  // namespace

IInput& Input() { return g_pInput ? *g_pInput : g_realInput; }
IClock& Clock() { return g_pClock ? *g_pClock : g_realClock; }
IKeyStrip& KeyStrip() { return g_pKeyStrip ? *g_pKeyStrip : RealKeyStrip(); }
IFrameReport& FrameReport() { return g_pFrameReport ? *g_pFrameReport : g_realFrameReport; }

void SetInput(IInput* fake) { g_pInput = fake; }
void SetClock(IClock* fake) { g_pClock = fake; }
void SetKeyStrip(IKeyStrip* fake) { g_pKeyStrip = fake; }
void SetFrameReport(IFrameReport* fake) { g_pFrameReport = fake; }

KeyStripDll::KeyStripDll(const wchar_t* folder) {
    if (!folder || !*folder)
        folder = CSoftKeyActions::ProgramFolder();
    wcsncpy(m_szFolder, folder, MAX_PATH - 1);
    m_szFolder[MAX_PATH - 1] = L'\0';
}

KeyStripDll::~KeyStripDll() { Unload(); }

bool KeyStripDll::Load() {
    Unload();
    // By full path from the program folder only: the search order is never used for a
    // library loaded into an elevated program.
    wchar_t path[MAX_PATH];
    if (!m_szFolder[0] || swprintf(path, MAX_PATH, L"%ls\\KeyStrip.dll", m_szFolder) < 0)
        return false;
    decltype(m_module) module(LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module) return false;
    auto open = reinterpret_cast<OpenFn>(GetProcAddress(module.get(), "KeyStripOpen"));
    auto read = reinterpret_cast<ReadFn>(GetProcAddress(module.get(), "ReadKeyStripInfo"));
    auto close = reinterpret_cast<CloseFn>(GetProcAddress(module.get(), "KeyStripClose"));
    if (!open || !read || !close) return false;
    m_pfnOpen = open;
    m_pfnRead = read;
    m_pfnClose = close;
    m_module = std::move(module);
    return true;
}

void KeyStripDll::Unload() {
    m_pfnOpen = nullptr;
    m_pfnRead = nullptr;
    m_pfnClose = nullptr;
    m_module.reset();
}

int KeyStripDll::Open() { return m_pfnOpen ? m_pfnOpen() : 0; }
int KeyStripDll::Read(int* group, unsigned char* key) { return m_pfnRead ? m_pfnRead(group, key) : 0; }
void KeyStripDll::Close() {
    if (m_pfnClose) m_pfnClose();
}

}  // namespace seams
