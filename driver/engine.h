// The touch-engine binding (Orvex.dll) and the driver object.
#pragma once
#include "afxwin.h"
#include <atomic>

constexpr int kDriverKindIO = 4446;        // the kind COrvexDriver_IO reports
constexpr int kDeviceStateActive = 159;    // SetDeviceState: a connected, active board
constexpr int kDeviceStateNone = 0;        // SetDeviceState: no board
constexpr int kDriverTypeSelected = 20502; // the stored driver type after a start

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

    CWinThread* m_pMonitorThread;  // the soft-key monitor; waited on, then deleted, by the destructor
};

class COrvexDriver_IO : public COrvexDriver {
public:
    COrvexDriver_IO();
    ~COrvexDriver_IO() override;

    int GetDriverKind() override;
    int Start() override;
    void RunCommand(int id) override;
    void ShowVersion() override;
    void RunTouchPen() override;
};

extern COrvexDriver* g_pDriver;           // the one driver object, or null (UI thread creates and deletes)
extern std::atomic<int> g_bServiceStop;   // stop flag of the soft-key threads

// Binds Orvex.dll; creates and starts the driver object when all entry points resolve. Returns 1.
int LoadTouchEngine(int driverType);
void SelectDriverType(int commandId, bool fromMenu);
// The engine's SetDeviceState, skipped while the engine is not bound. Any thread.
void SetDeviceState(int state);
bool IsTouchEngineBound();
