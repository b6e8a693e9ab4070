#include "afxwin.h"

namespace {
CWinApp* g_pApp = nullptr;  // set by the (single) application object's constructor
}

CWinApp::CWinApp(LPCWSTR pszAppName) : m_pszAppName(pszAppName), m_hInstance(nullptr) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxGetApp() { return g_pApp; }

HINSTANCE AfxGetInstanceHandle() {
    if (g_pApp && g_pApp->m_hInstance)
        return g_pApp->m_hInstance;
    return GetModuleHandleW(nullptr);
}
