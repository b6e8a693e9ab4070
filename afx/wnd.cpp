/*
 * Ties a CWnd object to a window and routes the window's messages through message maps.
 * SubclassCreating stores the object as a window property and replaces the window's procedure with
 * AfxWndProc, which finds the object again and calls its WindowProc. A message that OnWndMsg
 * cannot place, or whose handler calls Default, goes on to the replaced procedure. WM_NCDESTROY
 * undoes the link.
 */
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CWnd, CObject)

namespace {
const wchar_t kWndObjectProp[] = L"OrvexAfxWndObject";  // the window's CWnd, set while we own it
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    // This message does not go through WindowProc, so a map entry for it is not reached;
    // PostNcDestroy is the hook instead.
    if (message == WM_NCDESTROY) {
        // The last message: hand it on, then forget the window.
        WNDPROC super = pWnd->m_pfnSuper;
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
        RemovePropW(hWnd, kWndObjectProp);
        LRESULT r = CallWindowProcW(super, hWnd, message, wParam, lParam);
        pWnd->m_hWnd = nullptr;
        pWnd->m_pfnSuper = nullptr;
        // Comes last because an override may delete the object; nothing after it touches pWnd.
        pWnd->PostNcDestroy();
        return r;
    }
    return pWnd->WindowProc(message, wParam, lParam);
}

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr), m_current{0, 0, 0} {}

// The derived parts are already gone here, so messages sent during the destruction meet CWnd's own
// empty map and not a derived class's handlers.
CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd ? static_cast<CWnd*>(GetPropW(hWnd, kWndObjectProp)) : nullptr;
}

void CWnd::SubclassCreating(HWND hWnd) {
    m_hWnd = hWnd;
    // Set before the procedure is replaced, so that AfxWndProc finds the object from its first
    // message on.
    SetPropW(hWnd, kWndObjectProp, this);
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
}

CString CWnd::GetWindowText() const {
    int n = ::GetWindowTextLengthW(m_hWnd);
    if (n <= 0)
        return CString();
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    // The reported length can exceed the real one, so the count of characters copied is used.
    n = ::GetWindowTextW(m_hWnd, &buf[0], n + 1);
    return CString(buf.c_str(), n);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE));
    // Removal comes first, so a bit named in both arguments ends up set.
    DWORD newStyle = (style & ~dwRemove) | dwAdd;
    if (style == newStyle)
        return FALSE;
    SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(newStyle));
    if (nFlags)
        SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::CenterWindow() {
    RECT rc;
    if (!GetWindowRect(m_hWnd, &rc))
        return;
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &mi))
        return;
    const RECT& area = mi.rcWork;
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // In a work area from 0 to 1000 a window 400 wide gets x = 300.
    int x = area.left + ((area.right - area.left) - w) / 2;
    int y = area.top + ((area.bottom - area.top) - h) / 2;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // A null pfn ends a table, and a null base pointer ends the chain; this map holds nothing but
    // those ends.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, nullptr, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Walks from the most derived class to its bases and stops at the first match, so a derived
    // entry hides a base entry for the same message.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->pnMessage) {
                // A registered message: 0 means its registration failed, which matches nothing.
                if (*e->pnMessage == 0 || *e->pnMessage != message)
                    continue;
            } else if (e->nMessage != message) {
                continue;
            }
            if (message == WM_COMMAND) {
                // Menu items (0), accelerators (1) and button clicks (BN_CLICKED, 0) only.
                UINT id = LOWORD(wParam);
                // For example, wParam 0x00014EC5 is an accelerator (1) for command 20165.
                if (HIWORD(wParam) > 1 || id < e->nIdFirst || id > e->nIdLast)
                    continue;
            }
            *pResult = e->pfn(this, wParam, lParam);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    CurrentMsg saved = m_current;  // handlers may cause nested messages
    m_current = {message, wParam, lParam};
    LRESULT r = 0;
    if (!OnWndMsg(message, wParam, lParam, &r))
        r = Default();
    // Default reads m_current, so an outer handler that calls it after a nested message needs its
    // own message back.
    m_current = saved;
    return r;
}

LRESULT CWnd::Default() {
    if (m_pfnSuper)
        return CallWindowProcW(m_pfnSuper, m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
    return DefWindowProcW(m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
}

// Default passes on the message in m_current with its original parameters; the arguments here are
// not used, so these calls only make sense while that message is being handled.
int CWnd::OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
