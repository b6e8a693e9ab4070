// The application object: start-up, shut-down, the selections and every write of the language
// file and Quorin.ini, and the language text table.
#pragma once
#include "afxwin.h"
#include "atlimage.h"
#include "dialogs.h"
#include "engine.h"
#include "launcher.h"
#include "notify_dlg.h"
#include "protocol.h"
#include "seams.h"
#include "tray_menu.h"

#include <atomic>
#include <vector>

// The lists read from the language file and the background pictures are capped at the
// width of the tray menu's command ranges, so every entry has a command of its own.
constexpr int kMaxListEntries = ID_TRAY_RANGE_SIZE;

// The application object. It is also the driver object's host: the engine reads the stored
// driver type and the tool language through it, and the soft-key service's threads reach the
// tray, the engine, the peers and the tools through it. And it is the notify window's host: the
// window and its menu read its texts and selections and ask it for every change.
class COrvexDriverApp : public CWinApp, public IDriverHost, public INotifyHost {
public:
    // Programs are started through launcher, the system's shut-down dialog is opened through
    // shutdownDialog and message boxes are shown through pMessageBox (null: the system's); a
    // test passes fakes (seams.h).
    explicit COrvexDriverApp(seams::IProgramLauncher& launcher = RealProgramLauncher(),
                             seams::IShutdownDialog& shutdownDialog = RealShutdownDialog(),
                             IAfxMessageBox* pMessageBox = nullptr);
    ~COrvexDriverApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // Language file and background pictures (language.cpp).
    void InitFilePaths();
    // InitFilePaths for a given program folder (no trailing backslash).
    void InitFilePathsIn(const CString& strFolder);
    void LoadLanguage(int nSelect);
    void ReloadAdjustTools(int driverKind) override;
    // Deletes the background pictures and empties the list.
    void FreeBkImages();
    // The picture number nIndex (from 0) of m_lstBkImage, decoded, or null.
    CImage* GetBkImage(int nIndex) const;
    // Decodes every picture not decoded yet. The pictures are found at start-up but decoded
    // only once the tray icon is shown: nothing of them is seen before the menu opens.
    void DecodeBkImages() const;

    // The texts of the About box and of the already-running notice, as the table has them now.
    SmallDialogTexts AboutTexts() const override { return {m_strAbout, m_strOK, m_strAboutTip}; }
    SmallDialogTexts RunningTexts() const { return {m_strTip, m_strOK, m_strFindDriverTip}; }

    // INotifyHost: the notify window's and the menu's calls (app.cpp). UI thread.
    CString TrayTip() const override { return m_strTip; }
    TrayMenuModel MenuModel(const CImage* banner) const override;
    CImage* StoredPicture() const override;
    void DecodePictures() const override { DecodeBkImages(); }
    bool SelectLanguage(int index) override;
    CImage* SelectPicture(int index) override;
    bool SelectPointMode(int index) override;
    void SelectDriverType(int commandId) override;
    COrvexDriver* DriverIO() const override;

    // IDriverHost: the driver object's calls (app.cpp).
    int GetDriverSelectType() const override;
    void SetDriverSelectType(int type) override;
    void SaveDriverSelectType() override;
    char GetToolLanguageLetter() const override;

    // The soft-key service's reports and requests: called on the soft-key threads.
    void BroadcastFrameState(LPARAM state) override;
    void ShowFrameOnTray(BOOL bOnline) override;
    void SetEngineDeviceState(int state) override;
    void StartWhiteboardApp() override;
    void AskShutdownDialog() override;

    CNotifyDlg m_dlgNotify;
    CString m_strLanguageFile;
    CStringList m_lstLanguageName;
    int m_nLanguageCount;
    std::atomic<int> m_nLanguageSelect;  // written by the UI thread; the tool start reads it on any
    int m_nPointModeSelect;
    CStringList m_lstPointMode;
    int m_nInterfaceSelect;
    CStringList m_lstAdjustTool;
    int m_nAdjustToolCount;
    CPtrList m_lstBkImage;  // CImage*, owned: deleted by ExitInstance
    CString m_strBkFolder;
    int m_nDriverSelectType;
    CString m_strAdjust;
    CString m_strLanguage;
    CString m_strInterfacePicture;
    CString m_strAbout;
    CString m_strDriverType;
    CString m_strOK;
    CString m_strExit;
    CString m_strTip;
    CString m_strFindIniFailed;
    CString m_strLanguageSetFailed;
    CString m_strAboutTip;
    CString m_strFindDriverTip;
    CString m_strInstanceName;
    CString m_strTouchPen;
    CStringList m_lstSetting;

private:
    // Single instance: TRUE when another instance runs (its notice has then been shown).
    BOOL AnotherInstanceRuns();
    // The calibration tools of a language section: the driver object's own three for a driver
    // of the IO kind, else the section's first nCount (at most three).
    void AppendAdjustTools(LPCWSTR pszSection, int nCount, bool bDriverIO);
    // Quorin.ini, the production tool's settings file, in the language file's folder.
    CString QuorinIniPath() const;

    seams::IProgramLauncher& m_launcher;  // the whiteboard application's and the driver object's starts
    CHandle m_hInstanceSemaphore;  // the single-instance semaphore, held until the process ends
    // Per entry of m_lstBkImage: its file while it is still to be decoded, else empty. UI thread.
    mutable std::vector<CString> m_bkImageFiles;
};

extern COrvexDriverApp theApp;
