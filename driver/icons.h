// The program's own icons (res/resource.h), taken from its resources.
#pragma once
#include <windows.h>

// One of the program's icons, a shared icon that is never destroyed; null when it does not load.
HICON LoadDriverIcon(UINT id);
