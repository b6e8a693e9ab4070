// Default (real) implementations of the seams.
#include "seams.h"

namespace seams {
namespace {

class SendInputSink : public IInput {
public:
    UINT Send(UINT count, INPUT* inputs, int size) override { return SendInput(count, inputs, size); }
};

constexpr ULONGLONG kEpoch1970 = 116444736000000000ULL;  // 1970-01-01 in FILETIME units

class SystemClock : public IClock {
public:
    __time64_t Time64() override {
        FILETIME ft;
        GetSystemTimeAsFileTime(&ft);
        const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        return static_cast<__time64_t>((ticks - kEpoch1970) / 10000000ULL);  // 100 ns units
    }
    void SystemTime(SYSTEMTIME* st) override { GetSystemTime(st); }
    DWORD Wait(HANDLE h, DWORD ms) override { return WaitForSingleObject(h, ms); }
    void Sleep(DWORD ms) override { ::Sleep(ms); }
};

}  // namespace

IInput& RealInput() {
    static SendInputSink input;
    return input;
}

IClock& RealClock() {
    static SystemClock clock;
    return clock;
}

HMODULE LoadLibraryBeside(const std::wstring& path) {
    // The program runs elevated, and the current folder and PATH are not ours.
    HMODULE module =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

KeyStripDll::KeyStripDll(std::wstring folder) : m_strFolder(std::move(folder)) {}

KeyStripDll::~KeyStripDll() { Unload(); }

bool KeyStripDll::Load() {
    Unload();
    if (m_strFolder.empty()) return false;
    decltype(m_module) module(LoadLibraryBeside(m_strFolder + L"\\KeyStrip.dll"));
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

void KeyStripDll::Pin() {
    HMODULE pinned = nullptr;
    if (m_module)
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                           reinterpret_cast<LPCWSTR>(m_module.get()), &pinned);
}

int KeyStripDll::Open() { return m_pfnOpen ? m_pfnOpen() : 0; }
int KeyStripDll::Read(int* group, unsigned char* key) { return m_pfnRead ? m_pfnRead(group, key) : 0; }
void KeyStripDll::Close() {
    if (m_pfnClose) m_pfnClose();
}

}  // namespace seams
