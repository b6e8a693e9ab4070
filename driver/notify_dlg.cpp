#include "notify_dlg.h"
#include "engine.h"
#include "icons.h"
#include "names.h"
#include "protocol.h"
#include "tray_menu.h"
#include <cstring>
#include <memory>

// The full record of Windows Vista and later (956 bytes in the 32-bit program).
static_assert(sizeof(void*) != 4 || sizeof(NOTIFYICONDATAW) == 956, "the tray record of the 32-bit build");

UINT g_uTaskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");

IMPLEMENT_DYNAMIC(CNotifyDlg, CDialog)

BEGIN_MESSAGE_MAP(CNotifyDlg, CDialog)
    ON_MESSAGE(WM_TRAYNOTIFY, OnTrayNotify)
    ON_WM_DESTROY()
    ON_WM_CREATE()
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
    ON_COMMAND_RANGE(ID_TRAY_ABOUT, ID_TRAY_TOUCHPEN, OnMenuCommand)
    ON_COMMAND_RANGE(ID_TRAY_LANGUAGE_FIRST, ID_TRAY_LANGUAGE_LAST, OnLanguage)
    ON_COMMAND_RANGE(ID_TRAY_CALIBRATION_FIRST, ID_TRAY_CALIBRATION_LAST, OnCalibrationTool)
    ON_COMMAND_RANGE(ID_TRAY_BACKGROUND_FIRST, ID_TRAY_BACKGROUND_LAST, OnBackground)
    ON_COMMAND_RANGE(ID_TRAY_DRIVERTYPE_FIRST, ID_TRAY_DRIVERTYPE_LAST, OnDriverType)
    ON_COMMAND_RANGE(ID_TRAY_POINTMODE_FIRST, ID_TRAY_POINTMODE_LAST, OnPointMode)
    ON_COMMAND_RANGE(ID_TRAY_SETTING_FIRST, ID_TRAY_SETTING_LAST, OnSettingTool)
    ON_WM_CLOSE()
    ON_MESSAGE(WM_SHUTDOWNDIALOG, OnShutdownDialog)
    ON_REGISTERED_MESSAGE(g_uWhiteboardCommandMessage, OnWhiteboardCommand)
    ON_REGISTERED_MESSAGE(g_uStudioCommandMessage, OnStudioCommand)
    ON_REGISTERED_MESSAGE(g_uExitRequestMessage, OnExitRequest)
    ON_REGISTERED_MESSAGE(g_uTaskbarCreatedMessage, OnTaskbarCreated)
    ON_MESSAGE(WM_APPLYWANTEDTRAY, OnApplyWantedTray)
END_MESSAGE_MAP()

namespace {
// Lets a message through the elevated program's filter from unelevated senders. The per-window
// ChangeWindowMessageFilterEx exists from Windows 7 on; Vista has only the process-wide
// ChangeWindowMessageFilter. Both are looked up at run time, so the program starts on Vista.
void AllowMessageFromUnelevated(HWND hWnd, UINT uMessage) {
    using FilterExFn = BOOL(WINAPI*)(HWND, UINT, DWORD, PCHANGEFILTERSTRUCT);
    using FilterFn = BOOL(WINAPI*)(UINT, DWORD);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return;
    if (auto pfnEx = reinterpret_cast<FilterExFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")))) {
        pfnEx(hWnd, uMessage, MSGFLT_ALLOW, nullptr);
    } else if (auto pfn = reinterpret_cast<FilterFn>(
                   reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter")))) {
        pfn(uMessage, MSGFLT_ADD);
    }
}

struct GlobalFreer {
    void operator()(void* h) const { GlobalFree(static_cast<HGLOBAL>(h)); }
};
struct StreamReleaser {
    void operator()(IStream* s) const { s->Release(); }
};

// CreateStreamOnHGlobal, bound at run time: ole32 is loaded when the banner is decoded, after the
// tray icon is shown, not at the program's start.
HRESULT StreamOnBlock(HGLOBAL block, IStream** stream) {
    using CreateFn = HRESULT(WINAPI*)(HGLOBAL, BOOL, IStream**);
    static const CreateFn create = [] {
        HMODULE ole32 = LoadLibraryExW(L"ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!ole32 && GetLastError() == ERROR_INVALID_PARAMETER)  // a system without the search flags
            ole32 = LoadLibraryW(L"ole32.dll");
        return ole32 ? reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(ole32, "CreateStreamOnHGlobal")))
                     : nullptr;
    }();  // the library stays loaded
    return create ? create(block, FALSE, stream) : E_FAIL;
}
}  // namespace

CNotifyDlg::CNotifyDlg(INotifyHost& host, seams::IShutdownDialog& shutdownDialog)
    : CDialog(IDD_NOTIFY),
      m_pBannerImage(nullptr),
      m_pMenuImage(nullptr),
      m_host(host),
      m_shutdownDialog(shutdownDialog),
      m_bTraySending(false),
      m_bTrayReAdd(false),
      m_uTrayDirty(0),
      m_bTrayAnswer(FALSE),
      m_dwTrayThread(GetCurrentThreadId()) {
    std::memset(&m_nid, 0, sizeof(m_nid));
}

CNotifyDlg::~CNotifyDlg() { delete m_pBannerImage; }

int CNotifyDlg::OnCreate(LPCREATESTRUCTW lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetPropW(m_hWnd, ORVEX_INSTANCE_PROPERTY, reinterpret_cast<HANDLE>(1));
    // The program runs elevated: let the (unelevated) shell's restart notice through.
    // The same for the suite's board-state commands: the peers that send them run unelevated;
    // and for the installers' exit request, which an unelevated installer sends.
    for (UINT msg : {g_uTaskbarCreatedMessage, g_uWhiteboardCommandMessage, g_uStudioCommandMessage,
                     g_uExitRequestMessage})
        if (msg)
            AllowMessageFromUnelevated(m_hWnd, msg);

    HICON hIcon = LoadDriverIcon(IDI_DRIVER);
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);

    // From here this thread owns the tray record; what other threads wanted before the icon
    // existed has nothing to change.
    m_dwTrayThread = GetCurrentThreadId();
    m_hWantedIcon = nullptr;
    m_bWantedTip = false;
    std::memset(&m_nid, 0, sizeof(m_nid));
    m_nid.cbSize = sizeof(NOTIFYICONDATAW);
    m_nid.hWnd = m_hWnd;
    m_nid.uID = kTrayIconId;
    m_nid.uCallbackMessage = WM_TRAYNOTIFY;
    m_nid.hIcon = LoadDriverIcon(IDI_TRAY_OFFLINE);
    CopyTip();
    m_bTrayReAdd = false;
    m_uTrayDirty = 0;
    SendTray(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    m_hTrayTarget = m_hWnd;

    // The stored background picture, or the built-in banner when there is none to show.
    if (CImage* stored = m_host.StoredPicture()) {
        m_pMenuImage = stored;
    } else {
        delete m_pBannerImage;
        m_pBannerImage = new CImage;
        LoadBannerPng(m_pBannerImage, IDR_MENU_BANNER, L"PNG");
        m_pMenuImage = m_pBannerImage;
    }
    m_host.DecodePictures();  // the icon is shown: now the pictures the menu will show
    return 0;
}

void CNotifyDlg::OnDestroy() {
    m_hPostTarget = nullptr;
    m_hTrayTarget = nullptr;
    CWnd::OnDestroy();
    if (m_nid.hWnd) {
        // Made even inside a call under way (a sent message may end the window): that call
        // reached the shell first, so the removal is the shell's last word all the same.
        NOTIFYICONDATAW nid = m_nid;
        m_nid.hWnd = nullptr;  // the outer call, if any, has nothing left to send
        Shell_NotifyIconW(NIM_DELETE, &nid);
    }
    RemovePropW(m_hWnd, ORVEX_INSTANCE_PROPERTY);
}

BOOL CNotifyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // No taskbar button, and nothing of the window to see.
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    MoveWindow(0, 0, -1, -1);
    m_hPostTarget = m_hWnd;
    return TRUE;
}

void CNotifyDlg::PostShutdownRequest() {
    if (HWND hWnd = m_hPostTarget.load()) ::PostMessageW(hWnd, WM_SHUTDOWNDIALOG, 0, 0);
}

BOOL CNotifyDlg::PreTranslateMessage(MSG* pMsg) {
    // Keep the dialog manager from turning Esc or Alt+F4 into a cancel.
    if ((pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) ||
        (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_F4))
        return FALSE;
    return CDialog::PreTranslateMessage(pMsg);
}

void CNotifyDlg::OnOK() {
    // Enter must not end the driver; only the Exit command does.
}

void CNotifyDlg::OnClose() {
    // A close request (also Alt+F4) never ends the driver.
}

LRESULT CNotifyDlg::OnTaskbarCreated(WPARAM, LPARAM) {
    // The shell restarted and lost its icons: add ours again with its current picture and tip.
    SendTray(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    return 0;
}

void CNotifyDlg::SetTrayState(HICON hIcon, BOOL bOnline) {
    SetDeviceState(bOnline ? kDeviceStateActive : kDeviceStateNone);
    if (OnTrayThread()) {
        ModifyTrayIcon(hIcon);
        return;
    }
    m_hWantedIcon = hIcon;
    AskTrayThread();
}

void CNotifyDlg::RefreshTrayTip() {
    if (!OnTrayThread()) {
        m_bWantedTip = true;
        AskTrayThread();
        return;
    }
    CopyTip();
    SendTray(NIM_MODIFY, NIF_TIP);
}

void CNotifyDlg::AskTrayThread() {
    if (HWND hWnd = m_hTrayTarget.load()) ::PostMessageW(hWnd, WM_APPLYWANTEDTRAY, 0, 0);
}

// The window's thread: the latest picture and tip wanted by other threads. Several requests
// may have been posted for one state; the later ones find nothing left to do.
LRESULT CNotifyDlg::OnApplyWantedTray(WPARAM, LPARAM) {
    if (m_bWantedTip.exchange(false)) {
        CopyTip();
        SendTray(NIM_MODIFY, NIF_TIP);
    }
    if (HICON hIcon = m_hWantedIcon.exchange(nullptr)) {
        m_nid.hIcon = hIcon;
        SendTray(NIM_MODIFY, NIF_ICON);
    }
    return 0;
}

BOOL CNotifyDlg::ModifyTrayIcon(HICON hIcon) {
    // A picture set here is newer than one another thread wanted before: that one is dropped.
    m_hWantedIcon = nullptr;
    m_nid.hIcon = hIcon;
    return SendTray(NIM_MODIFY, NIF_ICON);
}

void CNotifyDlg::CopyTip() {
    // The record holds 127 characters and the terminating NUL.
    const CString tip = m_host.TrayTip();
    int n = tip.GetLength() < kTrayTipMax ? tip.GetLength() : kTrayTipMax;
    std::memset(m_nid.szTip, 0, sizeof(m_nid.szTip));
    std::memcpy(m_nid.szTip, tip.GetString(), static_cast<size_t>(n) * sizeof(wchar_t));
}

BOOL CNotifyDlg::SendTray(DWORD dwMessage, UINT uFlags) {
    if (!m_nid.hWnd) return FALSE;  // no window, so no icon
    if (m_bTraySending) {
        if (dwMessage == NIM_ADD)
            m_bTrayReAdd = true;
        else
            m_uTrayDirty |= uFlags;
        return m_bTrayAnswer;
    }
    m_bTraySending = true;
    BOOL answer = CallShell(dwMessage, uFlags);
    // Whatever changed while the shell had the record goes again, as it stands now.
    while (m_nid.hWnd && (m_bTrayReAdd || m_uTrayDirty)) {
        if (m_bTrayReAdd) {
            m_bTrayReAdd = false;
            m_uTrayDirty = 0;  // an add sends every field
            CallShell(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
            continue;
        }
        const UINT field = (m_uTrayDirty & NIF_ICON) ? NIF_ICON : NIF_TIP;
        m_uTrayDirty &= ~field;
        CallShell(NIM_MODIFY, field);
    }
    m_bTraySending = false;
    return answer;
}

BOOL CNotifyDlg::CallShell(DWORD dwMessage, UINT uFlags) {
    m_nid.uFlags = uFlags;
    NOTIFYICONDATAW nid = m_nid;  // the shell reads a copy: a nested update may change the record
    m_bTrayAnswer = Shell_NotifyIconW(dwMessage, &nid);
    return m_bTrayAnswer;
}

BOOL CNotifyDlg::LoadBannerPng(CImage* pImage, UINT nID, LPCWSTR pszType) {
    if (!pImage)
        return FALSE;
    if (!pImage->IsNull())
        pImage->Destroy();
    HINSTANCE hRes = AfxFindResourceHandle(MAKEINTRESOURCEW(nID), pszType);
    HRSRC hInfo = FindResourceW(hRes, MAKEINTRESOURCEW(nID), pszType);
    if (!hInfo)
        return FALSE;
    HGLOBAL hData = LoadResource(hRes, hInfo);
    const void* pData = hData ? LockResource(hData) : nullptr;
    if (!pData)
        return FALSE;
    DWORD size = SizeofResource(hRes, hInfo);

    std::unique_ptr<void, GlobalFreer> block(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
    if (!block)
        return TRUE;  // found and locked; the image stays empty
    if (void* p = GlobalLock(block.get())) {
        std::memcpy(p, pData, size);
        GlobalUnlock(block.get());
        IStream* raw = nullptr;
        if (SUCCEEDED(StreamOnBlock(block.get(), &raw)) && raw) {
            std::unique_ptr<IStream, StreamReleaser> stream(raw);
            pImage->Load(stream.get());
        }
    }
    return TRUE;
}
