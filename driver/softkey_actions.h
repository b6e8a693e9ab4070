// The soft-key action table and its player.
#pragma once
#include <windows.h>

#include "seams.h"
#include "softkey_host.h"

constexpr int kSoftKeyActionCount = 41;  // action indices 0 to 40; higher ones have no row

// Rows with a meaning of their own.
constexpr int kRowCalibration = 14;        // key 15 of group 1: the 16-point calibration, never played
constexpr int kRowCalibrationGroup2 = 30;  // key 15 of group 2: the same
constexpr int kRowLongHome = 32;           // long press of Page Up (rows 2, 18)
constexpr int kRowLongEnd = 33;            // long press of Page Down (rows 3, 19)
constexpr int kRowLongDoubleClick = 34;    // long press of the key-147 shortcut (rows 4, 20)
constexpr int kRowLongBoardApp = 35;       // long press of Ctrl+N (rows 0, 16): starts the whiteboard application
constexpr int kRowLongShutdown = 36;       // long press of Alt+F4 (rows 15, 31): asks for the shut-down dialog
constexpr bool IsCalibrationRow(int row) { return row == kRowCalibration || row == kRowCalibrationGroup2; }

struct SoftKeyAction {
    INPUT inputs[6];  // only the first count are sent
    int count;
    int index;
};

extern SoftKeyAction g_softKeyActions[kSoftKeyActionCount];

// Works on g_softKeyActions. PlayAction and MapLongPress run on the key reader thread.
class CSoftKeyActions {
public:
    CSoftKeyActions();  // builds the table; plays through SendInput
    explicit CSoftKeyActions(seams::IInput& input);  // builds the table; plays through input
    void BuildActionTable();
    void PlayAction(int index);
    // The long-press remapping; a program start or the shut-down request goes through host.
    int MapLongPress(int index, ISoftKeyHost& host);

private:
    seams::IInput* m_pInput;  // not owned
};

// Both are constructed before any other static object of the program, theApp included, so the
// table is built before a soft key can be read.
extern CSoftKeyActions g_softKeyPlayer;
extern CSoftKeyActions g_softKeyHelper;
