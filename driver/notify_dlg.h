// CNotifyDlg: the driver's hidden window, owner of the tray icon and entry of every
// menu command and message of the other programs. It is given the application by reference,
// as the interface below; nothing of the window includes the application's header.
#pragma once
#include "afxwin.h"
#include "atlimage.h"
#include "res/resource.h"
#include "seams.h"
#include <shellapi.h>
#include <atomic>
#include <memory>

constexpr UINT WM_TRAYNOTIFY = WM_USER + 200;  // the tray icon's callback
constexpr UINT kTrayIconId = 149;              // uID of the one tray icon
constexpr int kTrayTipMax = 127;               // characters of the tip that the record holds
constexpr UINT WM_APPLYWANTEDTRAY = WM_APP + 1;  // private: show the tray state another thread wanted

// "TaskbarCreated": the shell restarted and tray icons must be added again.
extern UINT g_uTaskbarCreatedMessage;

class COrvexDriver;
struct SmallDialogTexts;
struct TrayMenuModel;

// What the notify window, its menu and the protocol's handlers ask of the application: its texts,
// pictures and selections as they are now, the selections a menu command changes (the
// application writes them to its files), and the driver object. The application object
// implements it. UI thread.
class INotifyHost {
public:
    virtual ~INotifyHost() = default;

    virtual CString TrayTip() const = 0;
    virtual SmallDialogTexts AboutTexts() const = 0;
    // What the menu shows now (tray_menu.h), with banner as its banner picture.
    virtual TrayMenuModel MenuModel(const CImage* banner) const = 0;
    // The stored background picture, decoded, for the menu's banner; null when the stored index
    // names none (the built-in banner is shown then).
    virtual CImage* StoredPicture() const = 0;
    // Decodes every background picture not decoded yet.
    virtual void DecodePictures() const = 0;

    // The menu's selections. An unchanged one writes and reloads nothing.
    // The language: stored in Quorin.ini, then in the language file, whose texts are loaded.
    // False when it is the current one.
    virtual bool SelectLanguage(int index) = 0;
    // The picture: stored in the language file. The picture now shown, or null when nothing
    // changed (the current picture, or none of that number).
    virtual CImage* SelectPicture(int index) = 0;
    // The point mode, kept in memory only. False when it is the current one.
    virtual bool SelectPointMode(int index) = 0;
    // A driver type chosen in the menu (SelectDriverType, from the menu).
    virtual void SelectDriverType(int commandId) = 0;

    // The driver object when it is of the IO kind, else null (BoundDriverIO).
    virtual COrvexDriver* DriverIO() const = 0;
};

class CNotifyDlg : public CDialog {
    DECLARE_DYNAMIC(CNotifyDlg)
public:
    // The system's shut-down dialog is opened through shutdownDialog (protocol.h's
    // RealShutdownDialog in the program).
    CNotifyDlg(INotifyHost& host, seams::IShutdownDialog& shutdownDialog);
    ~CNotifyDlg() override;

    // Any thread. Sets the engine's device state at once; the picture is applied by the window's
    // thread: called there, now; called elsewhere, the wanted picture is recorded and the window
    // is asked with one posted message to show the latest one (nothing while no window exists).
    void SetTrayState(HICON hIcon, BOOL bOnline);
    // Any thread, as SetTrayState: the tip as the application's text table has it.
    void RefreshTrayTip();
    // The window's thread: puts the icon into the tray record (icon flag only) and sends
    // NIM_MODIFY. Returns the shell's answer; a call made while another is under way on this
    // thread is left to that one, and gets the answer to the last call the shell answered.
    BOOL ModifyTrayIcon(HICON hIcon);
    BOOL LoadBannerPng(CImage* pImage, UINT nID, LPCWSTR pszType);

    // The Exit command's end: the exit notices, then the dialog ends (tray_menu.cpp).
    void ExitDriver();

    // Any thread: posts WM_SHUTDOWNDIALOG to the window while it exists; nothing otherwise.
    void PostShutdownRequest();

    // The tray record. Only the window's thread (the thread that runs the dialog) reads or
    // writes it and hands it to Shell_NotifyIconW.
    NOTIFYICONDATAW m_nid;
    CImage* m_pBannerImage;  // owned
    CImage* m_pMenuImage;    // not owned: m_pBannerImage or a background picture
    // What the open menu shows (tray_menu.h), while it is open; its items are drawn from it.
    std::unique_ptr<TrayMenuModel> m_pMenuModel;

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
    LRESULT OnExitRequest(WPARAM wParam, LPARAM lParam);        // protocol.cpp
    LRESULT OnTaskbarCreated(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    INotifyHost& m_host;  // the application: outlives the window
    seams::IShutdownDialog& m_shutdownDialog;

    // The window's thread. Sends the record with the given fields (NIM_ADD: all three; NIM_MODIFY:
    // one). A call made while one is under way on this thread (Shell_NotifyIconW waits for the
    // shell and meanwhile runs the messages sent to this thread, such as a peer's board state)
    // only marks its fields dirty; the outer call sends them again, one field a call, until the
    // record is clean. So the shell's last word is always the record as it stands.
    BOOL SendTray(DWORD dwMessage, UINT uFlags);
    BOOL CallShell(DWORD dwMessage, UINT uFlags);
    bool OnTrayThread() const { return GetCurrentThreadId() == m_dwTrayThread.load(); }
    void AskTrayThread();
    LRESULT OnApplyWantedTray(WPARAM wParam, LPARAM lParam);
    void CopyTip();

    // Window's thread only.
    bool m_bTraySending;   // a Shell_NotifyIconW call is under way
    bool m_bTrayReAdd;     // NIM_ADD was asked for meanwhile
    UINT m_uTrayDirty;     // fields changed meanwhile (NIF_ICON, NIF_TIP)
    BOOL m_bTrayAnswer;    // the shell's answer to the last call made

    // Handed over by other threads: the picture and tip wanted last, and where to ask for them.
    std::atomic<HICON> m_hWantedIcon{nullptr};
    std::atomic<bool> m_bWantedTip{false};
    std::atomic<HWND> m_hTrayTarget{nullptr};  // set once the icon is added, cleared as it goes
    std::atomic<DWORD> m_dwTrayThread;         // the record's owner: the thread that runs the window
    // The window, handed to other threads: set once the dialog is initialised, cleared as it
    // is destroyed (m_hWnd itself is the UI thread's).
    std::atomic<HWND> m_hPostTarget{nullptr};
};
