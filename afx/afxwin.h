// Our MFC-like application and window classes.
#pragma once
#include <windows.h>

class CWinApp {
public:
    explicit CWinApp(LPCWSTR pszAppName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();

    LPCWSTR m_pszAppName;
    HINSTANCE m_hInstance;
};

// The one application object of this module, or nullptr before it is constructed.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
