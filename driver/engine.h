// The touch-engine binding (Orvex.dll) and the driver object.
#pragma once
#include "afxwin.h"

#include "softkey_service.h"

constexpr int kDriverKindIO = 4446;        // the kind COrvexDriver_IO reports
constexpr int kDeviceStateActive = 159;    // SetDeviceState: a connected, active board
constexpr int kDeviceStateNone = 0;        // SetDeviceState: no board
constexpr int kDriverTypeSelected = 20502; // the stored driver type after a start

// The driver object: the hub of the device side. Abstract; one concrete kind below.
class COrvexDriver : public CObject {
public:
    COrvexDriver();
    ~COrvexDriver() override;

    virtual int GetDriverKind() = 0;
    virtual int Start() = 0;
    virtual void RunCommand(int id) = 0;
    virtual void OnLanguageChanged();
    virtual void ShowVersion();
    virtual void RunTouchPen();

    // The soft-key service: started by Start, stopped by the destructor; it lives and dies
    // with the driver object.
    CSoftKeyService m_softKeys;
};

class COrvexDriver_IO : public COrvexDriver {
public:
    COrvexDriver_IO();
    ~COrvexDriver_IO() override;  // stops the soft-key service

    int GetDriverKind() override;
    int Start() override;  // reloads the calibration tools, starts the monitor; returns 1
    void RunCommand(int id) override;  // 20301..20306: the maintenance tool's switches
    void ShowVersion() override;
    void RunTouchPen() override;
};

// The one driver object, or null. Written only by the UI thread, and only while no soft-key
// thread runs: the old object's destructor stops its threads before the pointer changes, and a
// new object starts its threads after.
extern COrvexDriver* g_pDriver;

// Binds Orvex.dll from the program folder; creates and starts the driver object when all 28
// entry points resolve. Returns 1 in every case. UI thread, once at start-up.
int LoadTouchEngine(int driverType);
// Creates the driver object (from the menu: only while the stored type is not 20502) and
// stores driver type 20502 in memory and in the language file. UI thread.
void SelectDriverType(int commandId, bool fromMenu);
// The engine's SetDeviceState, skipped while the engine is not bound. Any thread.
void SetDeviceState(int state);
bool IsTouchEngineBound();
