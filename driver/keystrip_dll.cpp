/*
 * Binds three exports of KeyStrip.dll at run time and forwards calls to them. Load fills the
 * pointers and the module together or leaves them empty, so Open and Read answer 0 and Close does
 * nothing while no library is bound.
 */
#include "keystrip_dll.h"

namespace seams {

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
    // The pointers go first, so none is left aiming into a library that is gone.
    m_pfnOpen = nullptr;
    m_pfnRead = nullptr;
    m_pfnClose = nullptr;
    m_module.reset();
}

void KeyStripDll::Pin() {
    HMODULE pinned = nullptr;
    // A module handle is the library's base address, so it serves as the address to pin; the
    // library then stays until the process ends.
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
