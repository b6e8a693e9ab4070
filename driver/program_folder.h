// The program folder and the libraries loaded from it.
//
// The driver runs with administrator rights, so no library or program is looked up by its
// bare name (that search reaches the current directory and PATH, where anyone may plant an
// Orvex.dll, KeyStrip.dll or PanelTool.exe): each is loaded or started from the program
// folder by full path.
#pragma once
#include "afxwin.h"

#include <memory>
#include <string>

// The folder of the running executable, without a trailing backslash: the one place the
// program folder is worked out (the language file, the pictures, Quorin.ini, Orvex.dll,
// KeyStrip.dll and the tools all come from it). Paths of any length.
CString GetProgramFolder();
// The folder of a loaded module (null: the executable), without a trailing backslash.
CString GetModuleFolder(HMODULE hModule);
// Full path of a file beside the executable.
CString GetProgramFilePath(LPCWSTR pszFileName);

// Owns a loaded library: FreeLibrary when it goes.
struct FreeLibraryDeleter {
    using pointer = HMODULE;
    void operator()(HMODULE h) const { FreeLibrary(h); }
};
using UniqueModule = std::unique_ptr<HMODULE, FreeLibraryDeleter>;

// Loads a library by full path; its own imports come from its folder and the system folder
// only, never from the current folder or PATH. Null when it cannot be loaded. The one load rule
// of the libraries that ship beside the program (Orvex.dll, KeyStrip.dll).
HMODULE LoadLibraryBeside(const std::wstring& path);
// Loads a library that ships beside the executable, by that rule. Null when it cannot be loaded.
HMODULE LoadProgramLibrary(LPCWSTR pszFileName);
