#include "engine.h"

#include <iterator>

#include "launcher.h"
#include "program_folder.h"

COrvexDriver* g_pDriver = nullptr;

namespace {
using SetDeviceStateFn = int(WINAPI*)(int);
// Set once, when all 28 entry points have resolved; read by the UI and monitor threads.
std::atomic<SetDeviceStateFn> g_pfnSetDeviceState{nullptr};

// Orvex.dll's entry points, looked up group by group in this order. All must resolve; of
// them only SetDeviceState is ever called.
const char* const kEngineGroup1[] = {"StartAdjust", "StopAdjust", "SetAdjustCurrentIndex", "GetAdjustCurrentIndex",
                                     "IsAdjusting", "SetAdjustType", "GetAdjustType", "SetDeviceState",
                                     "GetDeviceState", "GetButtonTarget"};
const char* const kEngineGroup2[] = {"StartButtonAdjust", "StopButtonAdjust", "SetButtonAdjustCurrentIndex",
                                     "GetButtonAdjustCurrentIndex", "IsButtonAdjusting", "SetButtonAdjustType",
                                     "GetButtonAdjustType"};
const char* const kEngineGroup3[] = {"SetGestureBrush", "GetGestureBrush", "SetGestureErase", "GetGestureErase",
                                     "SetGesturePen", "GetGesturePen", "IsGestureAdjusting", "StopGestureAdjust",
                                     "IsUsingGesture"};
const char* const kEngineGroup4[] = {"SetAdjustResult", "IsAdjuststate"};

struct EngineGroup {
    const char* const* names;
    size_t count;
};
const EngineGroup kEngineGroups[] = {
    {kEngineGroup1, std::size(kEngineGroup1)},
    {kEngineGroup2, std::size(kEngineGroup2)},
    {kEngineGroup3, std::size(kEngineGroup3)},
    {kEngineGroup4, std::size(kEngineGroup4)},
};

// The maintenance tool's switch for each RunCommand id.
const struct {
    int id;
    const char* toolSwitch;
} kToolCommands[] = {
    {ID_TRAY_CALIBRATION_FIRST + 0, "-4cal"}, {ID_TRAY_CALIBRATION_FIRST + 1, "-16cal"},
    {ID_TRAY_CALIBRATION_FIRST + 2, "-key"},  {ID_TRAY_CALIBRATION_FIRST + 3, "-ir"},
    {ID_TRAY_CALIBRATION_FIRST + 4, "-adj"},  {ID_TRAY_CALIBRATION_FIRST + 5, "-update"},
};
}  // namespace

int LoadTouchEngine(IDriverHost& host, seams::IProgramLauncher& launcher, int driverType) {
    UniqueModule engine(LoadProgramLibrary(L"Orvex.dll"));
    if (!engine) return 1;
    FARPROC pfnSetDeviceState = nullptr;
    for (const EngineGroup& group : kEngineGroups) {
        bool complete = true;
        for (size_t i = 0; i < group.count; ++i) {
            FARPROC pfn = GetProcAddress(engine.get(), group.names[i]);
            if (!pfn)
                complete = false;
            else if (lstrcmpA(group.names[i], "SetDeviceState") == 0)
                pfnSetDeviceState = pfn;
        }
        if (!complete) return 1;  // an incomplete engine is not bound at all
    }
    g_pfnSetDeviceState = reinterpret_cast<SetDeviceStateFn>(pfnSetDeviceState);
    engine.release();  // bound for the rest of the process: the library is never unloaded
    SelectDriverType(host, launcher, driverType, false);
    return 1;
}

bool IsTouchEngineBound() { return g_pfnSetDeviceState.load() != nullptr; }

void SetDeviceState(int state) {
    if (SetDeviceStateFn pfn = g_pfnSetDeviceState.load()) pfn(state);
}

COrvexDriver* BoundDriverIO() {
    return g_pDriver && g_pDriver->GetDriverKind() == kDriverKindIO ? g_pDriver : nullptr;
}

void ReleaseDriver() {
    delete g_pDriver;  // signals the service event and waits for the soft-key threads
    g_pDriver = nullptr;
}

void BindDriver(COrvexDriver* pDriver) {
    ReleaseDriver();
    g_pDriver = pDriver;
}

void SelectDriverType(IDriverHost& host, seams::IProgramLauncher& launcher, int /*commandId*/, bool fromMenu) {
    if (host.GetDriverSelectType() == kDriverTypeSelected && fromMenu) return;
    host.SetDriverSelectType(kDriverTypeSelected);
    // The old object goes before the new one is made: its destructor stops its soft-key threads.
    ReleaseDriver();
    COrvexDriver* pDriver = new COrvexDriver_IO(host, nullptr, seams::RealClock(), launcher);
    BindDriver(pDriver);
    pDriver->Start();
    host.SaveDriverSelectType();
}

COrvexDriver::COrvexDriver(IDriverHost& host, seams::IKeyStrip* library, seams::IClock& clock,
                           seams::IProgramLauncher& launcher)
    : m_host(host),
      m_launcher(launcher),
      m_softKeyHost(*this, host),
      m_keyStrip(GetProgramFolder().GetString()),
      m_softKeys(m_softKeyHost, library ? *library : m_keyStrip, clock, seams::RealInput()) {}

// Key reader thread: the object is whole while its service runs (the concrete destructor stops
// the service first).
void COrvexDriver::SoftKeyHost::RunCalibration() { m_driver.RunCommand(kCommandCalibration16); }
COrvexDriver::~COrvexDriver() = default;
void COrvexDriver::OnLanguageChanged() {}
void COrvexDriver::ShowVersion() {}
void COrvexDriver::RunTouchPen() {}

COrvexDriver_IO::COrvexDriver_IO(IDriverHost& host, seams::IKeyStrip* library, seams::IClock& clock,
                                 seams::IProgramLauncher& launcher)
    : COrvexDriver(host, library, clock, launcher) {}

COrvexDriver_IO::~COrvexDriver_IO() { m_softKeys.Stop(); }

int COrvexDriver_IO::GetDriverKind() { return kDriverKindIO; }

int COrvexDriver_IO::Start() {
    m_host.ReloadAdjustTools(GetDriverKind());  // the calibration list depends on the kind
    m_softKeys.Start();
    return 1;
}

void COrvexDriver_IO::RunCommand(int id) {
    for (const auto& command : kToolCommands) {
        if (command.id == id) {
            RunPanelTool(m_launcher, command.toolSwitch, m_host.GetToolLanguageLetter());
            return;
        }
    }
}

void COrvexDriver_IO::ShowVersion() { RunPanelTool(m_launcher, "-ver", m_host.GetToolLanguageLetter()); }
void COrvexDriver_IO::RunTouchPen() { RunPanelTool(m_launcher, "-ir", m_host.GetToolLanguageLetter()); }
