#include "HantRes.h"

// The only instance; afx_dllmain's entry finds it through AfxGetApp() and runs
// InitInstance on process attach and ExitInstance on detach.
CHantResApp theHantResApp;

CHantResApp::CHantResApp() : CWinApp(nullptr) {}

CHantResApp::~CHantResApp() = default;

BOOL CHantResApp::InitInstance()
{
    // A host loads this module for its resources only: a refusal here would
    // cost the host its texts, so the load succeeds whatever the base says.
    CWinApp::InitInstance();
    return TRUE;
}
