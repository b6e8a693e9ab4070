// Starting the maintenance tool and the whiteboard application; files of the program folder.
//
// The driver runs with administrator rights, so no library or program is looked up by its
// bare name (that search reaches the current directory and PATH, where anyone may plant an
// Orvex.dll, KeyStrip.dll or PanelTool.exe): each is loaded or started from the program
// folder by full path. The started program still gets the plain command line text.
#pragma once
#include "afxwin.h"

// The folder of the running executable, without a trailing backslash: the one place the
// program folder is worked out (the language file, the pictures, Quorin.ini, Orvex.dll,
// KeyStrip.dll and the tools all come from it). Paths of any length.
CString GetProgramFolder();
// The folder of a loaded module (null: the executable), without a trailing backslash.
CString GetModuleFolder(HMODULE hModule);
// Full path of a file beside the executable.
CString GetProgramFilePath(LPCWSTR pszFileName);
// Loads a library that ships beside the executable, by full path; its own imports are looked
// for in its folder and the system folder only. Null when it cannot be loaded.
HMODULE LoadProgramLibrary(LPCWSTR pszFileName);

// Starts "PanelTool.exe <switch> -<letter>" (the letter names the language: 'a' for the first),
// shown normally, without waiting; failures are ignored. Any thread.
void RunPanelTool(const char* toolSwitch, char languageLetter);
// Starts "BoardApp.exe", shown normally, without waiting; failures are ignored.
void StartBoardApp();

// The program start, the one call of the launcher that tests observe instead of making.
class IProgramLauncher {
public:
    virtual ~IProgramLauncher() = default;
    // pszApplication: full path of the program; pszCommandLine: the command line it is given
    // (as WinExec would pass it); nShow: its show command. The result is not used.
    virtual void Start(LPCWSTR pszApplication, const char* pszCommandLine, UINT nShow) = 0;
};
// Installs a fake launcher; nullptr restores the real one.
void SetProgramLauncher(IProgramLauncher* fake);
