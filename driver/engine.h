// The touch-engine binding (Orvex.dll) and the driver object.
#pragma once
#include "afxwin.h"

#include "softkey_service.h"

constexpr int kDriverKindIO = 4446;        // the kind COrvexDriver_IO reports
constexpr int kDriverTypeSelected = 20502; // the stored driver type after a start
// The device states (kDeviceStateActive, kDeviceStateNone) come with the host interfaces.

// What the driver object asks of the program above it: the soft-key service's calls, and the
// stored driver type, the calibration list and the maintenance tool's language. The application
// object implements it; the engine includes nothing above itself.
class IDriverHost : public ISoftKeyHost {
public:
    // The stored driver type (a command identifier). UI thread.
    virtual int GetDriverSelectType() const = 0;
    // Changes it in memory only. UI thread.
    virtual void SetDriverSelectType(int type) = 0;
    // Writes it as it stands in memory to the language file. UI thread.
    virtual void SaveDriverSelectType() = 0;
    // Refills the calibration tool list, which depends on the driver kind. UI thread.
    virtual void ReloadAdjustTools() = 0;
    // The maintenance tool's language letter: 'a' for language 0, 'b' for 1, ... Any thread.
    virtual char GetToolLanguageLetter() const = 0;
};

// The driver object: the hub of the device side. Abstract; one concrete kind below.
class COrvexDriver : public CObject {
public:
    explicit COrvexDriver(IDriverHost& host);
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

protected:
    IDriverHost& m_host;  // outlives the object: the application owns both
};

class COrvexDriver_IO : public COrvexDriver {
public:
    explicit COrvexDriver_IO(IDriverHost& host);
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

// Binds Orvex.dll from the program folder; creates and starts the driver object for host when
// all 28 entry points resolve. Returns 1 in every case. UI thread, once at start-up.
int LoadTouchEngine(IDriverHost& host, int driverType);
// Creates the driver object (from the menu: only while the stored type is not 20502) and
// stores driver type 20502 through host, in memory and in the language file. UI thread.
void SelectDriverType(IDriverHost& host, int commandId, bool fromMenu);
// The engine's SetDeviceState, skipped while the engine is not bound. Any thread.
void SetDeviceState(int state);
bool IsTouchEngineBound();
