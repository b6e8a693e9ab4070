// The touch-engine binding (Orvex.dll) and the driver object.
#pragma once
#include "afxwin.h"

#include "keystrip_dll.h"
#include "launcher.h"
#include "res/resource.h"
#include "seams.h"
#include "softkey_service.h"

constexpr int kDriverKindIO = 4446;        // the kind COrvexDriver_IO reports
constexpr int kDriverTypeSelected = 20502; // the stored driver type after a start
// RunCommand codes: the calibration tools' identifiers (the soft keys ask for the 16-point one),
// and the two that mirror a peer's board state, which COrvexDriver_IO ignores.
constexpr int kCommandCalibration4 = ID_TRAY_CALIBRATION_FIRST;       // 20301
constexpr int kCommandCalibration16 = ID_TRAY_CALIBRATION_FIRST + 1;  // 20302
constexpr int kCommandBoardActive = ID_TRAY_POINTMODE_FIRST - 1;      // 20600
constexpr int kCommandBoardIdle = ID_TRAY_POINTMODE_FIRST;            // 20601
// The device states (kDeviceStateActive, kDeviceStateNone) come with the host interfaces.

// What the driver object asks of the program above it: the soft-key service's reports and
// requests (but the calibration, which the driver object runs itself), and the stored driver
// type, the calibration list and the maintenance tool's language. The application object
// implements it; the engine includes nothing above itself.
class IDriverHost {
public:
    virtual ~IDriverHost() = default;
    // As ISoftKeyHost; called on the soft-key threads.
    virtual void BroadcastFrameState(LPARAM state) = 0;
    virtual void ShowFrameOnTray(BOOL bOnline) = 0;
    virtual void SetEngineDeviceState(int state) = 0;
    virtual void StartWhiteboardApp() = 0;
    virtual void AskShutdownDialog() = 0;

    // The stored driver type (a command identifier). UI thread.
    virtual int GetDriverSelectType() const = 0;
    // Changes it in memory only. UI thread.
    virtual void SetDriverSelectType(int type) = 0;
    // Writes it as it stands in memory to the language file. UI thread.
    virtual void SaveDriverSelectType() = 0;
    // Refills the calibration tool list for a driver object of the given kind, which the list
    // depends on. UI thread.
    virtual void ReloadAdjustTools(int driverKind) = 0;
    // The maintenance tool's language letter: 'a' for language 0, 'b' for 1, ... Any thread.
    virtual char GetToolLanguageLetter() const = 0;
};

// The driver object: the hub of the device side. Abstract; one concrete kind below.
class COrvexDriver : public CObject {
public:
    // The soft-key service reads KeyStrip.dll from the program folder on the system's clock, and
    // the tools are started as processes; a test passes a library, a clock and a launcher of its
    // own.
    explicit COrvexDriver(IDriverHost& host, seams::IKeyStrip* library = nullptr,
                          seams::IClock& clock = seams::RealClock(),
                          seams::IProgramLauncher& launcher = RealProgramLauncher());
    ~COrvexDriver() override;

    virtual int GetDriverKind() = 0;
    virtual int Start() = 0;
    virtual void RunCommand(int id) = 0;
    virtual void OnLanguageChanged();
    virtual void ShowVersion();
    virtual void RunTouchPen();

    // Any thread: the soft-key threads end at their next poll (the Exit command).
    void RequestStop() { m_softKeys.RequestStop(); }

protected:
    IDriverHost& m_host;  // outlives the object: the application owns both
    seams::IProgramLauncher& m_launcher;  // starts the maintenance tool

private:
    // The soft-key service's host: the program's, but the calibration, which comes here.
    class SoftKeyHost : public ISoftKeyHost {
    public:
        SoftKeyHost(COrvexDriver& driver, IDriverHost& host) : m_driver(driver), m_host(host) {}
        void BroadcastFrameState(LPARAM state) override { m_host.BroadcastFrameState(state); }
        void ShowFrameOnTray(BOOL bOnline) override { m_host.ShowFrameOnTray(bOnline); }
        void SetEngineDeviceState(int state) override { m_host.SetEngineDeviceState(state); }
        void RunCalibration() override;
        void StartWhiteboardApp() override { m_host.StartWhiteboardApp(); }
        void AskShutdownDialog() override { m_host.AskShutdownDialog(); }

    private:
        COrvexDriver& m_driver;
        IDriverHost& m_host;
    };
    SoftKeyHost m_softKeyHost;
    seams::KeyStripDll m_keyStrip;  // KeyStrip.dll from the program folder

public:
    // The soft-key service: started by Start, stopped by the destructor; it lives and dies
    // with the driver object.
    CSoftKeyService m_softKeys;
};

class COrvexDriver_IO : public COrvexDriver {
public:
    explicit COrvexDriver_IO(IDriverHost& host, seams::IKeyStrip* library = nullptr,
                             seams::IClock& clock = seams::RealClock(),
                             seams::IProgramLauncher& launcher = RealProgramLauncher());
    ~COrvexDriver_IO() override;  // stops the soft-key service

    int GetDriverKind() override;
    int Start() override;  // reloads the calibration tools, starts the monitor; returns 1
    void RunCommand(int id) override;  // 20301..20306: the maintenance tool's switches
    void ShowVersion() override;
    void RunTouchPen() override;
};

// The one driver object, or null. Written only by the UI thread, and only while no soft-key
// thread runs: the old object's destructor stops its threads before the pointer changes, and a
// new object starts its threads after. Only engine.cpp touches it: the program reaches the
// object through BoundDriverIO, and binds and releases it through the functions below.
extern COrvexDriver* g_pDriver;

// The driver object when it is of the IO kind (the kind SelectDriverType makes), else null: the
// one way the menu, the language texts and the protocol reach the driver object. UI thread.
COrvexDriver* BoundDriverIO();
// Destroys the driver object, if any (its destructor stops its soft-key threads). UI thread.
void ReleaseDriver();
// Makes pDriver (owned from here; null: none) the driver object, the old one destroyed first.
// UI thread.
void BindDriver(COrvexDriver* pDriver);

// Binds Orvex.dll from the program folder; creates and starts the driver object for host when
// all 28 entry points resolve, its tools started through launcher. Returns 1 in every case. UI
// thread, once at start-up.
int LoadTouchEngine(IDriverHost& host, seams::IProgramLauncher& launcher, int driverType);
// Creates the driver object (from the menu: only while the stored type is not 20502), its tools
// started through launcher, and stores driver type 20502 through host, in memory and in the
// language file. UI thread.
void SelectDriverType(IDriverHost& host, seams::IProgramLauncher& launcher, int commandId, bool fromMenu);
// The engine's SetDeviceState, skipped while the engine is not bound. Any thread.
void SetDeviceState(int state);
bool IsTouchEngineBound();
