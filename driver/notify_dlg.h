// CNotifyDlg: the driver's hidden window, owner of the tray icon and entry of every
// menu command and message of the other programs.
#pragma once
#include "afxwin.h"
#include "atlimage.h"
#include "res/resource.h"
#include <shellapi.h>
#include <atomic>
#include <deque>
#include <mutex>

constexpr UINT WM_TRAYNOTIFY = WM_USER + 200;  // the tray icon's callback
constexpr UINT kTrayIconId = 149;              // uID of the one tray icon
constexpr int kTrayTipMax = 127;               // characters of the tip that the record holds

// "TaskbarCreated": the shell restarted and tray icons must be added again.
extern UINT g_uTaskbarCreatedMessage;

class CNotifyDlg : public CDialog {
    DECLARE_DYNAMIC(CNotifyDlg)
public:
    CNotifyDlg();
    ~CNotifyDlg() override;

    // May be called from any thread. The tray record changes under one lock, and its
    // Shell_NotifyIconW calls are made one at a time, in the order of the changes, with that
    // lock released (see DeliverTrayCalls): the last state set is the one the shell shows.
    void SetTrayState(HICON hIcon, BOOL bOnline);
    void RefreshTrayTip();
    // Puts the icon into the tray record (icon flag only) and sends NIM_MODIFY. Returns the
    // shell's answer; when the call is left to an update already under way, the answer to the
    // last call the shell has answered.
    BOOL ModifyTrayIcon(HICON hIcon);
    BOOL LoadBannerPng(CImage* pImage, UINT nID, LPCWSTR pszType);

    // The Exit command's end: the exit notices, then the dialog ends (tray_menu.cpp).
    void ExitDriver();

    // Any thread: posts WM_SHUTDOWNDIALOG to the window while it exists; nothing otherwise.
    void PostShutdownRequest();

    NOTIFYICONDATAW m_nid;
    CImage* m_pBannerImage;  // owned
    CImage* m_pMenuImage;    // not owned: m_pBannerImage or a background picture

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    // Message map handlers, in the map's order.
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);    // tray_menu.cpp
    void OnDestroy();
    int OnCreate(LPCREATESTRUCTW lpCreateStruct);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);  // menu_draw.cpp
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);           // menu_draw.cpp
    void OnMenuCommand(UINT nID);                          // tray_menu.cpp
    void OnLanguage(UINT nID);                             // tray_menu.cpp
    void OnCalibrationTool(UINT nID);                      // tray_menu.cpp
    void OnBackground(UINT nID);                           // tray_menu.cpp
    void OnDriverType(UINT nID);                           // tray_menu.cpp
    void OnPointMode(UINT nID);                            // tray_menu.cpp
    void OnSettingTool(UINT nID);                          // tray_menu.cpp
    void OnClose();
    LRESULT OnShutdownDialog(WPARAM wParam, LPARAM lParam);     // protocol.cpp
    LRESULT OnWhiteboardCommand(WPARAM wParam, LPARAM lParam);  // protocol.cpp
    LRESULT OnStudioCommand(WPARAM wParam, LPARAM lParam);      // protocol.cpp
    LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // A Shell_NotifyIconW call not made yet: NIM_ADD with every field, or NIM_MODIFY with the
    // one field that changed. The fields are read from m_nid when the call is made, so a call
    // made late never carries an older state than the one before it.
    struct PendingTrayCall {
        DWORD dwMessage;
        UINT uFlags;
    };
    // Queues a call and, unless an update is already under way (in an outer frame of this
    // thread or on another thread), makes the queued calls. Takes m_trayLock held in lock and
    // returns with it released.
    BOOL QueueTrayCall(std::unique_lock<std::mutex>& lock, DWORD dwMessage, UINT uFlags);
    BOOL DeliverTrayCalls(std::unique_lock<std::mutex>& lock);
    bool TrayDeliveryUnderWay();
    void RemoveTrayIcon();
    void CopyTip();

    // Guards m_nid and the members below. Never held across a call that can run messages sent
    // to the calling thread (Shell_NotifyIconW waits for the shell and runs them meanwhile).
    std::mutex m_trayLock;
    std::deque<PendingTrayCall> m_trayCalls;  // oldest first
    DWORD m_dwTrayDeliverer;                  // thread making the queued calls, 0 when none
    CHandle m_hTrayDeliverer;                 // that thread, to see whether it still exists
    BOOL m_bTrayAnswer;                       // the shell's answer to the last call made
    bool m_bTrayRemovedMeanwhile;             // NIM_DELETE went out while a call was under way
    // The window, handed to other threads: set once the dialog is initialised, cleared as it
    // is destroyed (m_hWnd itself is the UI thread's).
    std::atomic<HWND> m_hPostTarget{nullptr};
};
