// CNotifyDlg: the driver's hidden window, owner of the tray icon and entry of every
// menu command and message of the other programs.
#pragma once
#include "afxwin.h"
#include "atlimage.h"
#include "res/resource.h"
#include <shellapi.h>
#include <atomic>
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

    // May be called from any thread: the tray record and its Shell_NotifyIconW call
    // are updated under one lock.
    void SetTrayState(HICON hIcon, BOOL bOnline);
    void RefreshTrayTip();
    // Puts the icon into the tray record (icon flag only) and sends NIM_MODIFY.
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
    // Sends the record with the given flags; the caller holds m_trayLock.
    BOOL SendTrayRecord(DWORD dwMessage, UINT uFlags);
    void CopyTip();

    std::mutex m_trayLock;  // guards m_nid and its Shell_NotifyIconW calls
    // The window, handed to other threads: set once the dialog is initialised, cleared as it
    // is destroyed (m_hWnd itself is the UI thread's).
    std::atomic<HWND> m_hPostTarget{nullptr};
};
