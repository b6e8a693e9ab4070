// What the soft-key service tells and asks of the program above it. The application object
// implements it; the service's threads call it, so every operation may run on any thread.
#pragma once
#include <windows.h>

constexpr int kDeviceStateActive = 159;  // the engine's SetDeviceState: a connected, active board
constexpr int kDeviceStateNone = 0;      // the engine's SetDeviceState: no board

class ISoftKeyHost {
public:
    virtual ~ISoftKeyHost() = default;

    // The frame's state, from the monitor thread. A connected or lost report is the three calls
    // in this order: the broadcast, the tray picture (which sets the device state itself), and
    // the device state once more.
    virtual void BroadcastFrameState(LPARAM state) = 0;  // "UWM_ZUNABOARD" (0, state): 1 connected, 2 lost
    virtual void ShowFrameOnTray(BOOL bOnline) = 0;       // the notify window's SetTrayState
    virtual void SetEngineDeviceState(int state) = 0;     // the engine's SetDeviceState

    // What a soft key asks for, from the key reader thread.
    virtual void RunCalibration() = 0;        // the driver object's RunCommand(20302): 16-point calibration
    virtual void StartWhiteboardApp() = 0;    // BoardApp.exe
    virtual void AskShutdownDialog() = 0;     // WM_SHUTDOWNDIALOG to the notify window
};
