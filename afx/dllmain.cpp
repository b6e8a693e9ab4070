// Entry of a module built on the layer: the application object's start and end
// follow the module's attach and detach.
#include "afxwin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID) {
    CWinApp* app = AfxGetApp();
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(hInstance);
        if (app) {
            app->m_hInstance = hInstance;
            return app->InitInstance();
        }
        return TRUE;
    case DLL_PROCESS_DETACH:
        if (app)
            app->ExitInstance();
        return TRUE;
    default:
        return TRUE;
    }
}
