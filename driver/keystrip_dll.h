// The real KeyStrip.dll: the device library the soft-key service reads, bound by full path from
// the program folder (program_folder.h), never from PATH or the system folder.
#pragma once
#include <windows.h>

#include <string>

#include "program_folder.h"
#include "seams.h"

namespace seams {

// The real library, loaded from a folder (no trailing backslash) by the rule of LoadLibraryBeside.
class KeyStripDll : public IKeyStrip {
public:
    explicit KeyStripDll(std::wstring folder);
    ~KeyStripDll() override;
    bool Load() override;
    void Unload() override;
    void Pin() override;
    int Open() override;
    int Read(int* group, unsigned char* key) override;
    void Close() override;

private:
    typedef int(WINAPI* OpenFn)();
    typedef int(WINAPI* ReadFn)(int*, unsigned char*);
    typedef int(WINAPI* CloseFn)();
    std::wstring m_strFolder;
    UniqueModule m_module;
    OpenFn m_pfnOpen = nullptr;
    ReadFn m_pfnRead = nullptr;
    CloseFn m_pfnClose = nullptr;
};

}  // namespace seams
