// The soft-key action table and its player.
#pragma once
#include <windows.h>

#include "softkey_host.h"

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
    CSoftKeyActions();  // builds the table
    void BuildActionTable();
    void PlayAction(int index);
    // The long-press remapping; a program start or the shut-down request goes through host.
    int MapLongPress(int index, ISoftKeyHost& host);
};

// Both are constructed before any other static object of the program, theApp included, so the
// table is built before a soft key can be read.
extern CSoftKeyActions g_softKeyPlayer;
extern CSoftKeyActions g_softKeyHelper;
