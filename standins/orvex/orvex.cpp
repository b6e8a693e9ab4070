// Orvex.dll stand-in: the touch engine's 28 entry points. SetDeviceState records each value in
// Orvex.log beside the library; every other entry point records that it was called (the driver
// only looks them up) and returns 0. Which names are exported is decided by the .def file, so
// incomplete variants are built from this same source.
#include "standin_log.h"

namespace {
HMODULE g_module = nullptr;
void Record(const std::wstring& line) { standin::Log(g_module, line); }
}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
        Record(L"load " + standin::ModulePath(instance));
    }
    return TRUE;
}

extern "C" {

int WINAPI SetDeviceState(int state) {
    Record(L"SetDeviceState " + std::to_wstring(state));
    return 1;
}

#define ORVEX_LOOKUP_ONLY(name) \
    int WINAPI name(void) { Record(L"call " #name); return 0; }

// group 1
ORVEX_LOOKUP_ONLY(StartAdjust)
ORVEX_LOOKUP_ONLY(StopAdjust)
ORVEX_LOOKUP_ONLY(SetAdjustCurrentIndex)
ORVEX_LOOKUP_ONLY(GetAdjustCurrentIndex)
ORVEX_LOOKUP_ONLY(IsAdjusting)
ORVEX_LOOKUP_ONLY(SetAdjustType)
ORVEX_LOOKUP_ONLY(GetAdjustType)
ORVEX_LOOKUP_ONLY(GetDeviceState)
ORVEX_LOOKUP_ONLY(GetButtonTarget)
// group 2
ORVEX_LOOKUP_ONLY(StartButtonAdjust)
ORVEX_LOOKUP_ONLY(StopButtonAdjust)
ORVEX_LOOKUP_ONLY(SetButtonAdjustCurrentIndex)
ORVEX_LOOKUP_ONLY(GetButtonAdjustCurrentIndex)
ORVEX_LOOKUP_ONLY(IsButtonAdjusting)
ORVEX_LOOKUP_ONLY(SetButtonAdjustType)
ORVEX_LOOKUP_ONLY(GetButtonAdjustType)
// group 3
ORVEX_LOOKUP_ONLY(SetGestureBrush)
ORVEX_LOOKUP_ONLY(GetGestureBrush)
ORVEX_LOOKUP_ONLY(SetGestureErase)
ORVEX_LOOKUP_ONLY(GetGestureErase)
ORVEX_LOOKUP_ONLY(SetGesturePen)
ORVEX_LOOKUP_ONLY(GetGesturePen)
ORVEX_LOOKUP_ONLY(IsGestureAdjusting)
ORVEX_LOOKUP_ONLY(StopGestureAdjust)
ORVEX_LOOKUP_ONLY(IsUsingGesture)
// group 4
ORVEX_LOOKUP_ONLY(SetAdjustResult)
ORVEX_LOOKUP_ONLY(IsAdjuststate)

}  // extern "C"
