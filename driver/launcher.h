// Starting the maintenance tool and the whiteboard application, each by full path from the
// program folder (program_folder.h). The started program still gets the plain command line text.
#pragma once
#include "afxwin.h"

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
