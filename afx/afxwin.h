// Our MFC-like layer: objects with run-time classes, the application, windows with
// message maps, dialogs, menus and worker threads. It knows nothing of its programs.
#pragma once
#include <windows.h>
#include "afxstr.h"
#include "afxcoll.h"

// ---- Objects and their run-time class -------------------------------------------------
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;
    BOOL IsDerivedFrom(const CRuntimeClass* pBase) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
#define DECLARE_DYNAMIC(class_name) \
public: \
    static const CRuntimeClass class##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;
#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    const CRuntimeClass class_name::class##class_name = { #class_name, sizeof(class_name), \
                                                          RUNTIME_CLASS(base_class_name) }; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

class CObject {
public:
    static const CRuntimeClass classCObject;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

protected:
    CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

// ---- The application ---------------------------------------------------------------------
// How the application object's message boxes are shown (AfxMessageBox): the system's
// MessageBoxW unless the object was given another when it was made, as a test gives a recorder.
class IAfxMessageBox {
public:
    virtual ~IAfxMessageBox() = default;
    virtual int Show(HWND hOwner, LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType) = 0;
};

class CWinApp {
public:
    // pMessageBox: null for the system's message box; otherwise it outlives the object.
    explicit CWinApp(LPCWSTR pszAppName = nullptr, IAfxMessageBox* pMessageBox = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop, entered only when InitInstance returns TRUE.
    virtual int Run();

    // Replaces the application name with a copy of psz (the object keeps the copy).
    void SetAppName(LPCWSTR psz);

    LPCWSTR m_pszAppName;  // caption of the program's message boxes
    HINSTANCE m_hInstance;

private:
    friend int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT nIDHelp);
    std::wstring m_strAppNameBuf;
    IAfxMessageBox* m_pMessageBox;
};

// The one application object of this module, or nullptr before it is constructed.
CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
// The module whose resources (icons, dialogs, pictures) are loaded by number.
HINSTANCE AfxGetResourceHandle();
HINSTANCE AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType);

// The program entry: runs the application's InitInstance; when it returns FALSE,
// ExitInstance at once, whose result is the exit code. Called by a program's wWinMain.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nCmdShow);

// A message box with the application name as caption, shown the way the application object
// shows them (IAfxMessageBox); without one, the executable's name and the system's box.
int AfxMessageBox(LPCWSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

// ---- Windows and message maps -----------------------------------------------------------
class CWnd;
typedef LRESULT (*AFX_MSGTHUNK)(CWnd* pWnd, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;           // the message; WM_COMMAND for command ranges
    const UINT* pnMessage;   // a registered message: its id is read here at dispatch time
    UINT nIdFirst, nIdLast;  // WM_COMMAND only: the range of command ids
    AFX_MSGTHUNK pfn;        // calls the handler; null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() { \
        typedef theClass ThisClass; \
        typedef baseClass TheBaseClass; \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP() \
            { 0, nullptr, 0, 0, nullptr } }; \
        static const AFX_MSGMAP messageMap = { &TheBaseClass::GetThisMessageMap, &_messageEntries[0] }; \
        return &messageMap; \
    }

#define AFX_THUNK(body) \
    [](CWnd* pWnd, WPARAM wParam, LPARAM lParam) -> LRESULT { \
        ThisClass* p = static_cast<ThisClass*>(pWnd); (void)p; (void)wParam; (void)lParam; body }

#define ON_WM_CREATE() \
    { WM_CREATE, nullptr, 0, 0, AFX_THUNK(return p->OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));) },
#define ON_WM_DESTROY() { WM_DESTROY, nullptr, 0, 0, AFX_THUNK(p->OnDestroy(); return 0;) },
#define ON_WM_CLOSE() { WM_CLOSE, nullptr, 0, 0, AFX_THUNK(p->OnClose(); return 0;) },
#define ON_WM_MEASUREITEM() \
    { WM_MEASUREITEM, nullptr, 0, 0, \
      AFX_THUNK(p->OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); \
                return TRUE;) },
#define ON_WM_DRAWITEM() \
    { WM_DRAWITEM, nullptr, 0, 0, \
      AFX_THUNK(p->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); \
                return TRUE;) },
#define ON_MESSAGE(message, memberFxn) \
    { message, nullptr, 0, 0, AFX_THUNK(return p->memberFxn(wParam, lParam);) },
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    { 0, &nMessageVariable, 0, 0, AFX_THUNK(return p->memberFxn(wParam, lParam);) },
#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, nullptr, id, id, AFX_THUNK(p->memberFxn(); return 0;) },
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) \
    { WM_COMMAND, nullptr, idFirst, idLast, AFX_THUNK(p->memberFxn(LOWORD(wParam)); return 0;) },

class CWnd : public CObject {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    // The layer's object of a window it created, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);

    BOOL SetWindowText(LPCWSTR lpszString) { return ::SetWindowTextW(m_hWnd, lpszString); }
    CString GetWindowText() const;
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    BOOL SetDlgItemText(int nID, LPCWSTR lpszString) { return ::SetDlgItemTextW(m_hWnd, nID, lpszString); }
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) {
        return ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(hIcon)));
    }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::PostMessageW(m_hWnd, message, wParam, lParam);
    }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL DestroyWindow();
    void CenterWindow();

    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Handles one message: the message map first, then the default procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Default handlers for map entries: hand the current message to the default procedure.
    int OnCreate(LPCREATESTRUCTW lpCreateStruct);
    void OnDestroy();
    void OnClose();
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // The message being handled now, given to the window's previous procedure.
    LRESULT Default();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void PostNcDestroy() {}

    // Takes over a window as it is created (before WM_CREATE reaches it).
    void SubclassCreating(HWND hWnd);

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend LRESULT CALLBACK AfxCbtFilterHook(int, WPARAM, LPARAM);
    WNDPROC m_pfnSuper;

private:
    struct CurrentMsg { UINT message; WPARAM wParam; LPARAM lParam; };
    CurrentMsg m_current;
};

// ---- Dialogs ---------------------------------------------------------------------------------
class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Takes the template and its list-item data (RT_DLGINIT) from this module instead
    // of the program's own resources.
    void SetResourceModule(HINSTANCE hModule) { m_hResourceModule = hModule; }

    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Fills the controls from the template's RT_DLGINIT data; FALSE when the data is malformed.
    BOOL ExecuteDlgInit();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

protected:
    DECLARE_MESSAGE_MAP()
    HINSTANCE ResourceModule() const;
    friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);

private:
    HINSTANCE m_hResourceModule;
    bool m_bModal;
    bool m_bEndModal;
    int m_nModalResult;
    bool m_bCentreAfterInit;  // the template asks for the framework's centring
};

// Applies RT_DLGINIT data (records of WORD control id, WORD message, DWORD length, bytes;
// a 0 WORD ends them) to the dialog's controls. Returns FALSE on malformed data.
BOOL AfxApplyDlgInit(HWND hDlg, const void* pData, DWORD cbData);

// ---- Menus ------------------------------------------------------------------------------------
class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() : m_hMenu(nullptr) {}
    ~CMenu() override { DestroyMenu(); }

    HMENU m_hMenu;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    BOOL CreatePopupMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr) {
        return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
    }
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr) {
        return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
    }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
};

// ---- Worker threads --------------------------------------------------------------------------
typedef UINT(__cdecl* AFX_THREADPROC)(LPVOID);

// A worker thread. The object is not deleted when the thread ends: its owner waits on
// m_hThread and then deletes the object, which closes the handle.
class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread() : m_hThread(nullptr), m_nThreadID(0) {}
    ~CWinThread() override;
    DWORD ResumeThread() { return ::ResumeThread(m_hThread); }

    HANDLE m_hThread;
    UINT m_nThreadID;
};

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);

// ---- Handles --------------------------------------------------------------------------------
// Owns a kernel handle (closed with CloseHandle), in the shape of ATL's CHandle.
class CHandle {
public:
    CHandle() : m_h(nullptr) {}
    explicit CHandle(HANDLE h) : m_h(h) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    CHandle(CHandle&& other) noexcept : m_h(other.Detach()) {}
    CHandle& operator=(CHandle&& other) noexcept {
        if (this != &other) { Close(); m_h = other.Detach(); }
        return *this;
    }

    operator HANDLE() const { return m_h; }
    void Attach(HANDLE h) { Close(); m_h = h; }
    HANDLE Detach() { HANDLE h = m_h; m_h = nullptr; return h; }
    void Close() {
        if (m_h && m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h;
};
