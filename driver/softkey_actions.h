// The soft-key action table and its player.
#pragma once
#include <windows.h>

constexpr int kSoftKeyActionCount = 41;

struct SoftKeyAction {
    INPUT inputs[6];
    int count;
    int index;
};

extern SoftKeyAction g_softKeyActions[kSoftKeyActionCount];

class CSoftKeyActions {
public:
    CSoftKeyActions();
    void BuildActionTable();
    void PlayAction(int index);
    int MapLongPress(int index);
};
