// Starting the maintenance tool and the whiteboard application.
#pragma once

// Starts "PanelTool.exe <switch> -<language letter>".
void RunPanelTool(const char* toolSwitch);
// Starts "BoardApp.exe".
void StartBoardApp();
