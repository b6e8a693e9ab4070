// The soft-key action table and its player.
#pragma once
#include <windows.h>

constexpr int kSoftKeyActionCount = 41;  // action indices 0 to 40; higher ones have no row

struct SoftKeyAction {
    INPUT inputs[6];  // only the first count are sent
    int count;
    int index;
};

extern SoftKeyAction g_softKeyActions[kSoftKeyActionCount];

// Works on g_softKeyActions. PlayAction and MapLongPress run on the key reader thread.
class CSoftKeyActions {
public:
    CSoftKeyActions();  // builds the table and records the program folder
    void BuildActionTable();
    void PlayAction(int index);
    int MapLongPress(int index);

    // The folder of the running executable, without trailing backslash.
    static LPCWSTR ProgramFolder();
};

// Both are constructed before any other static object of the program, theApp included.
extern CSoftKeyActions g_softKeyPlayer;  // the key reader's context
extern CSoftKeyActions g_softKeyHelper;  // the second instance of start-up
