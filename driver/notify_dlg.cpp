#include "notify_dlg.h"
#include "app.h"
#include "engine.h"
#include "protocol.h"
#include <algorithm>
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
    ON_REGISTERED_MESSAGE(g_uTaskbarCreatedMessage, OnTaskbarCreated)
END_MESSAGE_MAP()

namespace {
// Calls waiting beyond this many are merged with an equal one already waiting (which sends
// the record as it will be by then): a flood of updates at a slow shell stays bounded.
constexpr size_t kMaxPendingTrayCalls = 1024;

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

HICON LoadDriverIcon(UINT id) {
    HINSTANCE hRes = AfxFindResourceHandle(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    return LoadIconW(hRes, MAKEINTRESOURCEW(id));
}

struct GlobalFreer {
    void operator()(void* h) const { GlobalFree(static_cast<HGLOBAL>(h)); }
};
struct StreamReleaser {
    void operator()(IStream* s) const { s->Release(); }
};
}  // namespace

CNotifyDlg::CNotifyDlg()
    : CDialog(IDD_NOTIFY),
      m_pBannerImage(nullptr),
      m_pMenuImage(nullptr),
      m_dwTrayDeliverer(0),
      m_bTrayAnswer(FALSE),
      m_bTrayRemovedMeanwhile(false) {
    std::memset(&m_nid, 0, sizeof(m_nid));
}

CNotifyDlg::~CNotifyDlg() { delete m_pBannerImage; }

int CNotifyDlg::OnCreate(LPCREATESTRUCTW lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetPropW(m_hWnd, theApp.m_strInstanceName, reinterpret_cast<HANDLE>(1));
    // The program runs elevated: let the (unelevated) shell's restart notice through.
    // The same for the suite's board-state commands: the peers that send them run unelevated.
    for (UINT msg : {g_uTaskbarCreatedMessage, g_uWhiteboardCommandMessage, g_uStudioCommandMessage})
        if (msg)
            AllowMessageFromUnelevated(m_hWnd, msg);

    HICON hIcon = LoadDriverIcon(IDI_DRIVER);
    SetIcon(hIcon, TRUE);
    SetIcon(hIcon, FALSE);

    {
        std::unique_lock<std::mutex> lock(m_trayLock);
        std::memset(&m_nid, 0, sizeof(m_nid));
        m_nid.cbSize = sizeof(NOTIFYICONDATAW);
        m_nid.hWnd = m_hWnd;
        m_nid.uID = kTrayIconId;
        m_nid.uCallbackMessage = WM_TRAYNOTIFY;
        m_nid.hIcon = LoadDriverIcon(IDI_TRAY_OFFLINE);
        CopyTip();
        m_trayCalls.clear();
        m_bTrayRemovedMeanwhile = false;
        QueueTrayCall(lock, NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    }

    // The stored background picture, or the built-in banner when there is none to show.
    int count = theApp.m_lstBkImage.GetCount();
    int index = theApp.m_nInterfaceSelect;
    if (count > 0 && index >= 0 && index < count) {
        m_pMenuImage = theApp.GetBkImage(index);
    } else {
        delete m_pBannerImage;
        m_pBannerImage = new CImage;
        LoadBannerPng(m_pBannerImage, IDR_MENU_BANNER, L"PNG");
        m_pMenuImage = m_pBannerImage;
    }
    return 0;
}

void CNotifyDlg::OnDestroy() {
    m_hPostTarget = nullptr;
    CWnd::OnDestroy();
    RemoveTrayIcon();
    RemovePropW(m_hWnd, theApp.m_strInstanceName);
}

void CNotifyDlg::RemoveTrayIcon() {
    std::unique_lock<std::mutex> lock(m_trayLock);
    if (!m_nid.hWnd)
        return;
    NOTIFYICONDATAW nid = m_nid;
    m_nid.hWnd = nullptr;  // later updates from other threads have no icon to change
    m_trayCalls.clear();
    // A call under way may reach the shell after this removal; its maker repeats the removal
    // once that call returns.
    if (TrayDeliveryUnderWay())
        m_bTrayRemovedMeanwhile = true;
    lock.unlock();
    // Made here even when another thread makes the calls: that thread may be stuck in a call
    // to a hung shell, or ended before it got to this one.
    Shell_NotifyIconW(NIM_DELETE, &nid);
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
    std::unique_lock<std::mutex> lock(m_trayLock);
    QueueTrayCall(lock, NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    return 0;
}

void CNotifyDlg::SetTrayState(HICON hIcon, BOOL bOnline) {
    SetDeviceState(bOnline ? kDeviceStateActive : kDeviceStateNone);
    ModifyTrayIcon(hIcon);
}

BOOL CNotifyDlg::ModifyTrayIcon(HICON hIcon) {
    std::unique_lock<std::mutex> lock(m_trayLock);
    m_nid.hIcon = hIcon;
    return QueueTrayCall(lock, NIM_MODIFY, NIF_ICON);
}

void CNotifyDlg::RefreshTrayTip() {
    std::unique_lock<std::mutex> lock(m_trayLock);
    CopyTip();
    QueueTrayCall(lock, NIM_MODIFY, NIF_TIP);
}

void CNotifyDlg::CopyTip() {
    // The record holds 127 characters and the terminating NUL.
    const CString& tip = theApp.m_strTip;
    int n = tip.GetLength() < kTrayTipMax ? tip.GetLength() : kTrayTipMax;
    std::memset(m_nid.szTip, 0, sizeof(m_nid.szTip));
    std::memcpy(m_nid.szTip, tip.GetString(), static_cast<size_t>(n) * sizeof(wchar_t));
}

BOOL CNotifyDlg::QueueTrayCall(std::unique_lock<std::mutex>& lock, DWORD dwMessage, UINT uFlags) {
    if (!m_nid.hWnd) {
        lock.unlock();
        return FALSE;  // no window, so no icon
    }
    m_nid.uFlags = uFlags;
    const PendingTrayCall call = {dwMessage, uFlags};
    const auto same = [&call](const PendingTrayCall& c) { return c.dwMessage == call.dwMessage && c.uFlags == call.uFlags; };
    if (m_trayCalls.size() < kMaxPendingTrayCalls || std::none_of(m_trayCalls.begin(), m_trayCalls.end(), same))
        m_trayCalls.push_back(call);
    if (TrayDeliveryUnderWay()) {
        // Its maker makes this call too, after the one it waits for; no answer is known yet.
        const BOOL answer = m_bTrayAnswer;
        lock.unlock();
        return answer;
    }
    return DeliverTrayCalls(lock);
}

// Makes the queued calls one at a time, each with the record as it is when it is made, until
// none is left. The lock is released for each call: Shell_NotifyIconW sends the record to the
// shell's window and waits, and meanwhile runs the messages sent to this thread, such as a
// peer's board-state message, whose handler queues its call here and returns.
BOOL CNotifyDlg::DeliverTrayCalls(std::unique_lock<std::mutex>& lock) {
    m_dwTrayDeliverer = GetCurrentThreadId();
    HANDLE hThread = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &hThread, SYNCHRONIZE, FALSE, 0))
        m_hTrayDeliverer.Attach(hThread);
    BOOL answer = FALSE;
    while (!m_trayCalls.empty()) {
        const PendingTrayCall call = m_trayCalls.front();
        m_trayCalls.pop_front();
        NOTIFYICONDATAW nid = m_nid;
        nid.uFlags = call.uFlags;
        lock.unlock();
        answer = Shell_NotifyIconW(call.dwMessage, &nid);
        lock.lock();
        m_bTrayAnswer = answer;
        if (m_bTrayRemovedMeanwhile) {
            // The icon was removed while this call was under way, and the shell may have had
            // the removal first: remove it again, so that the removal is its last word.
            m_bTrayRemovedMeanwhile = false;
            lock.unlock();
            Shell_NotifyIconW(NIM_DELETE, &nid);
            lock.lock();
        }
    }
    m_hTrayDeliverer.Close();
    m_dwTrayDeliverer = 0;
    lock.unlock();
    return answer;
}

// Whether a thread is making the queued calls (the caller holds m_trayLock). A thread ended
// inside a call (a soft-key monitor that did not stop in time is terminated) no longer counts:
// its calls fall to the next update.
bool CNotifyDlg::TrayDeliveryUnderWay() {
    if (!m_dwTrayDeliverer)
        return false;
    if (m_hTrayDeliverer && WaitForSingleObject(m_hTrayDeliverer, 0) != WAIT_TIMEOUT) {
        m_hTrayDeliverer.Close();
        m_dwTrayDeliverer = 0;
        return false;
    }
    return true;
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
        if (SUCCEEDED(CreateStreamOnHGlobal(block.get(), FALSE, &raw)) && raw) {
            std::unique_ptr<IStream, StreamReleaser> stream(raw);
            pImage->Load(stream.get());
        }
    }
    return TRUE;
}
