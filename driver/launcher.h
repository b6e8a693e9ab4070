// Starting the maintenance tool and the whiteboard application, each by full path from the
// program folder (program_folder.h), through the program start it is given (seams.h). The started
// program still gets the plain command line text.
#pragma once
#include "afxwin.h"
#include "seams.h"

// Starts "PanelTool.exe <switch> -<letter>" (the letter names the language: 'a' for the first),
// shown normally, without waiting; failures are ignored. Any thread.
void RunPanelTool(seams::IProgramLauncher& launcher, const char* toolSwitch, char languageLetter);
// Starts "BoardApp.exe", shown normally, without waiting; failures are ignored. Any thread.
void StartBoardApp(seams::IProgramLauncher& launcher);

// The real program start: CreateProcessW with the semantics of WinExec. Stateless, shared.
seams::IProgramLauncher& RealProgramLauncher();
