#include "launcher.h"

// Placeholder bodies: the engine room replaces them.
void RunPanelTool(const char*) {}
void StartBoardApp() {}
