/*
 * Wraps one Win32 menu handle with a single owner: creating or attaching a menu destroys the one
 * held before, and Detach hands the handle to the caller and leaves the object empty.
 */
#include "afxwin.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

BOOL CMenu::CreatePopupMenu() {
    DestroyMenu();
    m_hMenu = ::CreatePopupMenu();
    return m_hMenu != nullptr;
}

BOOL CMenu::Attach(HMENU hMenu) {
    DestroyMenu();
    m_hMenu = hMenu;
    return hMenu != nullptr;
}

HMENU CMenu::Detach() {
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    BOOL ok = ::DestroyMenu(m_hMenu);
    m_hMenu = nullptr;
    return ok;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
    wchar_t buf[260] = {};
    int n = ::GetMenuStringW(m_hMenu, nIDItem, buf, 260, nFlags);
    // A failed call gives an empty string; a text is cut at 259 characters.
    rString = CString(buf, n > 0 ? n : 0);
    return n;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}
