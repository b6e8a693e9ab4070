/*
 * Keeps the current application object and drives its life. The constructor registers it, so it
 * must exist before AfxWinMain, which otherwise returns -1; AfxWinMain then sets its instance
 * handle, calls InitInstance and runs the message loop, and ExitInstance gives the exit code.
 * Without an object, the module handle and the message box caption come from the executable.
 */
#include "afxwin.h"

namespace {
CWinApp* g_pApp = nullptr;  // set by the (single) application object's constructor

std::wstring ExecutableBaseName() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut, and then the name is left empty.
    // C:\dir\tool.exe gives "tool".
    std::wstring s(path, n < MAX_PATH ? n : 0);
    size_t slash = s.find_last_of(L"\\/");
    if (slash != std::wstring::npos) s.erase(0, slash + 1);
    size_t dot = s.rfind(L'.');
    if (dot != std::wstring::npos) s.erase(dot);
    return s;
}
}  // namespace

CWinApp::CWinApp(LPCWSTR pszAppName, IAfxMessageBox* pMessageBox)
    : m_pszAppName(pszAppName), m_hInstance(nullptr), m_pMessageBox(pMessageBox) {
    g_pApp = this;
}

CWinApp::~CWinApp() {
    // An older object that is destroyed late must not clear a newer one's registration.
    if (g_pApp == this)
        g_pApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
    MSG msg;
    BOOL r;
    // 0 is WM_QUIT and -1 an error; a plain truth test would go on looping after an error.
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) != 0 && r != -1) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ExitInstance();
}

void CWinApp::SetAppName(LPCWSTR psz) {
    m_strAppNameBuf = psz ? psz : L"";
    // Points into the buffer, so the pointer lasts only until the next SetAppName or the object's
    // end.
    m_pszAppName = m_strAppNameBuf.c_str();
}

CWinApp* AfxGetApp() { return g_pApp; }

HINSTANCE AfxGetInstanceHandle() {
    if (g_pApp && g_pApp->m_hInstance)
        return g_pApp->m_hInstance;
    return GetModuleHandleW(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

HINSTANCE AfxFindResourceHandle(LPCWSTR, LPCWSTR) { return AfxGetResourceHandle(); }

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app)
        return -1;
    app->m_hInstance = hInstance;
    if (!app->m_pszAppName)
        app->SetAppName(ExecutableBaseName().c_str());
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT) {
    std::wstring caption = (g_pApp && g_pApp->m_pszAppName) ? g_pApp->m_pszAppName : ExecutableBaseName();
    if (g_pApp && g_pApp->m_pMessageBox)
        return g_pApp->m_pMessageBox->Show(nullptr, lpszText, caption.c_str(), nType);
    return MessageBoxW(nullptr, lpszText, caption.c_str(), nType);
}
