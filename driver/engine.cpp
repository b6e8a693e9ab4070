#include "engine.h"

// Placeholder bodies: the engine room replaces them.
COrvexDriver* g_pDriver = nullptr;
std::atomic<int> g_bServiceStop{0};

COrvexDriver::COrvexDriver() : m_pMonitorThread(nullptr) {}
COrvexDriver::~COrvexDriver() = default;
void COrvexDriver::OnLanguageChanged() {}
void COrvexDriver::ShowVersion() {}
void COrvexDriver::RunTouchPen() {}

COrvexDriver_IO::COrvexDriver_IO() = default;
COrvexDriver_IO::~COrvexDriver_IO() = default;
int COrvexDriver_IO::GetDriverKind() { return kDriverKindIO; }
int COrvexDriver_IO::Start() { return 1; }
void COrvexDriver_IO::RunCommand(int) {}
void COrvexDriver_IO::ShowVersion() {}
void COrvexDriver_IO::RunTouchPen() {}

int LoadTouchEngine(int) { return 1; }
void SelectDriverType(int, bool) {}
void SetDeviceState(int) {}
bool IsTouchEngineBound() { return false; }
