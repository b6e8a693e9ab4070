#include "app.h"
#include "icons.h"
#include "launcher.h"
#include "names.h"
#include "protocol.h"

COrvexDriverApp theApp;

COrvexDriverApp::COrvexDriverApp()
    : CWinApp(nullptr),
      m_nLanguageCount(0),
      m_nLanguageSelect(0),
      m_nPointModeSelect(0),
      m_nInterfaceSelect(0),
      m_nAdjustToolCount(0),
      m_nDriverSelectType(0),
      m_strAdjust(L"校准"),
      m_strLanguage(L"语言"),
      m_strInterfacePicture(L"界面图片"),
      m_strAbout(L"关于"),
      m_strOK(L"确定"),
      m_strExit(L"退出"),
      m_strTip(L"白板驱动"),
      m_strFindIniFailed(L"没有找到多语言配置文件，使用默认语言！"),
      m_strLanguageSetFailed(L"语言设置失败！"),
      m_strAboutTip(L"交互式电子白板驱动V_PS_3.0.6"),
      m_strFindDriverTip(L"白板驱动正在运行！"),
      m_strInstanceName(ORVEX_INSTANCE_PROPERTY),
      m_strTouchPen(L"红外触摸笔") {}

COrvexDriverApp::~COrvexDriverApp() {
    // ExitInstance frees the pictures; this only catches objects that never ran it.
    FreeBkImages();
}

BOOL COrvexDriverApp::InitInstance() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    InitFilePaths();
    LoadLanguage(-1);

    // From here every message box carries the tip text as its caption.
    SetAppName(m_strTip);

    // Look for a running instance before the engine is bound: a second instance must not
    // start a soft-key service of its own, nor signal the running one's when it ends.
    if (AnotherInstanceRuns())
        return FALSE;

    LoadTouchEngine(*this, m_nDriverSelectType);
    m_dlgNotify.DoModal();
    return FALSE;
}

int COrvexDriverApp::ExitInstance() {
    FreeBkImages();
    if (g_pDriver) {
        delete g_pDriver;  // signals the service event and waits for the soft-key threads
        g_pDriver = nullptr;
    }
    return CWinApp::ExitInstance();
}

BOOL COrvexDriverApp::AnotherInstanceRuns() {
    CHandle semaphore(CreateSemaphoreW(nullptr, 1, 1, m_strInstanceName));
    if (!semaphore || GetLastError() != ERROR_ALREADY_EXISTS) {
        // The only instance (or no semaphore at all): keep it until the process ends.
        m_hInstanceSemaphore = std::move(semaphore);
        return FALSE;
    }
    semaphore.Close();

    for (HWND hWnd = GetWindow(GetDesktopWindow(), GW_CHILD); IsWindow(hWnd); hWnd = GetWindow(hWnd, GW_HWNDNEXT)) {
        if (GetPropW(hWnd, m_strInstanceName)) {
            CMYDialogAbout dlg(RunningTexts());
            dlg.DoModal();
            return TRUE;
        }
    }
    AfxMessageBox(m_strFindDriverTip, MB_ICONEXCLAMATION | MB_OK);
    return TRUE;
}

// ---- The driver object's host -----------------------------------------------------------------

int COrvexDriverApp::GetDriverSelectType() const { return m_nDriverSelectType; }

void COrvexDriverApp::SetDriverSelectType(int type) { m_nDriverSelectType = type; }

void COrvexDriverApp::SaveDriverSelectType() {
    WritePrivateProfileStringW(L"Language", L"DriverSelectType", CString::FormatOf(L"%d", m_nDriverSelectType),
                               m_strLanguageFile);
}

// The index is atomic: the soft-key reader's calibration reads it while the UI thread may
// change it.
char COrvexDriverApp::GetToolLanguageLetter() const { return static_cast<char>('a' + m_nLanguageSelect.load()); }

// ---- The soft-key service's host ------------------------------------------------------------
// Each of these runs on a soft-key thread. What they read is fixed before that thread starts
// (the registered message numbers, the resource handle), handed over (the wanted tray state,
// the published notify window) or atomic (the language index).

void COrvexDriverApp::BroadcastFrameState(LPARAM state) {
    PostMessageW(HWND_BROADCAST, g_uZunaBoardMessage, 0, state);
}

void COrvexDriverApp::ShowFrameOnTray(BOOL bOnline) {
    HICON icon = LoadDriverIcon(bOnline ? IDI_TRAY_ONLINE : IDI_TRAY_OFFLINE);
    m_dlgNotify.SetTrayState(icon, bOnline);  // the window's thread shows it
}

void COrvexDriverApp::SetEngineDeviceState(int state) { ::SetDeviceState(state); }

void COrvexDriverApp::StartWhiteboardApp() { StartBoardApp(); }

void COrvexDriverApp::AskShutdownDialog() { m_dlgNotify.PostShutdownRequest(); }
