#include "afxwin.h"
#include <commctrl.h>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
// The window being created on this thread, taken over at its HCBT_CREATEWND.
thread_local CWnd* t_pWndInit = nullptr;
thread_local HHOOK t_hCbtHook = nullptr;

// Reads the position of a DLGTEMPLATE or DLGTEMPLATEEX (both put x, y at known offsets).
bool TemplateAtOrigin(const void* tmpl, DWORD size) {
    const BYTE* p = static_cast<const BYTE*>(tmpl);
    bool ex = size >= 4 && reinterpret_cast<const WORD*>(p)[0] == 1 && reinterpret_cast<const WORD*>(p)[1] == 0xFFFF;
    size_t off = ex ? 18 : 10;  // x follows style, exstyle (and help id, signature) and the item count
    if (size < off + 4)
        return false;
    short x = *reinterpret_cast<const short*>(p + off);
    short y = *reinterpret_cast<const short*>(p + off + 2);
    return x == 0 && y == 0;
}

bool TemplateHasStyle(const void* tmpl, DWORD size, DWORD style) {
    const BYTE* p = static_cast<const BYTE*>(tmpl);
    bool ex = size >= 4 && reinterpret_cast<const WORD*>(p)[0] == 1 && reinterpret_cast<const WORD*>(p)[1] == 0xFFFF;
    size_t off = ex ? 12 : 0;
    if (size < off + 4)
        return false;
    return (*reinterpret_cast<const DWORD*>(p + off) & style) == style;
}

// The number of controls the template holds.
int TemplateItemCount(const void* tmpl, DWORD size) {
    const BYTE* p = static_cast<const BYTE*>(tmpl);
    bool ex = size >= 4 && reinterpret_cast<const WORD*>(p)[0] == 1 && reinterpret_cast<const WORD*>(p)[1] == 0xFFFF;
    size_t off = ex ? 16 : 8;
    if (size < off + 2)
        return 0;
    return *reinterpret_cast<const WORD*>(p + off);
}
}  // namespace

LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_pWndInit) {
        CWnd* pWnd = t_pWndInit;
        t_pWndInit = nullptr;
        pWnd->SubclassCreating(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(t_hCbtHook, code, wParam, lParam);
}

INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    CDialog* pDlg = static_cast<CDialog*>(CWnd::FromHandlePermanent(hWnd));
    if (!pDlg)
        return TRUE;
    RECT before = {};
    GetWindowRect(hWnd, &before);
    BOOL r = pDlg->OnInitDialog();
    RECT after = {};
    GetWindowRect(hWnd, &after);
    // A template placed at the origin is centred, unless the dialog moved or sized itself.
    if (pDlg->m_bCentreAfterInit && pDlg->m_hWnd && EqualRect(&before, &after))
        pDlg->CenterWindow();
    return r;
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {
// The common control classes, registered before the first dialog is made. comctl32 is bound at
// run time, so a program pays for loading it only when it shows a dialog.
void InitCommonControlsOnce() {
    static bool s_done = [] {
        using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
            module = LoadLibraryW(L"comctl32.dll");
        auto init = module ? reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(module, "InitCommonControlsEx")))
                           : nullptr;
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        return init && init(&icc);  // the library stays loaded
    }();
    (void)s_done;
}
}  // namespace

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd), m_hResourceModule(nullptr), m_bModal(false),
      m_bEndModal(false), m_nModalResult(-1), m_bCentreAfterInit(false) {}

CDialog::~CDialog() = default;

HINSTANCE CDialog::ResourceModule() const {
    return m_hResourceModule ? m_hResourceModule : AfxGetResourceHandle();
}

INT_PTR CDialog::DoModal() {
    HINSTANCE hModule = ResourceModule();
    HRSRC hRes = FindResourceW(hModule, MAKEINTRESOURCEW(m_nIDTemplate), MAKEINTRESOURCEW(5) /* RT_DIALOG */);
    HGLOBAL hData = hRes ? LoadResource(hModule, hRes) : nullptr;
    const void* tmpl = hData ? LockResource(hData) : nullptr;
    if (!tmpl)
        return -1;
    DWORD size = SizeofResource(hModule, hRes);
    m_bCentreAfterInit = TemplateAtOrigin(tmpl, size) && !TemplateHasStyle(tmpl, size, WS_CHILD);

    if (TemplateItemCount(tmpl, size) > 0)  // only controls need the common control classes
        InitCommonControlsOnce();

    HWND hParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    m_bModal = true;
    m_bEndModal = false;
    m_nModalResult = -1;
    t_pWndInit = this;
    t_hCbtHook = SetWindowsHookExW(WH_CBT, &AfxCbtFilterHook, nullptr, GetCurrentThreadId());
    HWND hWnd = CreateDialogIndirectParamW(hModule, static_cast<LPCDLGTEMPLATEW>(tmpl), hParent, &AfxDlgProc, 0);
    if (t_hCbtHook) {
        UnhookWindowsHookEx(t_hCbtHook);
        t_hCbtHook = nullptr;
    }
    t_pWndInit = nullptr;
    if (!hWnd) {
        m_bModal = false;
        return -1;
    }
    bool parentDisabled = hParent && IsWindowEnabled(hParent) && !EnableWindow(hParent, FALSE);

    // Like the system's modal boxes, the dialog is shown whatever its template says.
    if (!m_bEndModal && m_hWnd && !IsWindowVisible(m_hWnd))
        ::ShowWindow(m_hWnd, SW_SHOWNORMAL);

    while (!m_bEndModal && m_hWnd) {
        MSG msg;
        BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {  // leave the quit request for the caller's loop
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (r == -1)
            break;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (parentDisabled)
        EnableWindow(hParent, TRUE);
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
    m_bModal = false;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEndModal = true;
    if (m_hWnd)
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);  // wake the modal loop
}

BOOL CDialog::OnInitDialog() {
    ExecuteDlgInit();
    return TRUE;
}

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    // Keyboard and mouse input for the dialog or its controls gets the dialog keys.
    bool input = (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) ||
                 (pMsg->message >= WM_MOUSEFIRST && pMsg->message <= WM_MOUSELAST);
    if (!input || !m_hWnd)
        return FALSE;
    if (pMsg->hwnd != m_hWnd && !IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    return IsDialogMessageW(m_hWnd, pMsg);
}

BOOL CDialog::ExecuteDlgInit() {
    HINSTANCE hModule = ResourceModule();
    HRSRC hRes = FindResourceW(hModule, MAKEINTRESOURCEW(m_nIDTemplate), MAKEINTRESOURCEW(240) /* RT_DLGINIT */);
    if (!hRes)
        return TRUE;  // no list items: nothing to do
    HGLOBAL hData = LoadResource(hModule, hRes);
    const void* p = hData ? LockResource(hData) : nullptr;
    if (!p)
        return FALSE;
    return AfxApplyDlgInit(m_hWnd, p, SizeofResource(hModule, hRes));
}
