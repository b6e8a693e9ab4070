// Where the tests find the two builds of HantRes.dll, and an owning module handle.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

struct ModuleFree {
    using pointer = HMODULE;
    void operator()(HMODULE h) const { FreeLibrary(h); }
};
using UniqueModule = std::unique_ptr<HMODULE, ModuleFree>;

// The folder of the running test program, without a trailing backslash.
std::wstring TestExeDir();

// The shipped i686 file (the win32 build's installation folder); empty when this
// build was configured without one.
std::wstring ShippedDllPath();

// The x86_64 file of this build, which a test can load for real.
std::wstring TestBuildDllPath();

bool FileExists(const std::wstring& path);

// Maps the file for its resources only: no code of it runs.
UniqueModule LoadAsResourceFile(const std::wstring& path);
